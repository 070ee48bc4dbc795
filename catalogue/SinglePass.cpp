#include "catalogue/SinglePass.h"

#include "bindings/Tarnwell.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Fixtures.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"
#include "support/ThreadEnd.h"
#include "supervisor/Whereabouts.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <unistd.h>

namespace catalogue {
namespace {

// Tells the report, if there is one; a report must not throw.
class Reporter {
public:
    explicit Reporter(const StepReport& report) : report_(report) {}

    void passed(std::string_view step) const
    {
        if (report_)
            report_(step, nullptr);
    }
    void failed(std::string_view step, const std::string& message) const
    {
        if (report_)
            report_(step, &message);
    }
    [[noreturn]] void fail(std::string_view step, const std::string& message) const
    {
        failed(step, message);
        throw Failure(message);
    }

private:
    const StepReport& report_;
};

// The temporary file of the file pass: deleted when the object goes,
// whichever way the procedure leaves. The deletion's result is not examined.
// Under a supervisor the file is registered as soon as it exists, so that
// the parent removes it when this process does not live to.
class TempFile {
public:
    TempFile(const std::string& prefix, const Reporter& reporter) : reporter_(reporter)
    {
        const supervisor::InterruptsHeld held;
        path_ = stdfuncs::MakeTempFileName(fixtures().TempPath, prefix);
        registration_.emplace(path_);
    }
    ~TempFile()
    {
        if (!path_.empty())
            unlink(path_.c_str());
        registration_.reset();
        reporter_.passed("delete temporary file");
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<supervisor::RemovedIfLeft> registration_;
    const Reporter& reporter_;
};

std::string messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

// Runs one suite pass, then closes the debug output whether the pass returned
// or raised. A close failure (exactly 1) leaves in place of the pass's own
// failure; otherwise the pass's failure goes on unchanged.
CATCHES_THREAD_END void closedPass(const Reporter& reporter, std::string_view passStep, std::string_view closeStep,
                const std::string& closeMessage)
{
    const supervisor::PassUnderWay underWay(passStep);
    // A library may have replaced the fault handlers during the last pass.
    bindings::checkFaultHandlers();
    std::exception_ptr passFailure;
    try {
        TestAllFunctions();
    } catch (abi::__forced_unwind&) {
        throw; // the thread is ending: nothing may stop that
    } catch (...) {
        passFailure = std::current_exception();
    }
    if (passFailure)
        reporter.failed(passStep, messageOf(passFailure));
    else
        reporter.passed(passStep);

    if (bindings::lib().CloseDebuggerOutput() == 1)
        reporter.fail(closeStep, closeMessage);
    reporter.passed(closeStep);
    if (passFailure)
        std::rethrow_exception(passFailure);
}

void openOutput(const Reporter& reporter, const std::string& target, std::string_view step,
                const std::string& message)
{
    if (bindings::lib().SetDebuggerOutput(target.c_str()) != 0)
        reporter.fail(step, message);
    reporter.passed(step);
}

} // namespace

void SinglePass(const StepReport& report)
{
    const Reporter reporter(report);

    openOutput(reporter, "STDOUT", "SetDebuggerOutput(\"STDOUT\")", "SetDebuggerOutput(\"STDOUT\") failed");
    closedPass(reporter, "first pass", "CloseDebuggerOutput", "CloseDebuggerOutput failed.");

    // From here on the file goes on every path, before success returns.
    const TempFile file("ful", reporter);
    reporter.passed("MakeTempFileName");
    // The messages name the file by the fixed text "<file>", not its path.
    openOutput(reporter, file.path(), "SetDebuggerOutput(\"<file>\")", "SetDebuggerOutput(\"<file>\") failed.");
    closedPass(reporter, "second pass", "CloseDebuggerOutput(\"<file>\")", "CloseDebuggerOutput(\"<file>\") failed.");
}

} // namespace catalogue

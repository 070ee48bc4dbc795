#include "cli/Commands.h"

#include "bindings/Tarnwell.h"
#include "cli/JUnitReport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SinglePass.h"
#include "catalogue/WeekSweep.h"
#include "sql/Module.h"
#include "support/Failure.h"
#include "supervisor/Whereabouts.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {
namespace {

// Seconds since the last lap, for the report's time attributes.
class Stopwatch {
public:
    double lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const std::chrono::duration<double> elapsed = now - last_;
        last_ = now;
        return elapsed.count();
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Closes the library's debug output on the way out, whatever leaves; the
// result is not examined, as in the stress run.
class DebugOutputOnStdout {
public:
    DebugOutputOnStdout() { bindings::lib().SetDebuggerOutput("STDOUT"); }
    ~DebugOutputOnStdout()
    {
        try {
            bindings::lib().CloseDebuggerOutput();
        } catch (const Failure&) {
            // A fault while closing: the checks' own results still stand.
        }
    }
    DebugOutputOnStdout(const DebugOutputOnStdout&) = delete;
    DebugOutputOnStdout& operator=(const DebugOutputOnStdout&) = delete;
};

// Every entry once. A failing entry is listed with the runner's message; an
// entry whose check raised (a fault in the library) with that message after
// the entry: "Error executing function #8, CDOWLong: Access violation in
// routine CDOWLong".
int keepGoing(const Options& options, std::ostream& out, std::ostream& err)
{
    ReportFile report(options.junit, "all");
    std::vector<std::string> failures;
    std::optional<DebugOutputOnStdout> output;
    try {
        output.emplace();
    } catch (const Failure& failure) {
        // A fault of the library, like a failing entry: no entry runs.
        out << withFullStop(failure.what()) << '\n';
        report.add({"SetDebuggerOutput(\"STDOUT\")", 0, withFullStop(failure.what())});
        return report.finish(1, err);
    }
    supervisor::Whereabouts* const where = supervisor::Whereabouts::current();
    {
        Stopwatch clock;
        for (int32_t index = 0; index < catalogue::CatalogueSize; ++index) {
            if (where != nullptr)
                where->setEntry(index, catalogue::FuncNames[index]);
            // An entry before may have replaced the fault handlers.
            bindings::checkFaultHandlers();
            std::optional<std::string> failure;
            try {
                if (const std::optional<std::string> fault = catalogue::entryFault(index))
                    failure = catalogue::entryFailure(index) + "\n  " + *fault;
            } catch (const std::exception& error) {
                failure = catalogue::entryFailure(index) + ": " + error.what();
            }
            if (failure)
                failures.push_back(*failure);
            report.add({"#" + std::to_string(index) + ", " + std::string(catalogue::FuncNames[index]), clock.lap(),
                        failure});
        }
        if (where != nullptr)
            where->setEntry(-1, {});
        output.reset();
    }
    // After the output is closed, so that no debug line splits the list.
    for (const std::string& failure : failures)
        out << failure << '\n';
    const auto failed = static_cast<int32_t>(failures.size());
    out << (catalogue::CatalogueSize - failed) << " passed, " << failed << " failed\n";
    return report.finish(failed == 0 ? 0 : 1, err);
}

} // namespace

int listCommand(std::ostream& out)
{
    for (int32_t index = 0; index < catalogue::CatalogueSize; ++index)
        out << index << ' ' << catalogue::FuncNames[index] << '\n';
    return 0;
}

int allCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    if (options.keepGoing)
        return keepGoing(options, out, err);

    ReportFile report(options.junit, "all");
    Stopwatch clock;
    int code = 0;
    try {
        catalogue::SinglePass([&](std::string_view step, const std::string* failure) {
            report.add({std::string(step), clock.lap(),
                        failure ? std::optional<std::string>(withFullStop(*failure)) : std::nullopt});
        });
        out << catalogue::AllTestsPass << '\n';
    } catch (const catalogue::EntryFailure& failure) {
        // The window's line as it stands, then the call behind it.
        out << withFullStop(failure.what()) << '\n';
        if (!failure.detail().empty())
            out << "  " << failure.detail() << '\n';
        code = 1;
    } catch (const std::exception& error) {
        out << withFullStop(error.what()) << '\n';
        code = 1;
    }
    return report.finish(code, err);
}

int weeksCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    ReportFile report(options.junit, "weeks");
    Stopwatch clock;
    int code = 0;
    std::optional<std::string> failure;
    try {
        catalogue::TestWeekRoutines();
        out << catalogue::WeeksSucceed << '\n';
    } catch (const std::exception& error) {
        failure = withFullStop(error.what());
        out << *failure << '\n';
        code = 1;
    }
    report.add({"TestWeekRoutines", clock.lap(), failure});
    return report.finish(code, err);
}

int sqlCommand(const Options& options, std::ostream& out, std::ostream& /*err*/)
{
    sqlcheck::Options sql;
    // The engine loads the library by its full path: the one bound here.
    sql.library = sqlcheck::engineLibraryPath(bindings::boundLibraryFile());
    sql.threads = options.threads;
    // The engine's run counts whole seconds; a part second still runs one.
    const double seconds = options.seconds < 1 ? 1 : options.seconds;
    sql.seconds = seconds >= INT_MAX ? INT_MAX : static_cast<int>(seconds);
    return sqlcheck::runModule(sql, out);
}

} // namespace cli

#include "sql/SqlCheck.h"

#include "catalogue/Catalogue.h"
#include "sql/Client.h"
#include "sql/Declarations.h"
#include "sql/EngineProcess.h"
#include "sql/PrivateRoot.h"
#include "sql/QueryChecks.h"
#include "sql/SharedEntry.h"
#include "sql/ThreadedRun.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>

namespace sqlcheck {

namespace {

namespace fs = std::filesystem;

constexpr int Pass = 0;
constexpr int Failed = 1;
constexpr int Unusable = 2;

// The scratch database lives for one run and is dropped at its end.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const std::string& path) : attachment_(Attachment::create(path)) {}
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;
    ~ScratchDatabase()
    {
        try {
            attachment_.drop();
        } catch (const std::exception&) {
            // The private root goes with its directory all the same.
        }
    }
    Attachment& attachment() { return attachment_; }

private:
    Attachment attachment_;
};

// The library's debug output goes to standard output for the run, as in the
// direct stress run; neither result is examined.
class DebugOutput {
public:
    explicit DebugOutput(Attachment& attachment) : attachment_(attachment)
    {
        QuerySuite::callInteger(attachment_, "SetDebuggerOutput", {std::string_view("STDOUT")});
    }
    DebugOutput(const DebugOutput&) = delete;
    DebugOutput& operator=(const DebugOutput&) = delete;
    ~DebugOutput()
    {
        try {
            QuerySuite::callInteger(attachment_, "CloseDebuggerOutput", {});
        } catch (const std::exception&) {
            // Not examined, like its result.
        }
    }

private:
    Attachment& attachment_;
};

void declareRoutines(Attachment& attachment, const std::string& module)
{
    Transaction transaction(attachment);
    for (const std::string& declaration : declarations(module))
        executeImmediate(attachment, transaction, declaration);
    transaction.commit();
}

// What stops the run before any engine call, or nothing.
std::optional<std::string> unusable(const Options& options, const fs::path& engineRoot)
{
    const fs::path plugin = engineRoot / "plugins" / "libEngine12.so";
    std::error_code error;
    if (!fs::is_regular_file(plugin, error))
        return "The embedded database engine is not installed (no " + plugin.string()
            + "): install the Debian package firebird3.0-server-core";
    if (options.library.empty() || !fs::path(options.library).is_absolute())
        return "The engine-backed run needs the full path of the routine library, not '" + printable(options.library)
            + "'";
    if (!fs::is_regular_file(options.library, error))
        return "The routine library " + printable(options.library) + " does not exist";
    for (const char c : fs::path(options.library).filename().string())
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "The routine library's file name contains a control character: " + printable(options.library);
    if (options.threads < 0 || (options.threads > 0 && options.seconds < 1))
        return std::string("The threaded engine-backed run needs --threads N >= 1 and --seconds S >= 1");
    return std::nullopt;
}

// In the forked copy: the scratch database, the declarations, then the checks.
// An exception that leaves here means the engine could not be used (exit 2).
int inEngine(const Options& options, const PrivateRoot& root, const std::string& tempPath, SharedEntry& progress,
             std::ostream& out)
{
    root.useInThisProcess();
    ScratchDatabase database(root.database());
    declareRoutines(database.attachment(), moduleName(options.library));
    DebugOutput debugOutput(database.attachment()); // the first call: the engine loads the library here

    if (options.threads > 0)
        return runThreads(root.database(), tempPath, options.threads, options.seconds, out);

    QuerySuite suite(database.attachment(), tempPath);
    try {
        suite.run(&progress);
    } catch (const Failure& failure) {
        out << failure.what() << '\n';
        return Failed;
    }
    out << catalogue::AllTestsPass << '\n';
    return Pass;
}

} // namespace

int run(const Options& options, std::ostream& out)
{
    const fs::path engineRoot = options.engineRoot.empty() ? fs::path(SQL_ENGINE_ROOT) : fs::path(options.engineRoot);
    if (const auto reason = unusable(options, engineRoot)) {
        out << *reason << '\n';
        return Unusable;
    }
    try {
        const PrivateRoot root(stdfuncs::readTempPath(), engineRoot.string(), fs::path(options.library).parent_path().string());
        SharedEntry progress;
        // A fault in the library ends the engine's process; the entry it was
        // running is still known here.
        const auto ended = [&](const std::string& how) {
            const int32_t entry = progress.get();
            if (entry == SharedEntry::None)
                return how;
            return failureThroughTheEngine(entry) + ": " + how;
        };
        return runForked(
            root.path(),
            // The temporary directory as the copy has it: a sandboxed copy has its own.
            [&](std::ostream& engineOut) { return inEngine(options, root, stdfuncs::readTempPath(), progress, engineOut); }, out,
            ended);
    } catch (const Failure& failure) {
        out << failure.what() << '\n';
        return Unusable;
    }
}

} // namespace sqlcheck

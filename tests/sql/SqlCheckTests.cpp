// The engine-backed run: the real library passes through the engine, wrong
// answers are caught at the entry the direct run names, the threaded mode
// runs clean, and nothing is left in the temporary directory on any path.
#include "catalogue/Catalogue.h"
#include "sql/Module.h"
#include "support/Failure.h"
#include "supervisor/Sandbox.h"
#include "tests/support/FaultPlans.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using testsupport::ScopedEnv;
using testsupport::TempDir;

// What one run gave its caller: the return value of runModule and everything it wrote to the
// stream. The tests below expect code 0 for a pass, 1 for a failed check and 2 for a setup that
// cannot be used.
struct Outcome {
    int code;
    std::string output;
};

// Runs the module from this process, so a variable that a test sets through ScopedEnv is in place
// for the whole run. A Failure thrown by runModule is not caught here and ends the calling test.
Outcome runSql(sqlcheck::Options options)
{
    std::ostringstream out;
    const int code = sqlcheck::runModule(options, out, SQL_TEST_MODULE);
    return {code, out.str()};
}

// Options for the fault-injecting library. With 0 threads the run is a single pass ending in the
// pass line or one failure line; with more, it is the threaded mode lasting up to the given
// seconds.
sqlcheck::Options faulty(int threads = 0, int seconds = 1)
{
    return {SQL_TEST_FAULTY, threads, seconds, {}};
}

class SqlRun : public testing::Test {
protected:
    // Must be declared before tmpdir, whose initialiser reads temp.path(): members are constructed
    // in declaration order.
    TempDir temp{"sql-test"};
    ScopedEnv tmpdir{"TMPDIR", temp.path()};
    // Unset for every test, so that a plan in the caller's environment cannot change a result;
    // tests that want faults set their own on top.
    ScopedEnv faults{"TARNWELL_FAULTS", std::nullopt};
};

TEST_F(SqlRun, RealLibraryPassesThroughTheEngine)
{
    const Outcome outcome = runSql({SQL_TEST_LIBRARY, 0, 1, {}});
    EXPECT_EQ(outcome.output, "All tests pass!\n");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(SqlRun, WrapperWithoutFaultsPasses)
{
    const Outcome outcome = runSql(faulty());
    EXPECT_EQ(outcome.output, "All tests pass!\n");
    EXPECT_EQ(outcome.code, 0);
}

// The direct run's name of the entry, as the engine-backed run gives it.
std::string throughTheEngine(int32_t entry)
{
    return catalogue::entryFailure(entry) + std::string(sqlcheck::ThroughTheEngine);
}

// Exactly one line: `start`, then ": " and more when `more` is given.
void expectOneLine(const std::string& output, const std::string& start, std::optional<std::string_view> more)
{
    // With no further text expected the comparison is exact, so an unexpected detail after the
    // entry's name fails too.
    if (!more) {
        EXPECT_EQ(output, start + "\n");
        return;
    }
    EXPECT_TRUE(output.starts_with(start + ": ")) << output;
    // An empty `more` is found in any string; passing "" therefore asks only for the ": " and
    // leaves the wording open.
    EXPECT_NE(output.find(*more), std::string::npos) << output;
    // The first line break must be the last character. Empty output would also satisfy this, since
    // npos equals the wrapped size() - 1, but the prefix check above has already failed by then.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

using testsupport::WrongAnswer;

// Deriving from SqlRun gives each parameter a fresh temporary directory, so the check for
// leftovers concerns one plan only.
class SqlWrongAnswer : public SqlRun, public testing::WithParamInterface<WrongAnswer> {};

TEST_P(SqlWrongAnswer, FailsTheDirectRunsEntry)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string(GetParam().plan));
    const Outcome outcome = runSql(faulty());
    expectOneLine(outcome.output, throughTheEngine(GetParam().entry), GetParam().engineRefuses);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(temp.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Dates, SqlWrongAnswer, testing::ValuesIn(testsupport::WrongDates));
INSTANTIATE_TEST_SUITE_P(Texts, SqlWrongAnswer, testing::ValuesIn(testsupport::WrongTexts));
INSTANTIATE_TEST_SUITE_P(Others, SqlWrongAnswer, testing::ValuesIn(testsupport::WrongOthers));
INSTANTIATE_TEST_SUITE_P(Nulls, SqlWrongAnswer, testing::ValuesIn(testsupport::WrongNulls));
INSTANTIATE_TEST_SUITE_P(Several, SqlWrongAnswer, testing::ValuesIn(testsupport::WrongSeveral));

TEST_F(SqlRun, AnswersTheChecksAcceptPass)
{
    for (const char* plan : testsupport::AcceptedAnswers) {
        // Scoped to the loop body, so one plan is gone before the next is set.
        const ScopedEnv configured("TARNWELL_FAULTS", std::string(plan));
        const Outcome outcome = runSql(faulty());
        EXPECT_EQ(outcome.output, "All tests pass!\n") << plan;
        EXPECT_EQ(outcome.code, 0) << plan;
    }
}

TEST_F(SqlRun, TheTempPathCheckWantsTheExactDirectoryWithItsSeparator)
{
    // The engine's process has the children's own directory as $TMPDIR.
    const std::string path = supervisor::runDirectory() + "/";
    for (const std::string& answer : {temp.path(), path + "/", std::string("/TMP/")}) {
        const ScopedEnv configured("TARNWELL_FAULTS", "IBTempPath=text:" + answer);
        EXPECT_EQ(runSql(faulty()).output, throughTheEngine(52) + "\n") << answer;
    }
    const ScopedEnv configured("TARNWELL_FAULTS", "IBTempPath=text:" + path);
    const Outcome exact = runSql(faulty());
    EXPECT_EQ(exact.code, 0) << exact.output;
}

// A fault in a routine ends the engine's process; the entry under way is
// still named.
using testsupport::RoutineFault;

class SqlRoutineFault : public SqlRun, public testing::WithParamInterface<RoutineFault> {};

TEST_P(SqlRoutineFault, FailsTheDirectRunsEntryAndCleansUp)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string(GetParam().plan));
    const Outcome outcome = runSql(faulty());
    expectOneLine(outcome.output, throughTheEngine(GetParam().entry), "");
    EXPECT_EQ(outcome.code, 1) << outcome.output;
    EXPECT_TRUE(temp.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, SqlRoutineFault, testing::ValuesIn(testsupport::RoutineFaults));

TEST_F(SqlRun, TheEngineReadsEveryResult)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string(testsupport::UnreadableUnreadResult));
    const Outcome outcome = runSql(faulty());
    expectOneLine(outcome.output, throughTheEngine(19), "");
    EXPECT_EQ(outcome.code, 1);
}

TEST_F(SqlRun, ACrashNamesTheSignal)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string("Mid=segv"));
    const Outcome outcome = runSql(faulty());
    // Only the start is compared; which signal is named after it is left open.
    EXPECT_TRUE(outcome.output.starts_with(throughTheEngine(35) + ": The database engine process ended on signal "))
        << outcome.output;
}

// Ctrl-C reaches the whole process group: the engine's copy ends, the
// caller does not, and it removes what the run made.
TEST_F(SqlRun, AnInterruptFromTheTerminalLeavesNothingBehind)
{
    // A child runs the module so that the interrupt can go to a group that does not contain the
    // test program.
    const pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        setpgid(0, 0);
        std::ostringstream ignored;
        // _exit skips the destructors and exit handlers copied by the fork; the child must not
        // remove the fixture's directory or finish the test program's work. Thirty seconds keeps
        // the run going well past the signal.
        _exit(sqlcheck::runModule({SQL_TEST_LIBRARY, 2, 30, {}}, ignored, SQL_TEST_MODULE) == 0 ? 0 : 1);
    }
    // Both sides set the group, because either may run first after the fork; the group must exist
    // before the kill below.
    setpgid(runner, runner);
    // Until the engine's copy has made its private root and is running.
    for (int i = 0; i < 500 && temp.entries().empty(); ++i)
        usleep(10'000);
    // The loop above waits at most 500 times 10 ms, 5 seconds, for an entry to appear; this half
    // second lets the run get under way after that.
    usleep(500'000);
    // A negative process id sends the signal to every process in the group.
    ASSERT_EQ(kill(-runner, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
    // False if SIGINT killed the caller; any exit code of its own is accepted.
    EXPECT_TRUE(WIFEXITED(status)) << "the caller must outlive the interrupt";
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(SqlRun, ThreadedModeRunsCleanAndCountsEveryWorker)
{
    const Outcome outcome = runSql({SQL_TEST_LIBRARY, 3, 2, {}});
    EXPECT_EQ(outcome.code, 0) << outcome.output;
    for (const char* worker : {"worker 0: ", "worker 1: ", "worker 2: "}) {
        const auto at = outcome.output.find(worker);
        ASSERT_NE(at, std::string::npos) << outcome.output;
        // Looks at the two characters after the label: "0 " from "0 runs" is refused, while "10"
        // from "10 runs" is accepted.
        EXPECT_NE(outcome.output.compare(at + std::string(worker).size(), 2, "0 "), 0) << "no completed run: "
                                                                                         << outcome.output;
    }
    EXPECT_NE(outcome.output.find(" runs per second\n"), std::string::npos) << outcome.output;
    // Numbering starts at 0, so three threads end at worker 2.
    EXPECT_EQ(outcome.output.find("worker 3: "), std::string::npos);
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(SqlRun, ThreadedModeReportsAFailureAndExitsOne)
{
    // The answer turns wrong at the 20th call, so the failure arrives after good runs; the 30
    // seconds are only an upper bound.
    const ScopedEnv configured("TARNWELL_FAULTS", std::string("WOY=wrong@20"));
    const Outcome outcome = runSql(faulty(2, 30));
    EXPECT_EQ(outcome.code, 1) << outcome.output;
    // The leading line break demands that the message start a line of its own.
    EXPECT_NE(outcome.output.find("\nError executing function #22, WOY (through the database engine)\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(SqlRun, CallerEnvironmentIsLeftAsItWas)
{
    // One variable is set to a useless root and one is unset, so both a changed value and a
    // leftover new variable would show after the run.
    const ScopedEnv root("FIREBIRD", std::string("/nonexistent-root"));
    const ScopedEnv lock("FIREBIRD_LOCK", std::nullopt);
    EXPECT_EQ(runSql({SQL_TEST_LIBRARY, 0, 1, {}}).code, 0);
    EXPECT_STREQ(std::getenv("FIREBIRD"), "/nonexistent-root");
    EXPECT_EQ(std::getenv("FIREBIRD_LOCK"), nullptr);
    // A second run in the same process gets an engine of its own.
    EXPECT_EQ(runSql({SQL_TEST_LIBRARY, 0, 1, {}}).code, 0);
}

// Quotes and blanks can be quoted safely, in the configuration and in the declarations.
class SqlAwkwardPath : public SqlRun, public testing::WithParamInterface<const char*> {};

TEST_P(SqlAwkwardPath, LibraryStillPasses)
{
    const fs::path copy = fs::path(temp.path()) / GetParam();
    fs::create_directories(copy.parent_path());
    fs::copy_file(SQL_TEST_LIBRARY, copy);
    const Outcome outcome = runSql({copy.string(), 0, 1, {}});
    EXPECT_EQ(outcome.output, "All tests pass!\n");
    EXPECT_EQ(outcome.code, 0);
    // Removes the copy by the first component of its path, "it's here" or "plain", so that
    // anything still listed was left by the run.
    fs::remove_all(fs::path(temp.path()) / *fs::path(GetParam()).begin());
    EXPECT_TRUE(temp.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, SqlAwkwardPath,
                         testing::Values("it's here/libtarnwell.so", "plain/lib'quoted\".so", "plain/tarnwell.so"));

// One setup that the run must refuse, with a fragment of the line that explains why.
struct UnusableCase {
    const char* name;
    std::string library;    // ignored when copiedInto is given
    std::string engineRoot;
    const char* says;
    // A directory under the run's temporary directory that gets a copy of
    // the real library, which the run is then given.
    std::optional<std::string> copiedInto = std::nullopt;
};

// The case as ctest and the test's own output name it.
void PrintTo(const UnusableCase& c, std::ostream* out) { *out << c.name; }

class SqlUnusable : public SqlRun, public testing::WithParamInterface<UnusableCase> {};

TEST_P(SqlUnusable, SaysWhyAndExitsTwoLeavingNothing)
{
    std::string library = GetParam().library;
    // The copy is made here because the temporary directory is not known when the parameters are
    // built.
    if (const auto& directory = GetParam().copiedInto) {
        const fs::path dir = temp / *directory;
        fs::create_directories(dir);
        fs::copy_file(SQL_TEST_LIBRARY, dir / "libtarnwell.so");
        library = (dir / "libtarnwell.so").string();
    }
    // Taken after the copy, which is itself an entry; the run must leave the listing unchanged,
    // not empty.
    const auto before = temp.entries();
    const Outcome outcome = runSql({library, 0, 1, GetParam().engineRoot});
    EXPECT_EQ(outcome.code, 2) << outcome.output;
    EXPECT_NE(outcome.output.find(GetParam().says), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << "one line: " << outcome.output;
    EXPECT_EQ(temp.entries(), before);
}

// The closing lambda turns each case's name into the test's suffix, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlUnusable,
    testing::Values(
        UnusableCase{"NoEngine", SQL_TEST_LIBRARY, "/nonexistent/engine", "install the Debian package firebird3.0-server-core"},
        UnusableCase{"NoLibrary", "/nonexistent/libtarnwell.so", "", "does not exist"},
        UnusableCase{"RelativeLibrary", "libtarnwell.so", "", "full path"},
        UnusableCase{"LineBreakInDirectory", "", "", "control character", "bad\nname"},
        UnusableCase{"ListSignInDirectory", "", "", "';'", "a;b"},
        UnusableCase{"CommentSignInDirectory", "", "", "'#'", "a#b"}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.name); });

// The module is opened by its file; a file that is not there, or is not the
// module, is named.
TEST(SqlModule, AMissingModuleOrEntryPointIsNamed)
{
    std::ostringstream out;
    try {
        sqlcheck::runModule({SQL_TEST_LIBRARY, 0, 1, {}}, out, "/nonexistent/libtarnwell-sql.so");
        ADD_FAILURE() << "ran a missing module";
    } catch (const Failure& failure) {
        // Only the start is compared, since the loader words the rest.
        EXPECT_TRUE(std::string(failure.what())
                        .starts_with("cannot load engine-backed run module \"/nonexistent/libtarnwell-sql.so\": "))
            << failure.what();
    }
    try {
        // The routine library can be loaded but lacks the entry point, which gets past the opening
        // and fails at the lookup.
        sqlcheck::runModule({SQL_TEST_LIBRARY, 0, 1, {}}, out, SQL_TEST_LIBRARY);
        ADD_FAILURE() << "ran a module without the entry point";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  std::string("entry point \"tarnwell_sql_run\" not found in \"") + SQL_TEST_LIBRARY + "\"");
    }
    // The stream was shared by both attempts, so neither wrote anything before throwing.
    EXPECT_EQ(out.str(), "");
}

TEST(SqlModule, TheEngineIsToldTheCanonicalFile)
{
    const TempDir dir("sql-path");
    const fs::path link = dir / "link.so";
    fs::create_symlink(SQL_TEST_LIBRARY, link);
    // The expected side is made canonical too, as the configured path may itself contain links.
    EXPECT_EQ(sqlcheck::engineLibraryPath(link.string()), fs::canonical(SQL_TEST_LIBRARY).string());
    // A path that cannot be resolved comes back unchanged instead of raising an error.
    EXPECT_EQ(sqlcheck::engineLibraryPath("/nonexistent/lib.so"), "/nonexistent/lib.so");
}

} // namespace

// The engine-backed run: the real library passes through the engine, wrong
// answers are caught at the entry the direct run names, the threaded mode
// runs clean, and nothing is left in the temporary directory on any path.
#include "sql/SqlCheck.h"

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

// Sets an environment variable for one scope and restores what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh directory that the run gets as $TMPDIR; removed at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = fs::temp_directory_path() / "sql-test-XXXXXX";
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

struct Outcome {
    int code;
    std::string output;
};

Outcome runSql(sqlcheck::Options options)
{
    std::ostringstream out;
    const int code = sqlcheck::run(options, out);
    return {code, out.str()};
}

sqlcheck::Options faulty(int threads = 0, int seconds = 1)
{
    return {SQL_TEST_FAULTY, threads, seconds, {}};
}

class SqlRun : public testing::Test {
protected:
    TempDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.path()};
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

struct FaultCase {
    const char* faults;
    const char* message;          // the direct run's message
    const char* engineSays = "";  // what the engine adds when it refuses the result itself
};

class SqlFault : public SqlRun, public testing::WithParamInterface<FaultCase> {};

TEST_P(SqlFault, IsCaughtAtTheDirectRunsEntry)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string(GetParam().faults));
    const Outcome outcome = runSql(faulty());
    const std::string expected = std::string(GetParam().message) + " (through the database engine)";
    if (*GetParam().engineSays == '\0') {
        EXPECT_EQ(outcome.output, expected + "\n");
    } else {
        EXPECT_TRUE(outcome.output.starts_with(expected + ": ")) << outcome.output;
        EXPECT_NE(outcome.output.find(GetParam().engineSays), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << outcome.output;
    }
    EXPECT_EQ(outcome.code, 1);
    EXPECT_TRUE(temp.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    WrongAnswers, SqlFault,
    testing::Values(
        // dates: decoded fields, fixture words, a null date
        FaultCase{"AddMonth=date:2/28/1998", "Error executing function #0, AddMonth"},
        FaultCase{"AddYear=null", "Error executing function #1, AddYear"},
        FaultCase{"MaxDate=wrong", "Error executing function #15, MaxDate"},
        FaultCase{"StripTime=time", "Error executing function #20, StripTime"},
        FaultCase{"WeekOfYear=1", "Error executing function #21, WeekOfYear"},
        // texts: case, a trailing blank, a null text, only the first character counts
        FaultCase{"CDOWLong=THURSDAY", "Error executing function #8, CDOWLong"},
        FaultCase{"CDOWShort=null", "Error executing function #9, CDOWShort"},
        FaultCase{"Character=text:\\n", "Error executing function #25, Character"},
        FaultCase{"lTrim=text:Hello world", "Error executing function #34, lTrim"},
        FaultCase{"PadRight=text:Hello      ", "Error executing function #37, PadRight"},
        FaultCase{"IBTempPath=wrong", "Error executing function #52, IBTempPath"},
        FaultCase{"EvaluateExpression=text:True", "Error executing function #55, EvaluateExpression"},
        FaultCase{"GenerateSndxIndex=text:S530", "Error executing function #66, GenerateSndxIndex"},
        // floating and integer results
        FaultCase{"RoundFloat=45", "Error executing function #60, RoundFloat"},
        FaultCase{"DoubleAbs=nan", "Error executing function #63, DoubleAbs", "Invalid floating point value"},
        FaultCase{"Truncate=46", "Error executing function #61, Truncate"},
        FaultCase{"IntegerAbs=wrong@2", "Error executing function #64, IntegerAbs"},
        // only the first failing entry is reported
        FaultCase{"AgeInDaysThreshold=7;AgeInMonthsThreshold=7", "Error executing function #3, AgeInDaysThreshold"}));

TEST_F(SqlRun, ResultsTheChecksDoNotExaminePass)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string("StripDate=null;Character=text:\\rxyz"));
    const Outcome outcome = runSql(faulty());
    EXPECT_EQ(outcome.output, "All tests pass!\n");
    EXPECT_EQ(outcome.code, 0);
}

TEST_F(SqlRun, CrashInsideTheLibraryFailsAndCleansUp)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string("Mid=segv"));
    const Outcome outcome = runSql(faulty());
    EXPECT_EQ(outcome.code, 1) << outcome.output;
    // The engine ends its process on a fault in a routine; the entry under
    // way is still named.
    EXPECT_NE(outcome.output.find("Error executing function #35, Mid (through the database engine): "
                                  "The database engine process ended on signal "),
              std::string::npos)
        << outcome.output;
    EXPECT_TRUE(temp.entries().empty());
}

// Ctrl-C reaches the whole process group: the engine's copy ends, the
// caller does not, and it removes what the run made.
TEST_F(SqlRun, AnInterruptFromTheTerminalLeavesNothingBehind)
{
    const pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        setpgid(0, 0);
        std::ostringstream ignored;
        _exit(sqlcheck::run({SQL_TEST_LIBRARY, 2, 30, {}}, ignored) == 0 ? 0 : 1);
    }
    setpgid(runner, runner);
    // Until the engine's copy has made its private root and is running.
    for (int i = 0; i < 500 && temp.entries().empty(); ++i)
        usleep(10'000);
    usleep(500'000);
    ASSERT_EQ(kill(-runner, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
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
        EXPECT_NE(outcome.output.compare(at + std::string(worker).size(), 2, "0 "), 0) << "no completed run: "
                                                                                         << outcome.output;
    }
    EXPECT_NE(outcome.output.find(" runs per second\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("worker 3: "), std::string::npos);
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(SqlRun, ThreadedModeReportsAFailureAndExitsOne)
{
    const ScopedEnv configured("TARNWELL_FAULTS", std::string("WOY=wrong@20"));
    const Outcome outcome = runSql(faulty(2, 30));
    EXPECT_EQ(outcome.code, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("\nError executing function #22, WOY (through the database engine)\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(SqlRun, CallerEnvironmentIsLeftAsItWas)
{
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
    fs::remove_all(fs::path(temp.path()) / *fs::path(GetParam()).begin());
    EXPECT_TRUE(temp.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, SqlAwkwardPath,
                         testing::Values("it's here/libtarnwell.so", "plain/lib'quoted\".so", "plain/tarnwell.so"));

struct UnusableCase {
    const char* name;
    std::string library;
    std::string engineRoot;
    const char* says;
};

class SqlUnusable : public SqlRun, public testing::WithParamInterface<UnusableCase> {};

TEST_P(SqlUnusable, SaysWhyAndExitsTwoLeavingNothing)
{
    std::string library = GetParam().library;
    if (library.starts_with("@")) { // a copy of the real library under an awkward directory name
        const fs::path dir = fs::path(temp.path()) / library.substr(1);
        fs::create_directories(dir);
        fs::copy_file(SQL_TEST_LIBRARY, dir / "libtarnwell.so");
        library = (dir / "libtarnwell.so").string();
    }
    const auto before = temp.entries();
    const Outcome outcome = runSql({library, 0, 1, GetParam().engineRoot});
    EXPECT_EQ(outcome.code, 2) << outcome.output;
    EXPECT_NE(outcome.output.find(GetParam().says), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find('\n'), outcome.output.size() - 1) << "one line: " << outcome.output;
    EXPECT_EQ(temp.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SqlUnusable,
    testing::Values(
        UnusableCase{"NoEngine", SQL_TEST_LIBRARY, "/nonexistent/engine", "install the Debian package firebird3.0-server-core"},
        UnusableCase{"NoLibrary", "/nonexistent/libtarnwell.so", "", "does not exist"},
        UnusableCase{"RelativeLibrary", "libtarnwell.so", "", "full path"},
        UnusableCase{"LineBreakInDirectory", "@bad\nname", "", "control character"},
        UnusableCase{"ListSignInDirectory", "@a;b", "", "';'"},
        UnusableCase{"CommentSignInDirectory", "@a#b", "", "'#'"}),
    [](const testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.name); });

} // namespace

// tarnwell-check against libraries that try to silence, fake or hang the
// verdict: whatever the library does, one line names what was under way and
// the exit code is 1 (2 only for the runner's own problems).
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using clitest::linesOf;
using clitest::Result;
using clitest::runCheck;
using clitest::TempDir;

struct VerdictCase {
    const char* name;
    std::vector<std::string> args; // after --library FAULTY_LIBRARY
    std::string faults;
    int code;
    std::string lastLine; // a regular expression for the whole last line of standard output
};

// A sanitizer reports what it sees at exit() (the other workers' memory, a
// thread still running) and changes the code; it also reports a crash itself
// and ends the process with a code of its own.
#if defined(__SANITIZE_ADDRESS__)
#define ExitZeroWithWorkers "[01]"
#define SanitizerCrashCode "1"
#elif defined(__SANITIZE_THREAD__)
#define ExitZeroWithWorkers "(0|66)"
#define SanitizerCrashCode "66"
#else
#define ExitZeroWithWorkers "0"
#endif

std::string lastLine(const std::string& text)
{
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

// The library's own faults: every one is named and gives 1.
TEST(CheckVerdict, EveryWayTheLibraryEndsTheRunIsNamed)
{
    const VerdictCase cases[] = {
        {"exit 0 in a routine", {"all"}, "ValidateRegularExpression=exit:0", 1,
         R"(The library ended the process in routine ValidateRegularExpression \(exit code 0\)\.)"},
        {"exit 0 under keep-going", {"all", "--keep-going"}, "ValidateRegularExpression=exit:0", 1,
         R"(The library ended the process in routine ValidateRegularExpression \(exit code 0\)\.)"},
        {"exit 3 in weeks", {"weeks"}, "WeekOfYear=exit:3", 1,
         R"(The library ended the process in routine WeekOfYear \(exit code 3\)\.)"},
        // exit() runs the exit handlers while the other worker goes on: they
        // may never finish, and then the call never returns.
        {"exit 0 on a stress worker", {"stress", "--threads", "2", "--seconds", "5", "--timeout", "5"},
         "ValidateRegularExpression=exit:0", 1,
         R"((The library ended the process in routine ValidateRegularExpression on worker [01] \(exit code )"
             ExitZeroWithWorkers R"(\)|Routine ValidateRegularExpression did not return within 5 s on worker [01])\.)"},
        {"abort", {"all"}, "ValidateStringInRE=abort", 1,
         R"(The library aborted in routine ValidateStringInRE \(signal 6\)\.)"},
        {"hang", {"all", "--timeout", "1"}, "CDOWLong=hang", 1, R"(Routine CDOWLong did not return within 1 s\.)"},
        // The sweep's calls share one jump point: the fault still names the routine that made it.
        {"fault in weeks", {"weeks"}, "YearOfYear=fpe@1000", 1, R"(Arithmetic fault in routine YearOfYear\.)"},
        {"exception in weeks", {"weeks"}, "WeekOfYear=throw@500", 1, R"(Exception in routine WeekOfYear\.)"},
        {"hang in weeks", {"weeks", "--timeout", "0.5"}, "YearOfYear=hang", 1,
         R"(Routine YearOfYear did not return within 0\.5 s\.)"},
        {"hang on a stress worker", {"stress", "--threads", "3", "--seconds", "30", "--timeout", "1"}, "Mid=hang", 1,
         R"(Routine Mid did not return within 1 s on worker [012]\.)"},
        {"hang at the stress stop", {"stress", "--threads", "1", "--seconds", "0.3", "--timeout", "1"},
         "CloseDebuggerOutput=hang", 1, R"(Routine CloseDebuggerOutput did not return within 1 s\.)"},
        {"unterminated text", {"all"}, "Mid=cliff", 1, R"(Access violation in routine Mid\.)"},
        {"date over a page edge", {"all"}, "AddMonth=cliff", 1, R"(Access violation in routine AddMonth\.)"},
        {"thread end", {"all"}, "Mid=threadexit", 1, R"(Routine Mid ended its thread\.)"},
        {"thread end under keep-going", {"all", "--keep-going"}, "Mid=threadexit", 1,
         R"(Routine Mid ended its thread\.)"},
        {"thread end on a stress worker", {"stress", "--threads", "2", "--seconds", "5"}, "Mid=threadexit", 1,
         R"(Routine Mid ended its thread\.)"},
        {"handlers reset, then a crash", {"all", "--keep-going"}, "AddMonth=resethandlers;Mid=segv", 1,
         R"(66 passed, 1 failed)"},
        // A routine that closes standard output fails the check that called it.
        {"closed standard output", {"all"}, "CDOWLong=closestdout@2", 1,
         R"(  CDOWLong\(1/1/1998\) closed standard output)"},
        {"fault opening the output", {"all"}, "SetDebuggerOutput=segv", 1,
         R"(Access violation in routine SetDebuggerOutput\.)"},
        {"fault opening the output, keep-going", {"all", "--keep-going"}, "SetDebuggerOutput=segv", 1,
         R"(Access violation in routine SetDebuggerOutput\.)"},
        {"fault opening the output, stress", {"stress", "--threads", "1", "--seconds", "0.3"},
         "SetDebuggerOutput=segv", 1, R"(Access violation in routine SetDebuggerOutput\.)"},
        {"fault closing the output at the stress stop", {"stress", "--threads", "1", "--seconds", "0.3"},
         "CloseDebuggerOutput=segv", 1, R"(Access violation in routine CloseDebuggerOutput\.)"},
    };
    for (const VerdictCase& c : cases) {
        std::vector<std::string> args{"--library", FAULTY_LIBRARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result result = runCheck({args, c.faults, false, 60});
        EXPECT_FALSE(result.timedOut) << c.name;
        EXPECT_EQ(result.code, c.code) << c.name << "\n" << result.out << result.err;
        EXPECT_TRUE(std::regex_match(lastLine(result.out), std::regex(c.lastLine)))
            << c.name << ": " << lastLine(result.out);
    }
}

TEST(CheckVerdict, AResetHandlerStillGivesTheAccessViolation)
{
    const Result result =
        runCheck({{"--library", FAULTY_LIBRARY, "all", "--keep-going"}, "AddMonth=resethandlers;Mid=segv"});
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[lines.size() - 2], "Error executing function #35, Mid: Access violation in routine Mid");
}

// A library that misbehaves while it is loaded.
TEST(CheckVerdict, LoadingThatEndsTheProcessNamesTheFile)
{
    const std::string file = FAULTY_CONSTRUCTOR_LIBRARY;
    const struct {
        std::string fault;
        int code;
        std::string lastLine;
    } cases[] = {
        {"exit:0", 1, "Loading " + file + " ended the process (exit code 0)."},
        {"abort", 1, "Loading " + file + " aborted (signal 6)."},
#if defined(SanitizerCrashCode)
        {"segv", 1, "Loading " + file + " ended the process (exit code " SanitizerCrashCode ")."},
#else
        {"segv", 1, "Loading " + file + " crashed (signal 11)."},
#endif
        {"hang", 1, "Loading " + file + " did not end within 1 s."},
    };
    for (const auto& c : cases) {
        // Time enough for a sanitizer's report, except where the hang is the case.
        clitest::Run run({"--library", file, "all", "--timeout", c.fault == "hang" ? "1" : "30"}, "", false, 60);
        run.environment = {"TARNWELL_CONSTRUCTOR_FAULT=" + c.fault};
        const Result result = runCheck(run);
        EXPECT_EQ(result.code, c.code) << c.fault << "\n" << result.out << result.err;
        EXPECT_EQ(lastLine(result.out), c.lastLine) << c.fault;
    }
    // A constructor that returns leaves a library without routines: a binding problem.
    const Result unbound = runCheck({{"--library", file, "all"}});
    EXPECT_EQ(unbound.code, 2) << unbound.out << unbound.err;
}

TEST(CheckVerdict, ALibraryDestructorThatNeverReturnsDoesNotHoldTheVerdict)
{
    clitest::Run run({"--library", FAULTY_LIBRARY, "all"}, "", false, 60);
    run.environment = {"TARNWELL_DESTRUCTOR_FAULT=hang"};
    const Result result = runCheck(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(lastLine(result.out), "All tests pass!");
}

TEST(CheckVerdict, TheTemporaryFileOfAnEndedRunIsRemoved)
{
    const TempDir dir;
    // The second SetDebuggerOutput opens the pass's file: the file exists when the library ends the run.
    clitest::Run run({"--library", FAULTY_LIBRARY, "all", "--junit", dir.path("report.xml")}, "SetDebuggerOutput=exit:0@2",
            false, 60);
    run.environment = {"TMPDIR=" + dir.path("")};
    const Result result = runCheck(run);
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    EXPECT_EQ(lastLine(result.out), "The library ended the process in routine SetDebuggerOutput (exit code 0).");
    for (const std::string& name : dir.names())
        ADD_FAILURE() << "left behind: " << name;
}

TEST(CheckVerdict, AHangThroughTheDatabaseEngineIsTimedAndNamed)
{
    if (const std::string why = clitest::whyNoEngine(); !why.empty())
        GTEST_SKIP() << why;
    // An engine's exit handlers may hang too, behind a routine that calls exit().
    for (const char* fault : {"Mid=hang", "Mid=exit:0"}) {
        const TempDir temp;
        clitest::Run run({"--library", FAULTY_LIBRARY, "sql", "--timeout", "1"}, fault, false, 60);
        run.environment = {"TMPDIR=" + temp.path("")};
        const Result result = runCheck(run);
        EXPECT_FALSE(result.timedOut) << fault;
        EXPECT_EQ(result.code, 1) << fault << "\n" << result.out << result.err;
        EXPECT_EQ(lastLine(result.out), "Routine Mid did not return within 1 s.") << fault;
        // The engine's private directory went with its process.
        for (const std::string& name : temp.names())
            ADD_FAILURE() << fault << ": left behind: " << name;
    }
}

} // namespace

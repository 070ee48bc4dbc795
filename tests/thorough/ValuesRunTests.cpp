// The thorough run and `call` end to end: the built tarnwell-check on the
// bundled library and on the fault-injecting one, each kind of fault caught
// with the routine named, a shrunk input, and a `call` command that, run,
// shows the fault.
#include "tests/cli/RunCheck.h"
#include "tests/kit/Kit.h"
#include "thorough/ValueText.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

#include <sys/wait.h>

namespace {

using clitest::Result;

using clitest::linesOf;
using clitest::runCheck;

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more)
{
    // `args` is a copy, so the shared lists passed in, such as Faulty, stay as they are.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const std::vector<std::string> Faulty = {"--library", FAULTY_LIBRARY};


bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Moves on by one character after a match, so overlapping matches would count as well.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The line of `routine` and the command under it.
struct Reported {
    std::string line;
    std::string command;
};

using clitest::printedProgram;

Reported reportOf(const Result& result, const std::string& routine)
{
    const std::vector<std::string> lines = linesOf(result.out);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(routine + ": ")) {
            Reported reported{lines[i], {}};
            if (i + 1 < lines.size() && lines[i + 1].starts_with("  " + printedProgram() + " "))
                reported.command = lines[i + 1].substr(2);
            return reported;
        }
    return {};
}

// One planted fault and the texts it must leave behind, first in the report of the thorough run
// and then in the output of the printed command.
struct FaultCase {
    const char* name;
    const char* faults;
    const char* routine;
    const char* line;       // in the routine's line
    const char* shrunk;     // the input it was shrunk to, in the line
    const char* shown;      // in what the printed `call` shows
};

// The case as ctest and the test's own output name it.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.faults; }

class CaughtFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CaughtFault, IsNamedShrunkAndShownAgainByCall)
{
    const FaultCase& c = GetParam();
    const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", c.routine, "--only", "values", "--seconds", "2"}), c.faults));
    ASSERT_EQ(result.code, 1) << result.out << result.err;
    const Reported reported = reportOf(result, c.routine);
    EXPECT_TRUE(contains(reported.line, c.line)) << reported.line;
    EXPECT_TRUE(contains(reported.line, c.shrunk)) << reported.line;
    EXPECT_TRUE(contains(result.out, "1 routine: 0 ok, 1 faulty")) << result.out;
    if (*c.shown == '\0')
        return;
    ASSERT_TRUE(reported.command.starts_with(printedProgram() + " --library " + FAULTY_LIBRARY + " call " + c.routine))
        << reported.command;
    const clitest::Pasted shown = clitest::pasted(reported.command, c.faults);
    EXPECT_EQ(shown.code, 1) << shown.out;
    EXPECT_TRUE(contains(shown.out, c.shown)) << shown.out;
}

INSTANTIATE_TEST_SUITE_P(
    FaultKinds, CaughtFault,
    ::testing::Values(
        FaultCase{"WrongAtMonthEnds", "AddMonth=wrong?monthend", "AddMonth", "the reference gives", "/31/", "reference: AddMonth("},
        FaultCase{"WrongOutsideTheCataloguesInput", "Left=wrong?!text:Hello world", "Left", "gave '?'; the reference gives ''", "Left('', 0)",
                  "library:   Left('', 0) gave '?'"},
        FaultCase{"Canned", "CDOWLong=canned", "CDOWLong", "; the reference gives '", "CDOWLong(", "reference: CDOWLong("},
        FaultCase{"WrongBefore1858", "DayOfMonth=wrong?before:1858", "DayOfMonth", "the reference gives", "DayOfMonth(",
                  "truth:     the client library gives"},
        FaultCase{"CrashOnANegativePosition", "Mid=segv?negative", "Mid", "Access violation in routine Mid", ", -1, ",
                  "Access violation in routine Mid"},
        FaultCase{"CrashOnAZeroDivisor", "Modulo=fpe?zero", "Modulo", "in routine Modulo", "Modulo(0, 0)", "in routine Modulo"},
        // 64 bytes past its value: past its buffer only for a text near the declared length.
        FaultCase{"OverRead", "StripString=overread", "StripString", "Access violation in routine StripString", " characters), ",
                  "library:   StripString("},
        // One byte past the buffer of the declared length: on any text.
        FaultCase{"ReadPastTheDeclaredSize", "lTrim=pastdeclared", "lTrim", "Access violation in routine lTrim", "lTrim('')",
                  "library:   lTrim(''): Access violation in routine lTrim"},
        FaultCase{"HangOnAnInput", "ValidateStringInRE=hang?long:20", "ValidateStringInRE", "did not return within 2 s",
                  "ValidateStringInRE('aaaaaaaaaaaaaaaaaaaaa'", "did not return within 2 s"},
        FaultCase{"ExitOnAnInput", "Right=exit:3?long:5", "Right", "The library ended the process in routine Right (exit code 3)",
                  "Right('", "ended the process in routine Right"},
        FaultCase{"WritesThroughItsArgument", "ProperCase=scribble", "ProperCase", "changed its argument 1 to 'X", "ProperCase('",
                  "and changed its argument 1 to 'X"},
        FaultCase{"WritesThroughADate", "Year=scribble?before:1000", "Year", "changed its argument 1 to ", "Year(",
                  "and changed its argument 1 to "},
        FaultCase{"ChangedDebugResult", "Debug=wrong", "Debug", "gave 1; the reference gives 0", "Debug(", "library:   Debug("},
        FaultCase{"DebugFileNotOpened", "SetDebuggerOutput=int:1", "SetDebuggerOutput", "gave 1; the reference gives 0",
                  "SetDebuggerOutput(", ""},
        FaultCase{"CloseFails", "CloseDebuggerOutput=int:1", "CloseDebuggerOutput", "gave 1; the reference gives 0",
                  "CloseDebuggerOutput()", "library:   CloseDebuggerOutput() gave 1"},
        FaultCase{"TempPathCanned", "IBTempPath=text:/nowhere/", "IBTempPath", "gave '/nowhere/'", "TMPDIR", ""}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A finding its input alone does not show: the line names the earlier
// calls it needs, shrunk, and the command makes them all in one process.
TEST(ThoroughRun, AFindingAfterEarlierCallsCarriesItsShrunkSequence)
{
    struct Case {
        const char* faults;
        const char* routine;
        std::size_t calls;   // in the shrunk sequence; 0: two or more
        const char* line;    // in the routine's line
        const char* shown;   // in what the pasted command shows
    };
    const Case cases[] = {
        // The last answer kept with the argument's address: the call before gave it.
        {"AddMonth=byaddress", "AddMonth", 2, "; the reference gives ", "reference: AddMonth("},
        // An error flag an earlier call raised, on a negative month count.
        {"AddMonth=sticky?negative", "AddMonth", 2, ", after AddMonth(1/1/2000, -1) in the same process", "reference: AddMonth("},
        // A crash from the fifth call of the library on: as many calls as
        // make five (each probed as the runs probe it), each as small as can be.
        {"Mid=segv@5", "Mid", 0, "Mid('', 0, 0): Access violation in routine Mid, after ",
         "library:   Mid('', 0, 0): Access violation in routine Mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", c.routine, "--only", "values", "--seconds", "2"}), c.faults));
        ASSERT_EQ(result.code, 1) << result.out << result.err;
        const Reported reported = reportOf(result, c.routine);
        EXPECT_TRUE(contains(reported.line, c.line)) << reported.line;
        EXPECT_TRUE(contains(reported.line, " in the same process")) << reported.line;
        ASSERT_TRUE(reported.command.starts_with(printedProgram() + " --library " + FAULTY_LIBRARY + " call " + c.routine + " "))
            << reported.command;
        if (c.calls > 0)
            EXPECT_EQ(countOf(reported.command, " -- "), c.calls - 1) << reported.command;
        else
            EXPECT_GE(countOf(reported.command, " -- "), 1u) << reported.command;
        const clitest::Pasted shown = clitest::pasted(reported.command, c.faults);
        EXPECT_EQ(shown.code, 1) << shown.out;
        EXPECT_TRUE(contains(shown.out, c.shown)) << shown.out;
        // The last call alone is right: the earlier ones are what it needs.
        const std::string last = reported.command.substr(reported.command.rfind(" -- ") + 4);
        const clitest::Pasted alone = clitest::pasted(printedProgram() + " --library " + FAULTY_LIBRARY + " call " + last, c.faults);
        EXPECT_EQ(alone.code, 0) << last << "\n" << alone.out;
    }
}

// A heap the C library finds broken ends the call with an abort, far from
// the write that broke it: replayed once on a heap whose every block ends
// at an unreadable page, the line names the write.
TEST(ThoroughRun, AHeapCorruptionIsNamedByItsWrite)
{
    if (kit::sanitizerSlowdown() > 1)
        GTEST_SKIP() << "a sanitizer's heap stands where the guarding heap would be";
    struct Case {
        const char* faults;
        const char* past; // what the line says the routine did
    };
    const Case cases[] = {
        {"Left=overrun?long:3", "it writes 1 byte past a 24-byte block it allocated"},
        {"Left=overrun:40?long:3", "it writes 1 byte past a 40-byte block it allocated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "Left", "--only", "values", "--seconds", "2", "--no-engine"}), c.faults));
        ASSERT_EQ(result.code, 1) << result.out << result.err;
        const Reported reported = reportOf(result, "Left");
        EXPECT_TRUE(contains(reported.line, "Left('aaaa', 0): The library aborted in routine Left (signal 6); "
                                            "with each heap block against an unreadable page, " + std::string(c.past)))
            << reported.line;
        // Pasted as printed, the line shows the abort as the run met it.
        const clitest::Pasted shown = clitest::pasted(reported.command, c.faults);
        EXPECT_EQ(shown.code, 1) << shown.out;
        EXPECT_TRUE(contains(shown.out, "The library aborted in routine Left (signal 6)")) << shown.out;
    }
}

TEST(ThoroughRun, PassesOnTheBundledLibrary)
{
    // The limit is not what this checks: one that holds on a busy machine and under a sanitizer.
    const Result result = runCheck(clitest::Run({"thorough", "--seconds", "10", "--timeout", kit::workCallLimit()}, {}, false, 180));
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_FALSE(lines.empty());
    // A speed warning (a busy machine, a sanitizer's build) does not fail the run.
    EXPECT_TRUE(lines.back().starts_with("63 routines: 63 ok, 0 faulty")) << lines.back();
    EXPECT_TRUE(lines.front().starts_with("Thorough run of /")) << lines.front();
    EXPECT_TRUE(contains(lines.front(), ", seed 20261222")) << lines.front();
    EXPECT_TRUE(std::regex_search(result.out, std::regex("\nLeft: [0-9,]+ cases, ok\n"))) << result.out;
    // The probes of the server's frames find nothing in it: its texts are
    // read to their NUL alone, its results written whole.
    EXPECT_FALSE(contains(result.out, "reads past the end of its value")) << result.out;
    EXPECT_FALSE(contains(result.out, "unwritten")) << result.out;
}

TEST(ThoroughRun, OneRoutinesCrashHangOrExitLeavesTheOthersReported)
{
    // Three of the faults end or block the process that makes the call, and the fourth takes away
    // its output. rTrim and Month come after them on the command line and must still be reported.
    const std::string faults = "Left=segv;Mid=hang;Right=exit:4;lTrim=closestdout";
    const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "Left", "Mid", "Right", "lTrim", "rTrim", "Month", "--only",
                                                     "values", "--seconds", "3"}), faults));
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    EXPECT_TRUE(contains(reportOf(result, "Left").line, "Access violation in routine Left")) << result.out;
    // No --timeout was given, so the 2 s are the program's own limit.
    EXPECT_TRUE(contains(reportOf(result, "Mid").line, "Routine Mid did not return within 2 s; input: Mid(")) << result.out;
    EXPECT_TRUE(contains(reportOf(result, "Right").line, "ended the process in routine Right (exit code 4)")) << result.out;
    EXPECT_TRUE(contains(reportOf(result, "lTrim").line, "lTrim closed standard output")) << result.out;
    EXPECT_TRUE(reportOf(result, "rTrim").line.ends_with(" cases, ok")) << result.out;
    EXPECT_TRUE(reportOf(result, "Month").line.ends_with(" cases, ok")) << result.out;
    // The four planted faults and the two untouched routines add up to 6, so no routine was lost
    // on the way.
    EXPECT_TRUE(contains(result.out, "6 routines: 2 ok, 4 faulty")) << result.out;
}

// Routines checked side by side still report in the table's order, each
// with its own finding.
TEST(ThoroughRun, RoutinesAtOnceReportInTableOrder)
{
    const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "rTrim", "Right", "Mid", "lTrim", "Left", "Month", "--only",
                                                     "values", "--seconds", "2", "--jobs", "6"}), "Mid=segv;Right=wrong"));
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    std::vector<std::string> order;
    for (const std::string& line : linesOf(result.out))
        if (const auto colon = line.find(": "); colon != std::string::npos && contains(line, " case"))
            if (!line.starts_with(" ") && !contains(line, " routines: "))
                order.push_back(line.substr(0, colon));
    EXPECT_EQ(order, (std::vector<std::string>{"Month", "Left", "lTrim", "Mid", "Right", "rTrim"})) << result.out;
    EXPECT_TRUE(contains(reportOf(result, "Mid").line, "Access violation in routine Mid")) << result.out;
    EXPECT_TRUE(contains(reportOf(result, "Right").line, "; the reference gives ")) << result.out;
    EXPECT_TRUE(contains(result.out, "6 routines: 4 ok, 2 faulty")) << result.out;
}

// The first fault ends the run: the routine that hangs beside it is stopped
// long before its call limit (the run is killed well before it), and the
// fault comes with its command.
TEST(ThoroughRun, FailFastStopsTheOthersAtTheFirstFault)
{
    const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "Left", "Mid", "Right", "--only", "values", "--timeout", "90",
                                                     "--jobs", "3", "--fail-fast"}), "Left=wrong;Mid=hang", false, 60));
    ASSERT_FALSE(result.timedOut) << result.out;
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    const Reported left = reportOf(result, "Left");
    EXPECT_TRUE(contains(left.line, "; the reference gives ")) << result.out;
    // The run's call limit goes with the command: it decides what the call shows.
    EXPECT_TRUE(left.command.starts_with(printedProgram() + " --library " + FAULTY_LIBRARY + " call --timeout 90 Left"))
        << result.out;
    EXPECT_FALSE(contains(result.out, "Mid: ")) << result.out;
    EXPECT_TRUE(contains(result.out, "stopped at the first fault")) << result.out;
}

// Every routine's edges are looked at before any routine's whole time, so a
// fault in the last routine of the table is found as soon as one in the first.
TEST(ThoroughRun, FailFastFindsAFaultInTheLastRoutine)
{
    const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "--fail-fast", "--jobs", "2", "--timeout", kit::workCallLimit()}),
                                                "CloseDebuggerOutput=wrong"));
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    EXPECT_TRUE(contains(reportOf(result, "CloseDebuggerOutput").line, "; the reference gives ")) << result.out;
    EXPECT_TRUE(contains(result.out, "stopped at the first fault")) << result.out;
}

// A text routine whose time grows with the square of its texts' length
// fails the run, named with the lengths; the one beside it does not. Under
// a sanitizer there is no speed verdict.
TEST(ThoroughRun, ATimeThatGrowsFasterThanTheReferencesIsAFault)
{
    const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "lTrim", "rTrim", "--only", "speed"}), "lTrim=quadratic"));
    if (kit::sanitizerSlowdown() != 1) {
        EXPECT_EQ(result.code, 0) << result.out << result.err;
        return;
    }
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    const std::string line = reportOf(result, "lTrim").line;
    EXPECT_TRUE(std::regex_search(line, std::regex("lTrim: [0-9]+x the length \\(1,024 to [0-9,]+ characters\\) costs [0-9,]+x the time; "
                                                   "the reference [0-9,]+x$"))) << result.out;
    EXPECT_TRUE(reportOf(result, "rTrim").line.ends_with(" cases, ok")) << result.out;
}

TEST(ThoroughRun, FindsTheSameForTheSameSeed)
{
    const std::string faults = "Modulo=wrong?int:-37;AddMonth=wrong?monthend;Left=segv?int:6";
    // Runs the whole program anew and joins, for the three routines, the finding and the printed
    // command into one text to compare.
    const auto findings = [&](const char* seed) {
        const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "Modulo", "AddMonth", "Left", "--only", "values",
                                                         "--seconds", "3", "--seed", seed}), faults));
        std::string found;
        for (const char* routine : {"Modulo", "AddMonth", "Left"}) {
            // The line is cut after the count: "Left: 1,234 cases, ok" leaves "cases, ok". When
            // the words are missing, npos + 1 wraps to 0 and the whole line is kept.
            const Reported reported = reportOf(result, routine);
            // The case count depends on the machine's speed; the finding does not.
            found += reported.line.substr(reported.line.find(" cases, ") + 1) + "\n" + reported.command + "\n";
        }
        return found;
    };
    const std::string first = findings("42");
    // Two runs that found nothing would be equal too, so a real finding is asked for first.
    EXPECT_TRUE(contains(first, "Modulo(")) << first;
    EXPECT_EQ(findings("42"), first);
}

TEST(ThoroughRun, WritesOneTestCasePerRoutine)
{
    const clitest::TempDir dir;
    const std::string report = dir.path("thorough.xml");
    // The plan touches Right alone, so Left and Month must appear as passed cases.
    const Result result = runCheck(clitest::Run(with(Faulty, {"thorough", "Left", "Right", "Month", "--only", "values", "--seconds", "1",
                                                     "--junit", report}), "Right=wrong"));
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    std::ifstream in(report);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The space in the pattern keeps an enclosing element such as "<testcases" or "<testsuite" out
    // of the count.
    EXPECT_EQ(countOf(xml, "<testcase "), 3u) << xml;
    EXPECT_TRUE(contains(xml, "name=\"Right\"")) << xml;
    EXPECT_TRUE(contains(xml, "the reference gives")) << xml;
    // The report carries the command that shows the fault again, not only the message.
    EXPECT_TRUE(contains(xml, "call Right")) << xml;
    EXPECT_EQ(countOf(xml, "<failure"), 1u) << xml;
}

TEST(ThoroughRun, ShowsLiveCountersOnATerminalOnly)
{
    const std::vector<std::string> args = {"thorough", "Left", "Right", "Month", "--only", "values", "--seconds", "1"};
    // The third argument makes the program see a terminal. The same arguments are used for all
    // three runs, so only the terminal and --quiet differ.
    const Result terminal = runCheck(clitest::Run(args, {}, true));
    EXPECT_EQ(terminal.code, 0) << terminal.out;
    // The carriage return takes the cursor back to the start of the line, so each count overwrites
    // the one before.
    EXPECT_TRUE(contains(terminal.out, "\rthorough: 1 of 3 done, ")) << terminal.out;
    EXPECT_TRUE(contains(terminal.out, "3 routines: 3 ok, 0 faulty")) << terminal.out;
    const Result quiet = runCheck(clitest::Run(with(args, {"--quiet"}), {}, true));
    EXPECT_FALSE(contains(quiet.out, "\rthorough: ")) << quiet.out;
    const Result piped = runCheck(clitest::Run(args));
    // Both streams are searched, so the counters cannot have moved to standard error instead.
    EXPECT_FALSE(contains(piped.out + piped.err, "\rthorough: ")) << piped.out;
}

TEST(ThoroughRun, RefusesWhatItCannotRun)
{
    // Each row needs at least two arguments, as the failure message prints the second. For the
    // missing library only the path is asked for, not the words around it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"thorough", "Nope"}, "'Nope' is not a routine of the library"},
        {{"thorough", "--seed", "x"}, "--seed must be a whole number"},
        {{"thorough", "--only", "nothing"}, "'nothing' is not a part of the thorough run"},
        {{"thorough", "--timeout", "0"}, "--timeout must be a number of seconds greater than 0"},
        {{"thorough", "--reference", "/no/such/library.so"}, "/no/such/library.so"},
    };
    for (const auto& [args, message] : cases) {
        const Result result = runCheck(clitest::Run(args));
        // Code 2 marks a request that cannot be carried out, as against 1 for a library found
        // faulty.
        EXPECT_EQ(result.code, 2) << args[1] << ": " << result.out << result.err;
        EXPECT_TRUE(contains(result.err, message)) << result.err;
    }
}

TEST(CallCommand, PrintsBothAnswers)
{
    const Result result = runCheck(clitest::Run({"call", "AddMonth", "1/31/1998", "1"}));
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "library:   AddMonth(1/31/1998, 1) gave 2/28/1998\n"
                          "reference: AddMonth(1/31/1998, 1) gave 2/28/1998\n");
    const Result text = runCheck(clitest::Run({"call", "Mid", "Hello world", "-1", "3"}));
    EXPECT_TRUE(contains(text.out, "library:   Mid('Hello world', -1, 3) gave 'Hel'\n")) << text.out;
    // Calls in order, each routine's on one frame; a text "--" is an argument where the routine takes one.
    const Result calls = runCheck(clitest::Run({"call", "Left", "--", "1", "--", "Year", "2/29/2000", "--", "Left", "ab", "1"}));
    EXPECT_EQ(calls.code, 0) << calls.out << calls.err;
    EXPECT_EQ(calls.out, "library:   Left('--', 1) gave '-'\n"
                         "reference: Left('--', 1) gave '-'\n"
                         "library:   Year(2/29/2000) gave 2000\n"
                         "reference: Year(2/29/2000) gave 2000\n"
                         "library:   Left('ab', 1) gave 'a'\n"
                         "reference: Left('ab', 1) gave 'a'\n");
}

// `call` places its arguments as the runs do, in buffers of the declared
// size, and probes as they do: a text placed tightly too.
TEST(CallCommand, MakesTheRunsFramesAndProbes)
{
    struct Case {
        const char* faults;
        std::vector<std::string> words;
        int code;
        const char* shown; // in the library's line
    };
    const Case cases[] = {
        {"lTrim=zeroafter", {"lTrim", "ab"}, 1,
         "library:   lTrim('ab'): reads past the end of its value into the zeroed rest of its buffer; Firebird 3 tolerates it"},
        {"lTrim=pastvalue", {"lTrim", std::string(1024, 'a')}, 1, "Access violation in routine lTrim"},
        {"lTrim=pastvalue", {"lTrim", std::string(1023, 'a')}, 1, "reads past the end of its value"},
        {"lTrim=pastdeclared", {"lTrim", "ab"}, 1, "library:   lTrim('ab'): Access violation in routine lTrim"},
        {"lTrim=overlong:40000", {"lTrim", ""}, 1,
         "library:   lTrim(''): returned a text of 40,000 characters for its CSTRING(32767) result: the server refuses it: "
         "string right truncation, expected length 32767, actual 40000"},
        {"", {"lTrim", std::string(1024, ' ')}, 0, "library:   lTrim('"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.faults) + " " + c.words.front());
        const Result result = runCheck(clitest::Run(with(Faulty, with({"call"}, c.words)), c.faults));
        EXPECT_EQ(result.code, c.code) << result.out << result.err;
        EXPECT_TRUE(contains(result.out, c.shown)) << result.out;
    }
}

TEST(CallCommand, RefusesBadArgumentsWithOneClearLine)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"call"}, "'call' needs the name of a routine"},
        {{"call", "Nope"}, "'Nope' is not a routine of the library"},
        {{"call", "Left", "abc"}, "Left takes 2 arguments (a text, a whole number), not 1"},
        {{"call", "Left", "abc", "x"}, "argument 2 of Left: 'x' is not a whole number"},
        {{"call", "AddMonth", "2/29/1999", "1"}, "argument 1 of AddMonth: '2/29/1999' is not a date"},
        {{"call", "DollarVal", "1,5"}, "argument 1 of DollarVal: '1,5' is not a number"},
        {{"call", "Left", "abc", "1", "--"}, "'--' after Left's arguments needs the next call's routine after it"},
        {{"call", "Left", "abc", "1", "--", "Year"}, "Year takes 1 argument (a date), not 0"},
        {{"call", "Left", "abc", "--", "Year", "1/1/2000"}, "Left takes 2 arguments (a text, a whole number), not 1"},
        {{"call", "Year", "1/1/2000", "--", "Nope", "1"}, "'Nope' is not a routine of the library"},
        {{"call", "AddMonth", "1/1/10000", "1"}, "argument 1 of AddMonth: '1/1/10000' is not a date"},
        {{"call", "lTrim", std::string(1025, 'x')},
         "argument 1 of lTrim: a text of 1,025 characters, longer than its declared CSTRING(1024): the server passes no more"},
    };
    for (const auto& [args, message] : cases) {
        const Result result = runCheck(clitest::Run(args));
        EXPECT_EQ(result.code, 2) << result.out << result.err;
        EXPECT_TRUE(contains(result.err, message)) << result.err;
        EXPECT_EQ(linesOf(result.err).size(), args.size() == 1 ? 2u : 1u) << result.err;
    }
}

} // namespace

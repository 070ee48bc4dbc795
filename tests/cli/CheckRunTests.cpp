// tarnwell-check end to end: the built program on the real library and on
// the fault-injecting one (--library, TARNWELL_FAULTS).
#include "tests/cli/RunCheck.h"
#include "tests/cli/XmlCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

using clitest::linesOf;
using clitest::Result;
using clitest::Run;
using clitest::runCheck;
using clitest::TempDir;

// Puts the option and its value in front of the command: {"all"} becomes {"--library",
// FAULTY_LIBRARY, "all"}. The arguments come in by value, so a table row passed here keeps its own
// list unchanged.
std::vector<std::string> withFaulty(std::vector<std::string> args)
{
    args.insert(args.begin(), {"--library", FAULTY_LIBRARY});
    return args;
}

// Text without lines gives an empty string, because back() on an empty vector is undefined; a
// comparison with an expected message then simply fails.
std::string lastLine(const std::string& text)
{
    const std::vector<std::string> lines = linesOf(text);
    return lines.empty() ? std::string() : lines.back();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The file of the shared library holding `address`.
std::string fileOf(void* address)
{
    Dl_info info{};
    // dladdr returns 0 when no loaded object holds the address, and the file name can be null even
    // on success. Both end as an empty string, since building a std::string from null is
    // undefined.
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

TEST(CheckList, ShowsTheCatalogueByIndex)
{
    const Result result = runCheck({{"list"}});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    // An ASSERT, since the lines below index up to 66: the catalogue counts from 0, so its 67
    // entries end at index 66.
    ASSERT_EQ(lines.size(), 67u);
    EXPECT_EQ(lines[0], "0 AddMonth");
    EXPECT_EQ(lines[8], "8 CDOWLong");
    EXPECT_EQ(lines[66], "66 GenerateSndxIndex");
}

TEST(CheckHelp, ShowsUsageAndExitsZero)
{
    const Result result = runCheck({{"--help"}});
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(contains(result.out, "usage: tarnwell-check")) << result.out;
    EXPECT_TRUE(contains(result.out, "stress")) << result.out;

    // After a command, only that command's part.
    const Result udf = runCheck({{"udf", "--help"}});
    EXPECT_EQ(udf.code, 0);
    EXPECT_TRUE(udf.out.starts_with("usage: tarnwell-check [--library FILE] [--no-sandbox] udf DECLARATIONS.sql")) << udf.out;
    EXPECT_TRUE(contains(udf.out, "--no-engine")) << udf.out;
    EXPECT_FALSE(contains(udf.out, "--keep-going")) << udf.out;
    EXPECT_FALSE(contains(udf.out, "exit codes")) << udf.out;
}

struct Outcome {
    std::vector<std::string> args;
    std::string faults; // empty: the real library
    int code;
    std::string lastLine;
    std::string detail = {}; // the indented line after it, for a failing entry
};

TEST(CheckOutcome, LastLineAndExitCodeOfEachCommand)
{
    const Outcome cases[] = {
        {{"all"}, "", 0, "All tests pass!"},
        {{"weeks"}, "", 0, "Success!"},
        {{"all", "--keep-going"}, "", 0, "67 passed, 0 failed"},
        {{"all"}, "-", 0, "All tests pass!"}, // the faulty library with no faults forwards everything
        {{"all"}, "CDOWLong=wrong", 1, "Error executing function #8, CDOWLong.",
         "CDOWLong(1/1/1998) gave 'Thursday?'; the check wants 'Thursday'"},
        {{"all"}, "GenerateSndxIndex=wrong", 1, "Error executing function #66, GenerateSndxIndex.",
         "GenerateSndxIndex('Smith') gave 'S5300?'; the check wants 'S5300'"},
        {{"all"}, "DayOfMonth=wrong", 1, "Error executing function #12, DayOfMonth.",
         "DayOfMonth(1/1/1998) gave 2; the check wants 1"},
        // Right answers, but an argument written over or a descriptor closed.
        {{"all"}, "CDOWLong=scribbleafter", 1, "Error executing function #8, CDOWLong.",
         "CDOWLong(1/1/1998) changed its argument 1 to 1/2/1998"},
        {{"all"}, "AddMonth=scribbleafter", 1, "Error executing function #0, AddMonth.",
         "AddMonth(1/1/1998, 1) changed its argument 1 to 1/2/1998"},
        {{"all"}, "CDOWLong=closestdout", 1, "Error executing function #8, CDOWLong.",
         "CDOWLong(1/1/1998) closed standard output"},
        // The descriptors are looked at once a run: a close before a wrong
        // answer still comes first, and a close in the last entry is found.
        {{"all"}, "CDOWLong=closestdout;Mid=wrong", 1, "Error executing function #8, CDOWLong.",
         "CDOWLong(1/1/1998) closed standard output"},
        {{"all"}, "GenerateSndxIndex=closestdout", 1, "Error executing function #66, GenerateSndxIndex.",
         "GenerateSndxIndex('Smith') closed standard output"},
        {{"all"}, "SetDebuggerOutput=1", 1, "SetDebuggerOutput(\"STDOUT\") failed."},
        {{"all"}, "CloseDebuggerOutput=1", 1, "CloseDebuggerOutput failed."},
        {{"all"}, "CDOWLong=wrong;CloseDebuggerOutput=1", 1, "CloseDebuggerOutput failed."},
        {{"all"}, "CloseDebuggerOutput=1@2", 1, "CloseDebuggerOutput(\"<file>\") failed."},
        {{"all"}, "Mid=segv", 1, "Access violation in routine Mid."},
        {{"weeks"}, "WeekOfYear=wrong", 1, "Bad WeekOfYear: 1/1/1000."},
        {{"weeks"}, "YearOfYear=wrong@1000", 1, "Bad WeekOfYear: 9/27/1002."},
    };
    for (const Outcome& c : cases) {
        const bool faulty = !c.faults.empty();
        const Result result = runCheck({faulty ? withFaulty(c.args) : c.args, c.faults == "-" ? "" : c.faults});
        SCOPED_TRACE(c.args[0] + " with " + c.faults);
        EXPECT_EQ(result.code, c.code) << result.out << result.err;
        const std::vector<std::string> lines = linesOf(result.out);
        if (c.detail.empty()) {
            EXPECT_EQ(lastLine(result.out), c.lastLine) << result.out;
        } else {
            ASSERT_GE(lines.size(), 2u) << result.out;
            EXPECT_EQ(lines[lines.size() - 2], c.lastLine) << result.out;
            EXPECT_EQ(lines.back(), "  " + c.detail) << result.out;
        }
        EXPECT_EQ(result.err, "");
    }
}

TEST(CheckKeepGoing, ListsEveryFailingEntryThenTheSummary)
{
    const Result result = runCheck({withFaulty({"all", "--keep-going"}), "CDOWLong=wrong;Mid=segv;GenerateSndxIndex=null"});
    EXPECT_EQ(result.code, 1);
    std::vector<std::string> lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 6u) << result.out;
    lines.erase(lines.begin(), lines.end() - 6);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Error executing function #8, CDOWLong",
                         "  CDOWLong(1/1/1998) gave 'Thursday?'; the check wants 'Thursday'",
                         "Error executing function #35, Mid: Access violation in routine Mid",
                         "Error executing function #66, GenerateSndxIndex",
                         "  GenerateSndxIndex('Smith') gave ''; the check wants 'S5300'",
                         "64 passed, 3 failed",
                     }));
}

TEST(CheckKeepGoing, EveryEntryRunsEvenWhenTheFirstFails)
{
    const Result result = runCheck({withFaulty({"all", "--keep-going"}), "*=wrong"});
    EXPECT_EQ(result.code, 1);
    // The first and the last entry are both listed, and the summary counts
    // every entry, each listed failure once.
    std::vector<std::string> failures;
    // The vector returned by linesOf is a temporary, but the range-based loop keeps it alive until
    // the loop ends.
    for (const std::string& line : linesOf(result.out))
        if (line.starts_with("Error executing function #"))
            failures.push_back(line);
    // front() and back() need a filled vector, and two lines make the first and the last entry
    // separate failures.
    ASSERT_GE(failures.size(), 2u) << result.out;
    EXPECT_EQ(failures.front(), "Error executing function #0, AddMonth");
    EXPECT_EQ(failures.back(), "Error executing function #66, GenerateSndxIndex");
    // The number of failures is taken from the listing instead of being fixed at 67, so an entry
    // that passes in spite of the fault is allowed. With 60 lines listed, the summary has to read
    // "7 passed, 60 failed".
    EXPECT_EQ(lastLine(result.out),
              std::to_string(67 - failures.size()) + " passed, " + std::to_string(failures.size()) + " failed");
}

TEST(CheckReport, JUnitOfTheTwoPassProcedureHasOneCasePerStepThatRan)
{
    const TempDir dir;
    const std::string file = dir.path("all.xml");

    Result result = runCheck({{"all", "--junit", file}});
    ASSERT_EQ(result.code, 0) << result.err;
    clitest::ParsedReport report = clitest::parseReport(file);
    ASSERT_TRUE(report.wellFormed) << report.error;
    // Each parsed case reads name|pass, or name|'message' when it failed. A clean run gives eight
    // cases in the order of the procedure: open, pass and close for standard output, then the
    // temporary file's name, open, pass, close and deletion.
    EXPECT_EQ(report.cases, (std::vector<std::string>{
                                "SetDebuggerOutput(\"STDOUT\")|pass", "first pass|pass", "CloseDebuggerOutput|pass",
                                "MakeTempFileName|pass", "SetDebuggerOutput(\"<file>\")|pass", "second pass|pass",
                                "CloseDebuggerOutput(\"<file>\")|pass", "delete temporary file|pass"}));

    // Writes to the same path again, so the three cases expected below also show that the eight of
    // the earlier report were replaced. The close is still among them: the output opened by the
    // first step is closed although the pass failed.
    result = runCheck({withFaulty({"all", "--junit", file}), "CDOWLong=wrong"});
    EXPECT_EQ(result.code, 1);
    report = clitest::parseReport(file);
    ASSERT_TRUE(report.wellFormed) << report.error;
    // The steps after the failing pass did not run.
    EXPECT_EQ(report.cases, (std::vector<std::string>{"SetDebuggerOutput(\"STDOUT\")|pass",
                                                      "first pass|'Error executing function #8, CDOWLong.'",
                                                      "CloseDebuggerOutput|pass"}));
    // Written by rename: nothing else is left in the directory.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"all.xml"});
}

TEST(CheckReport, JUnitOfKeepGoingHasOneCasePerEntry)
{
    const TempDir dir;
    const std::string file = dir.path("entries.xml");
    const Result result = runCheck({withFaulty({"all", "--keep-going", "--junit", file}), "Mid=segv"});
    EXPECT_EQ(result.code, 1);
    const clitest::ParsedReport report = clitest::parseReport(file);
    ASSERT_TRUE(report.wellFormed) << report.error;
    // Guards the fixed indexes below. Case n belongs to catalogue entry n, so Mid, entry 35, is
    // found at index 35.
    ASSERT_EQ(report.cases.size(), 67u);
    EXPECT_EQ(report.cases[0], "#0, AddMonth|pass");
    EXPECT_EQ(report.cases[35], "#35, Mid|'Error executing function #35, Mid: Access violation in routine Mid'");
}

TEST(CheckReport, JUnitOfTheWeekSweepAndOfTheStressRun)
{
    const TempDir dir;
    Result result = runCheck({withFaulty({"weeks", "--junit", dir.path("weeks.xml")}), "WeekOfYear=wrong"});
    EXPECT_EQ(result.code, 1);
    clitest::ParsedReport report = clitest::parseReport(dir.path("weeks.xml"));
    ASSERT_TRUE(report.wellFormed) << report.error;
    // The whole sweep is a single case, and its failure text is the same line that the command
    // prints, full stop included.
    EXPECT_EQ(report.cases, std::vector<std::string>{"TestWeekRoutines|'Bad WeekOfYear: 1/1/1000.'"});

    result = runCheck({{"stress", "--threads", "3", "--seconds", "0.3", "--junit", dir.path("stress.xml")}});
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    report = clitest::parseReport(dir.path("stress.xml"));
    ASSERT_TRUE(report.wellFormed) << report.error;
    // A stress run has one case per worker, numbered from 0, so three threads end at worker 2.
    EXPECT_EQ(report.cases, (std::vector<std::string>{"worker 0|pass", "worker 1|pass", "worker 2|pass"}));
}

TEST(CheckReport, UnwritableReportFailsBeforeTheRun)
{
    const Result result = runCheck({{"all", "--junit", "/nonexistent-dir/report.xml"}});
    EXPECT_EQ(result.code, 2);
    // Compares all of standard error: an unusable report path gives one line and no usage line,
    // unlike the bad command lines below, though both exit with 2.
    EXPECT_EQ(result.err,
              "tarnwell-check: Cannot write the JUnit report \"/nonexistent-dir/report.xml\": No such file or directory\n");
    EXPECT_FALSE(contains(result.out, "All tests pass!")) << result.out;
}

// `message` leaves out the "tarnwell-check: " prefix, which the loop adds before comparing.
struct Usage {
    std::vector<std::string> args;
    std::string message;
};

TEST(CheckUsage, BadCommandLinesExitTwoWithTheReasonAndTheUsageLine)
{
    const Usage cases[] = {
        {{}, "no command given"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"--verbose", "all"}, "unknown option '--verbose'"},
        {{"all", "--threads", "3"}, "unknown option '--threads' for 'all'"},
        {{"list", "--junit", "x.xml"}, "unknown option '--junit' for 'list'"},
        {{"all", "extra"}, "unexpected argument 'extra' after 'all'"},
        {{"--library"}, "option '--library' needs a value"},
        {{"stress", "--threads"}, "option '--threads' needs a value"},
        {{"stress", "--threads", "0"}, "--threads must be a whole number from 1 to 1000, not '0'"},
        {{"stress", "--threads", "1001"}, "--threads must be a whole number from 1 to 1000, not '1001'"},
        {{"stress", "--threads", "4x"}, "--threads must be a whole number from 1 to 1000, not '4x'"},
        {{"stress", "--seconds", "0"}, "--seconds must be a number of seconds greater than 0, not '0'"},
        {{"stress", "--seconds", "-1"}, "--seconds must be a number of seconds greater than 0, not '-1'"},
        {{"stress", "--seconds", "nan"}, "--seconds must be a number of seconds greater than 0, not 'nan'"},
        {{"stress", "--grace=0"}, "--grace must be a number of seconds greater than 0, not '0'"},
        {{"stress", "--quiet=yes"}, "option '--quiet' takes no value"},
        {{"sql", "--threads", "-1"}, "--threads must be a whole number from 0 to 1000, not '-1'"},
        {{"thorough", "--jobs", "0"}, "--jobs must be a whole number from 1 to 1000, not '0'"},
        {{"thorough", "--jobs", "2.5"}, "--jobs must be a whole number from 1 to 1000, not '2.5'"},
        {{"thorough", "--fail-fast=1"}, "option '--fail-fast' takes no value"},
        {{"stress", "--jobs", "2"}, "unknown option '--jobs' for 'stress'"},
    };
    for (const Usage& c : cases) {
        const Result result = runCheck({c.args});
        EXPECT_EQ(result.code, 2) << c.message;
        const std::vector<std::string> lines = linesOf(result.err);
        ASSERT_EQ(lines.size(), 2u) << result.err;
        EXPECT_EQ(lines[0], "tarnwell-check: " + c.message);
        EXPECT_TRUE(lines[1].starts_with("usage: tarnwell-check")) << lines[1];
        EXPECT_EQ(result.out, "");
    }
}

TEST(CheckBinding, MissingLibraryOrRoutineIsOneLineNamingItAndExitsTwo)
{
    Result result = runCheck({{"--library", "/nonexistent/libnone.so", "all"}});
    EXPECT_EQ(result.code, 2);
    // One line means that the usage text is not shown: the command line itself was well formed.
    ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_TRUE(contains(result.err, "/nonexistent/libnone.so")) << result.err;

    // A real library without the routines.
    const std::string libm = fileOf(reinterpret_cast<void*>(&cos));
    // Even `list`, which calls no test, needs the routines bound first. AddMonth is entry 0 of the
    // catalogue, so it is the one named as missing.
    result = runCheck({{"--library", libm, "list"}});
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, "tarnwell-check: routine \"AddMonth\" not found in \"" + libm + "\"\n");
}

TEST(CheckSql, HandsTheBoundLibraryToTheEngineBackedRun)
{
    if (const std::string why = clitest::whyNoEngine(); !why.empty())
        GTEST_SKIP() << why;
    const Result real = runCheck({{"sql"}});
    EXPECT_EQ(real.code, 0) << real.out << real.err;

    // The faulty library, not the default one, reaches the engine.
    const Result faulty = runCheck({withFaulty({"sql"}), "CDOWLong=wrong"});
    // Exit code 1 with the routine's name proves that the engine called the library given by
    // --library; with the real one this run would pass, as the run above did.
    EXPECT_EQ(faulty.code, 1) << faulty.out << faulty.err;
    EXPECT_TRUE(contains(faulty.out, "Error executing function #8, CDOWLong")) << faulty.out;
}

// "worker 3: 1234 runs" lines and the total line of a stress run.
std::vector<uint64_t> workerCounts(const std::string& out)
{
    // Static, so the pattern is compiled once. The optional \r accepts lines from a terminal,
    // where a line ends in \r\n.
    static const std::regex workerLine(R"(^worker (\d+): (\d+) runs\r?$)");
    std::vector<uint64_t> counts;
    for (const std::string& line : linesOf(out)) {
        std::smatch match;
        if (std::regex_match(line, match, workerLine)) {
            // Worker lines must come in order without gaps: "worker 2" is right only when two
            // counts are already collected. A mismatch is recorded as a failure of the calling
            // test, and the count is still added.
            EXPECT_EQ(std::stoul(match[1]), counts.size());
            counts.push_back(std::stoull(match[2]));
        }
    }
    return counts;
}

TEST(CheckStress, CountsEveryWorkersRunsAndEndsWhenTheTimeIsUp)
{
    const Result result = runCheck({{"stress", "--threads", "4", "--seconds", "2"}});
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    const std::vector<uint64_t> counts = workerCounts(result.out);
    ASSERT_EQ(counts.size(), 4u) << result.out;
    uint64_t total = 0;
    for (uint64_t count : counts) {
        EXPECT_GT(count, 0u);
        total += count;
    }
    // The total has to equal the sum of the worker lines: counts of 10, 11, 9 and 12 demand
    // "total: 42 runs". Time and rate are checked for their form alone, with one decimal, since
    // they vary from run to run.
    EXPECT_TRUE(std::regex_search(result.out, std::regex("\ntotal: " + std::to_string(total)
                                                         + R"( runs in \d+\.\d s, \d+\.\d runs per second\n$)")))
        << result.out;
    // Not a terminal: no live line.
    EXPECT_FALSE(contains(result.out, "\r")) << result.out;
}

// The live line's counts, one list per update.
std::vector<std::vector<uint64_t>> liveUpdates(const std::string& out)
{
    // Each redraw starts with a carriage return, which tells it from ordinary lines. The outer
    // group takes the whole list of numbers, because a repeated group by itself would keep just
    // its last repetition. "\rruns: 5 7 6" gives " 5 7 6".
    static const std::regex update(R"(\rruns:((?: \d+)+))");
    std::vector<std::vector<uint64_t>> updates;
    // A default-constructed iterator marks the end. The iterator refers to `out` without copying
    // it, so the text must outlive the loop.
    for (auto it = std::sregex_iterator(out.begin(), out.end(), update); it != std::sregex_iterator(); ++it) {
        std::vector<uint64_t> counts;
        std::istringstream in((*it)[1].str());
        // Reading skips the blanks between the numbers and fails at the end of the text, which
        // ends the loop.
        for (uint64_t count; in >> count;)
            counts.push_back(count);
        updates.push_back(counts);
    }
    return updates;
}

TEST(CheckStress, OnATerminalShowsRisingCountersOnOneLine)
{
    const Result result = runCheck({{"stress", "--threads", "3", "--seconds", "3.5"}, "", true});
    ASSERT_EQ(result.code, 0) << result.out;
    const std::vector<std::vector<uint64_t>> updates = liveUpdates(result.out);
    // Comparing neighbours needs two updates; with fewer the loop below would check nothing and
    // the test would pass.
    ASSERT_GE(updates.size(), 2u) << result.out;
    // Starts at 1 to compare each update with the one before it. The counts must rise strictly, so
    // a worker that finishes no run between two updates fails the test.
    for (std::size_t i = 1; i < updates.size(); ++i) {
        ASSERT_EQ(updates[i].size(), 3u);
        for (std::size_t worker = 0; worker < 3; ++worker)
            EXPECT_GT(updates[i][worker], updates[i - 1][worker]) << "update " << i << ", worker " << worker;
    }
    // The final worker lines still follow the live line on a terminal.
    EXPECT_EQ(workerCounts(result.out).size(), 3u) << result.out;

    const Result quiet = runCheck({{"stress", "--threads", "2", "--seconds", "1.5", "--quiet"}, "", true});
    ASSERT_EQ(quiet.code, 0) << quiet.out;
    EXPECT_TRUE(liveUpdates(quiet.out).empty()) << quiet.out;
}

// `stress > log` on a terminal: the log keeps the debug lines and the final
// lines, and the counters show live on standard error.
TEST(CheckStress, WithTheOutputInAFileTheCountersShowOnStandardError)
{
    // The last argument sends standard output to a file while the terminal stays for standard
    // error, so the two streams can be checked apart.
    const Result result = runCheck({{"stress", "--threads", "2", "--seconds", "2.5"}, "", true, 120, true});
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_GE(liveUpdates(result.err).size(), 2u) << result.err;
    EXPECT_TRUE(liveUpdates(result.out).empty());
    EXPECT_EQ(workerCounts(result.out).size(), 2u) << result.out;
}

TEST(CheckStress, WorkerFailureShowsTheApplicationErrorAndStopsTheRun)
{
    // Some runs pass first, so that the others are busy when one fails.
    const Result result = runCheck({withFaulty({"stress", "--threads", "4", "--seconds", "60"}), "CDOWLong=wrong@40"});
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Exception Failure in module tarnwell-check at TestAllFunctions.\n"
                                     "Error executing function #8, CDOWLong.\n"))
        << result.out;
    // All four workers report their count, the one that failed included.
    EXPECT_EQ(workerCounts(result.out).size(), 4u) << result.out;
    // Ends at the failure, not when the time is up.
    EXPECT_LT(result.seconds, 30) << result.out;
}

// A routine that closes standard output after some runs: the run that saw
// it closed names the entry and its call.
TEST(CheckStress, AClosedStandardDescriptorNamesTheEntry)
{
    const Result result = runCheck({withFaulty({"stress", "--threads", "1", "--seconds", "60"}), "CDOWLong=closestdout@40"});
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Error executing function #8, CDOWLong.\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "CDOWLong(1/1/1998) closed standard output")) << result.out;
    EXPECT_LT(result.seconds, 30) << result.out;
}

TEST(CheckStress, HungWorkerGivesTheBoundedWaitMessage)
{
    const TempDir dir;
    // The run stops after 0.5 s and then waits 1 s for its workers, far below the test's own limit
    // of 60 s, so reaching that limit means the wait was not bounded.
    const Result result = runCheck({withFaulty({"stress", "--threads", "2", "--seconds", "0.5", "--grace", "1",
                                                "--junit", dir.path("hung.xml")}),
                                    "SubStr=hang", false, 60});
    ASSERT_FALSE(result.timedOut) << result.out;
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    const std::vector<std::string> lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 2u);
    // The messages close the output in worker order, after the count lines, and each names the
    // routine that its worker is stuck in.
    EXPECT_EQ(lines[lines.size() - 2], "Worker 0 did not end within 1 s of the stop; it is still inside routine SubStr.");
    EXPECT_EQ(lines[lines.size() - 1], "Worker 1 did not end within 1 s of the stop; it is still inside routine SubStr.");
    const std::vector<uint64_t> counts = workerCounts(result.out);
    // Both workers hang within their first run, so neither completes one, but each still has its
    // line with a count of 0.
    EXPECT_EQ(counts, (std::vector<uint64_t>{0, 0}));

    // The report is written although the workers never came back, with the same messages as on
    // standard output.
    const clitest::ParsedReport report = clitest::parseReport(dir.path("hung.xml"));
    ASSERT_TRUE(report.wellFormed) << report.error;
    EXPECT_EQ(report.cases,
              (std::vector<std::string>{
                  "worker 0|'Worker 0 did not end within 1 s of the stop; it is still inside routine SubStr.'",
                  "worker 1|'Worker 1 did not end within 1 s of the stop; it is still inside routine SubStr.'"}));
}

} // namespace

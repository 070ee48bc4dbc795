// The udf run of the built tarnwell-check, end to end: the thorough run over
// the functions of a declaration script, on Debian's UDF libraries, on the
// bundled library declared by a script made from its routine table, and on
// the fault-injecting one; its findings' commands run again.
#include "declarations/Declarations.h"
#include "support/CommandLine.h"
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using clitest::linesOf;
using clitest::runCheck;

#ifdef RUN_TSAN_OPTIONS
// Read by the runs this program starts, not by itself.
const bool runOptionsSet = setenv("TSAN_OPTIONS", RUN_TSAN_OPTIONS, 1) == 0;
#endif

std::string debian(const char* name) { return (std::filesystem::path(DEBIAN_UDF_DIRECTORY) / name).string(); }

// The line of function or part `name`, or empty.
std::string lineOf(const std::string& out, const std::string& name)
{
    for (const std::string& line : linesOf(out))
        if (line.starts_with(name + ": "))
            return line;
    return {};
}

// The lines under `name`'s line: its command and its warnings.
std::vector<std::string> linesUnder(const std::string& out, const std::string& name)
{
    std::vector<std::string> under;
    bool in = false;
    for (const std::string& line : linesOf(out)) {
        if (in && line.starts_with("  "))
            under.push_back(line.substr(2));
        else
            in = line.starts_with(name + ": ");
    }
    return under;
}

std::string commandUnder(const std::string& out, const std::string& name)
{
    for (const std::string& line : linesUnder(out, name))
        if (line.find(" --library ") != std::string::npos)
            return line;
    return {};
}

// The run's header, one line per declared function and part, their
// commands and warnings, then the summary; nothing of the harness crashed.
void expectRunToTheEnd(const clitest::Result& result, std::size_t functions)
{
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.code == 0 || result.code == 1) << result.code << "\n" << result.out << result.err;
    const auto lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 2u) << result.out;
    EXPECT_TRUE(lines.front().starts_with("udf run of ")) << lines.front();
    const std::regex functionLine(R"([A-Za-z0-9_$"]+: .+)");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (!lines[i].starts_with("  ") && lines[i].find(".sql:") == std::string::npos) {
            EXPECT_TRUE(std::regex_match(lines[i], functionLine)) << lines[i];
        }
    }
    EXPECT_TRUE(lines.back().starts_with(std::to_string(functions) + (functions == 1 ? " function: " : " functions: ")))
        << lines.back();
}

TEST(UdfRun, DebiansIbUdfToTheEnd)
{
    if (!std::filesystem::exists(debian("ib_udf.so")))
        GTEST_SKIP() << "the database server's UDF libraries are not installed";
    const auto result = runCheck(clitest::Run({"udf", debian("ib_udf.sql"), "--commented", "--cases", "200", "--quiet"}, {}, false, 500));
    expectRunToTheEnd(result, 37);
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "ABS"), std::regex("ABS: [0-9,]+ cases, ok"))) << result.out;
    // The one quotient that does not fit: the server's process would end.
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "DIV"),
                                 std::regex(R"(DIV: [0-9,]+ cases, DIV\(-2147483648, -1\): Arithmetic fault in routine DIV(; the server .*)?)")))
        << result.out;
    EXPECT_NE(commandUnder(result.out, "DIV").find(" DIV -2147483648 -1"), std::string::npos) << result.out;
    // A NaN is refused by the server.
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "SQRT"),
                                 std::regex(R"(SQRT: [0-9,]+ cases, SQRT\(-1\): returned NaN: the server refuses it: Invalid floating point value returned by UDF(; the server .*)?)")))
        << result.out;
    // LOWER is a word of the language since: the script's declaration no longer runs.
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "engine"),
                                 std::regex("engine: [0-9,]+ cases, LOWER: the database engine refuses the declaration: .*Token unknown.*")))
        << result.out;
    const auto rand = linesUnder(result.out, "RAND");
    EXPECT_TRUE(std::any_of(rand.begin(), rand.end(), [](const std::string& line) {
        return line.starts_with("warning: gives a new answer on every call: RAND() gave ");
    })) << result.out;
}

TEST(UdfRun, DebiansFbUdfToTheEnd)
{
    if (!std::filesystem::exists(debian("fbudf.so")))
        GTEST_SKIP() << "the database server's UDF libraries are not installed";
    const auto result = runCheck(clitest::Run({"udf", debian("fbudf.sql"), "--cases", "200", "--quiet"}, {}, false, 500));
    expectRunToTheEnd(result, 29);
    EXPECT_EQ(result.code, 1);
    // addDay and its kind return their first argument, changed in place.
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "ADDDAY"), std::regex(R"(ADDDAY: [0-9,]+ cases, ADDDAY\(.*\) changed its argument 1 to .*)")))
        << result.out;
    EXPECT_TRUE(lineOf(result.out, "STRING2BLOB").starts_with("STRING2BLOB: not called: argument 2: a BLOB"));
    // The variant that writes its answer into the result's parameter is sound, with nothing to warn of.
    for (const char* name : {"ADDDAY2", "SNVL"}) {
        EXPECT_TRUE(lineOf(result.out, name).ends_with(" cases, ok")) << result.out;
        EXPECT_EQ(linesUnder(result.out, name), std::vector<std::string>{}) << name;
    }
}

// The bundled library, declared by a script made from its routine table;
// run in a private directory, where the debug output routines may write.
class DeclaredTarnwell : public ::testing::Test {
protected:
    // Every routine, or those named.
    std::string script(const std::vector<std::string>& only = {})
    {
        std::vector<bindings::Signature> table;
        for (const auto& signature : bindings::tarnwellSignatures())
            if (only.empty() || std::find(only.begin(), only.end(), signature.name) != only.end())
                table.push_back(signature);
        const std::string path = dir_.path("tarnwell.sql");
        std::ofstream(path) << declarations::declarationScript(table, "tarnwell");
        return path;
    }

    // A run of `args` on the faulty library with `faults`, in the private directory.
    clitest::Result faulty(std::vector<std::string> args, const std::string& faults = {}, double limit = 200)
    {
        args.insert(args.begin(), {"--library", FAULTY_LIBRARY});
        return run(std::move(args), faults, limit);
    }

    clitest::Result run(std::vector<std::string> args, const std::string& faults = {}, double limit = 200)
    {
        clitest::Run how(std::move(args), faults, false, limit);
        how.environment = {"TMPDIR=" + dir_.path("")};
        how.directory = dir_.path("");
        return runCheck(how);
    }

    // `command` as printed, pasted into a shell in the private directory
    // with the faults of the run: the words after the program's name go to
    // the built program.
    clitest::Pasted again(const std::string& command, const std::string& faults)
    {
        const std::size_t words = command.find(" --library ");
        const std::string here = commandline::shellQuoted(dir_.path(""));
        return clitest::pasted("cd " + here + " && TMPDIR=" + here + " exec " + commandline::shellQuoted(TARNWELL_CHECK)
                                   + command.substr(words),
                               faults);
    }

    clitest::TempDir dir_;
};

// Declared with every routine, by the script made here and by the one the
// package ships (its own lengths, read with --commented), the library passes.
TEST_F(DeclaredTarnwell, EveryRoutineOfTheBundledLibraryPasses)
{
    kit::adoptOrphans();
    const struct {
        std::string script;
        std::vector<std::string> more;
    } scripts[] = {{script(), {}}, {TARNWELL_DECLARATION_SCRIPT, {"--commented"}}};
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.script);
        // The limit is not what this checks: one that holds on a busy machine and under a sanitizer.
        std::vector<std::string> args = {"--library", BUNDLED_LIBRARY, "udf", s.script, "--cases", "100", "--quiet", "--timeout",
                                         kit::workCallLimit()};
        args.insert(args.end(), s.more.begin(), s.more.end());
        const auto result = run(args, {}, 500);
        expectRunToTheEnd(result, 63);
        EXPECT_EQ(result.code, 0) << result.out;
        EXPECT_TRUE(linesOf(result.out).back().starts_with("63 functions: 63 ok, 0 faulty")) << result.out;
        // Nothing to say under a sound function but that an input asked for a
        // result the server does not take as it is (a text longer than declared, say).
        for (const std::string& line : linesOf(result.out)) {
            if (line.starts_with("  ")) {
                EXPECT_TRUE(line.find(": the server refuses it: ") != std::string::npos
                            || line.find(": the server counts a text's length in 16 bits and gives its first ")
                                   != std::string::npos)
                    << line;
            }
        }
        // The debug routines wrote only where they were given to, and no child stayed.
        for (const std::string& name : dir_.names())
            EXPECT_EQ(name, "tarnwell.sql");
        EXPECT_EQ(kit::survivingChildren(), std::vector<std::string>{});
    }
}

// --cases bounds the random inputs after the edges, whatever the budget.
TEST_F(DeclaredTarnwell, CasesBoundsTheRandomInputs)
{
    const std::string path = script({"Left"});
    const auto casesOf = [&](const char* cases) {
        const auto result = run({"--library", BUNDLED_LIBRARY, "udf", path, "--only", "values", "--no-engine", "--cases", cases, "--quiet"});
        EXPECT_EQ(result.code, 0) << result.out;
        std::smatch count;
        const std::string line = lineOf(result.out, "Left");
        if (!std::regex_match(line, count, std::regex("Left: ([0-9,]+) cases?, ok"))) {
            ADD_FAILURE() << result.out;
            return -1L;
        }
        std::string digits = count[1];
        std::erase(digits, ',');
        return std::stol(digits);
    };
    const long edges = casesOf("0");
    EXPECT_GT(edges, 0);
    EXPECT_EQ(casesOf("25"), edges + 25);
}

// Each fault kind that needs no reference, declared by a script of the
// faulty routine and one sound one.
TEST_F(DeclaredTarnwell, EachFaultKindOfTheFaultyLibraryIsCaught)
{
    struct Case {
        const char* faults;
        const char* function;
        const char* expected; // a regular expression for what follows "NAME: N cases, "
    };
    const Case cases[] = {
        {"Mid=segv?negative", "Mid", R"(Mid\('.*', -?[0-9]+, -?[0-9]+\): Access violation in routine Mid)"},
        {"Left=fpe@40", "Left", R"(Left\(.*\)(, called again)?: .* in routine Left)"},
        {"Right=throw?zero", "Right", R"(Right\('.*', 0\)(, called again)?: Exception in routine Right)"},
        {"lTrim=wild@40", "lTrim", R"(lTrim\(.*\)(, called again)?: Access violation in routine lTrim)"},
        {"rTrim=overflow@40", "rTrim", R"((rTrim\(.*\)(, called again)?: )?.*in routine rTrim.*)"},
        {"ProperCase=hang?has:W", "ProperCase",
         R"(Routine ProperCase did not return within 1 s(; input: ProperCase\('.*W.*'\)| on worker [0-9]+)\.?)"},
        {"Left=overread", "Left", R"(Left\(.*\): Access violation in routine Left)"},
        {"Right=exit:3@40", "Right", R"(Right\(.*\): The library ended the process in routine Right \(exit code 3\)\.?)"},
        {"lTrim=closestdout@40", "lTrim", R"(lTrim closed standard output \(descriptor 1\) during its calls)"},
        {"Left=scribble?has:a", "Left", R"(Left\('.*a.*', -?[0-9]+\) changed its argument 1 to '.*')"},
        {"Right=abort@40", "Right", R"(Right\(.*\): The library aborted in routine Right \(signal 6\)\.?)"},
        {"Left=cliff", "Left", R"(Left\(.*\): Access violation in routine Left)"},
        // Made-up reports on every pipe, then an abort: the child's end is what counts.
        {"Left=forge@40", "Left", R"(Left\(.*\): The library aborted in routine Left \(signal 6\)\.?)"},
        // A result shared between threads may show on the very first calls already.
        {"shared", "lrTrim",
         R"([0-9,]+ of [0-9,]+ answers changed (under 10 threads|on the first calls of 10 threads at once), e.g. lrTrim\(.*\) gave .* instead of .*: (results are shared between threads|state is built on the first calls without a lock))"},
        {"rTrim=static", "rTrim",
         R"([0-9,]+ of [0-9,]+ answers changed (under 10 threads|on the first calls of 10 threads at once), e.g. rTrim\(.*\) gave .* instead of .*: (results are shared between threads|state is built on the first calls without a lock))"},
        {"StringLength=leak:4096", "StringLength", R"(StringLength keeps about 4,[0-9]{3} bytes per call.*)"},
        {"Left=coldtable", "Left",
         R"([0-9,]+ of 10 answers changed on the first calls of 10 threads at once, e.g. Left\(.*\) gave .* instead of .*: state is built on the first calls without a lock)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        // Under ThreadSanitizer, ten threads closing descriptor 1 race, and
        // while the sanitizer reads /proc/self/maps to report it, another
        // close takes the descriptor it read through, which it then
        // duplicates for ever without looking at the error: a hang of the
        // sanitizer's own, not the harness's.
        if (kit::sanitizerSlowdown() >= 10 && std::string_view(c.faults).find("closestdout") != std::string_view::npos)
            continue;
        // A limit a busy machine keeps, but where the hang is the case.
        const bool hangs = std::string_view(c.faults).find("=hang") != std::string_view::npos;
        const auto result = faulty({"udf", script({c.function, "Year"}), "--cases", "200", "--timeout",
                                    hangs ? "1" : kit::workCallLimit(), "--quiet"},
                                   c.faults);
        expectRunToTheEnd(result, 2);
        EXPECT_EQ(result.code, 1);
        const std::string line = lineOf(result.out, c.function);
        // The replay of the finding through the engine may say what the server does with it.
        EXPECT_TRUE(std::regex_match(line, std::regex(std::string(c.function) + ": [0-9,]+ cases?, " + c.expected + "(; the server .*)?")))
            << result.out;
        // The faulty library counts every call in one shared counter: a
        // warning about the threads may stand beside the sound routine.
        EXPECT_TRUE(lineOf(result.out, "Year").ends_with(" cases, ok")) << result.out;
    }
}

// A finding's command shows it again: the same input and answer, exit 1.
TEST_F(DeclaredTarnwell, AFindingsCommandReproducesIt)
{
    struct Case {
        const char* faults;
        const char* function;
        const char* declaration; // empty: as the table declares it
        // Matches within the finding's line; what each group captures (the
        // input, the answer) must stand in the command's output too.
        std::string finding;
        std::vector<std::string> more = {};
        const char* part = "";   // the part the printed udf line runs; empty: the line is a call
    };
    // A text as the report quotes it.
    const std::string text = "'(?:[^']|'')*'";
    const std::string whole = "-?[0-9]+";
    const std::string leftCall = "(Left\\(" + text + ", " + whole + "\\))";
    const std::string midCall = "(Mid\\(" + text + ", " + whole + ", " + whole + "\\))";
    const Case cases[] = {
        // A wrong answer, told by the client library's calendar.
        {"Year=wrong", "Year", "", "(Year\\([^)]*\\) gave -?[0-9]+); the client library gives (-?[0-9]+)"},
        {"Left=scribble?has:a", "Left", "", leftCall + " changed its argument 1 to (" + text + ")"},
        {"Mid=segv?negative", "Mid", "", midCall + ": (Access violation in routine Mid)"},
        // The values part's hang, with its input (the cold start's comes on a worker).
        {"ProperCase=hang?has:W", "ProperCase", "", "(Routine ProperCase did not return within )1 s; input: (ProperCase\\(" + text + "\\))",
         {"--only", "values"}},
        // The text results of the library are its own buffers, not blocks
        // of ib_util_malloc: the server refuses such a FREE_IT result.
        {"", "lTrim",
         "DECLARE EXTERNAL FUNCTION \"lTrim\" CSTRING(64) RETURNS CSTRING(64) FREE_IT ENTRY_POINT 'lTrim' MODULE_NAME 'tarnwell';\n",
         "(lTrim\\(" + text + "\\): returned a block ib_util_malloc did not allocate as its FREE_IT result, which the server frees: "
         "the server refuses it: [^;]*pointer returned in FREE_IT function was not allocated by ib_util_malloc)"},
        // No call shows these: the line runs the part again.
        {"rTrim=static", "rTrim", "", "(results are shared between threads)", {"--only", "values,threads"}, "threads"},
        {"StringLength=leak:4096", "StringLength", "", "( bytes per call)", {"--only", "leaks", "--seed", "5"}, "leaks --seed 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        std::string path = script({c.function});
        if (*c.declaration != '\0')
            std::ofstream(path) << c.declaration;
        std::vector<std::string> args = {"udf", path, "--cases", "200", "--timeout", "1", "--quiet"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto result = faulty(args, c.faults);
        EXPECT_EQ(result.code, 1) << result.out;
        std::smatch found;
        const std::string line = lineOf(result.out, c.function);
        ASSERT_TRUE(std::regex_search(line, found, std::regex(c.finding))) << result.out;
        const std::string command = commandUnder(result.out, c.function);
        ASSERT_FALSE(command.empty()) << result.out;
        const std::string printed = *c.part == '\0' ? " call --declarations " + path
                                                      : " udf " + path + " " + c.function + " --only " + c.part;
        EXPECT_NE(command.find(std::string(" --library ") + FAULTY_LIBRARY + printed), std::string::npos) << command;
        const auto shown = again(command, c.faults);
        EXPECT_EQ(shown.code, 1) << command << "\n" << shown.out;
        for (std::size_t group = 1; group < found.size(); ++group)
            EXPECT_NE(shown.out.find(found[group].str()), std::string::npos)
                << "not shown again: " << found[group] << "\n" << command << "\n" << shown.out;
    }
}

// A finding that needs the calls before it: its command makes them in
// order, by their declarations, and shows it again.
TEST_F(DeclaredTarnwell, AFindingAfterEarlierCallsIsShownAgainByItsCalls)
{
    const std::string path = script({"DayOfMonth"});
    const std::string faults = "DayOfMonth=sticky?before:1900";
    const auto result = faulty({"udf", path, "--cases", "200", "--only", "values", "--quiet"}, faults);
    EXPECT_EQ(result.code, 1) << result.out;
    const std::string line = lineOf(result.out, "DayOfMonth");
    EXPECT_NE(line.find(", after DayOfMonth("), std::string::npos) << line;
    EXPECT_NE(line.find(") in the same process"), std::string::npos) << line;
    const std::string command = commandUnder(result.out, "DayOfMonth");
    EXPECT_NE(command.find(std::string(" --library ") + FAULTY_LIBRARY + " call --declarations " + path + " DayOfMonth "),
              std::string::npos) << command;
    EXPECT_NE(command.find(" -- DayOfMonth "), std::string::npos) << command;
    const auto shown = again(command, faults);
    EXPECT_EQ(shown.code, 1) << command << "\n" << shown.out;
    EXPECT_NE(shown.out.find("truth:     the client library"), std::string::npos) << command << "\n" << shown.out;
}

// Two builds of one library: what only a reference can tell is caught
// through a declaration script, and shown again with the reference.
TEST_F(DeclaredTarnwell, ASecondBuildAsReferenceCatchesChangedAnswers)
{
    const struct {
        const char* faults;
        const char* function;
    } cases[] = {
        // Routines whose truth the client library does not fix: each kind
        // of changed answer on each type of result.
        {"Left=wrong?!text:Hello world", "Left"},
        {"Left=null", "Left"},
        {"StringLength=wrong", "StringLength"},
        {"IntegerAbs=int:7", "IntegerAbs"},
        {"DoubleAbs=wrong", "DoubleAbs"},
        {"RoundFloat=double:2.5", "RoundFloat"},
        {"Mid=canned", "Mid"},
        {"ProperCase=text:Hello", "ProperCase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        const std::string path = script({c.function, "Year"});
        const auto alone = faulty({"udf", path, "--cases", "200", "--quiet", "--no-engine"}, c.faults);
        EXPECT_EQ(alone.code, 0) << "no reference, nothing to tell:\n" << alone.out;
        const auto result = faulty({"udf", path, "--cases", "200", "--quiet", "--reference", BUNDLED_LIBRARY}, c.faults);
        EXPECT_EQ(result.code, 1) << result.out;
        EXPECT_NE(lineOf(result.out, c.function).find("; the reference gives "), std::string::npos) << result.out;
        EXPECT_TRUE(lineOf(result.out, "Year").ends_with(" cases, ok")) << result.out;
        const std::string command = commandUnder(result.out, c.function);
        EXPECT_NE(command.find(std::string(" --reference ") + BUNDLED_LIBRARY + " "), std::string::npos) << command;
        const auto shown = again(command, c.faults);
        EXPECT_EQ(shown.code, 1) << command << "\n" << shown.out;
        EXPECT_NE(shown.out.find("reference: "), std::string::npos) << shown.out;
    }
}

TEST_F(DeclaredTarnwell, OnlyTheNamedFunctionsRun)
{
    const std::string path = script({"Left", "Right", "Year"});
    const auto result = run({"--library", BUNDLED_LIBRARY, "udf", path, "Right", "Year", "--cases", "20", "--quiet"});
    EXPECT_EQ(result.code, 0) << result.out;
    EXPECT_EQ(lineOf(result.out, "Left"), "");
    EXPECT_NE(lineOf(result.out, "Right"), "");
    EXPECT_EQ(linesOf(result.out).back(), "2 functions: 2 ok, 0 faulty");
    const auto unknown = run({"--library", BUNDLED_LIBRARY, "udf", path, "Middle"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_EQ(linesOf(unknown.err).at(0), "tarnwell-check: 'Middle' is not declared in tarnwell.sql");
}

// One call as a declaration script declares it: RETURNS PARAMETER's
// argument left out, NULL where a descriptor lets one arrive, an answer that
// writes through an argument a fault.
TEST(UdfRun, OneCallByItsDeclaration)
{
    if (!std::filesystem::exists(debian("fbudf.so")))
        GTEST_SKIP() << "the database server's UDF libraries are not installed";
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string line; // the first line of the output, or of the errors when the code is 2
    };
    const Case cases[] = {
        {{"ADDDAY2", "1/1/2000", "1"}, 0, "library:   ADDDAY2(1/1/2000, 1, null) gave 1/2/2000"},
        {{"ADDDAY", "1/1/2000", "1"}, 1, "library:   ADDDAY(1/1/2000, 1) gave 1/2/2000, and changed its argument 1 to 1/2/2000"},
        {{"INVL", "NULL", "3"}, 0, "library:   INVL(null, 3) gave 3"},
        {{"addday2", "1/1/2000"}, 2, "tarnwell-check: ADDDAY2 takes 2 arguments (a date, a whole number), not 1"},
        {{"ADDDAY2", "1/1/2000", "x"}, 2,
         "tarnwell-check: argument 2 of ADDDAY2: 'x' is not a whole number from -2147483648 to 2147483647"},
        {{"NOWHERE"}, 2, "tarnwell-check: 'NOWHERE' is not declared in fbudf.sql"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"call", "--declarations", debian("fbudf.sql")};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto result = runCheck(clitest::Run(args));
        EXPECT_EQ(result.code, c.code) << c.words[0] << "\n" << result.out << result.err;
        const auto lines = linesOf(c.code == 2 ? result.err : result.out);
        ASSERT_FALSE(lines.empty()) << c.words[0];
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST(UdfRun, UnreadableStatementsAreNamedAndTheRestRuns)
{
    clitest::TempDir dir;
    const std::string path = dir.path("mixed.sql");
    std::ofstream(path) << "DECLARE EXTERNAL FUNCTION strlen CSTRING(100) RETURNS INTEGER BY VALUE\n"
                           "  ENTRY_POINT 'IB_UDF_strlen' MODULE_NAME 'ib_udf';\n"
                           "DECLARE EXTERNAL FUNCTION bad CSTRING RETURNS INTEGER BY VALUE ENTRY_POINT 'x' MODULE_NAME 'ib_udf';\n"
                           "DECLARE EXTERNAL FUNCTION missing RETURNS INTEGER BY VALUE ENTRY_POINT 'nowhere' MODULE_NAME 'ib_udf';\n";
    if (!std::filesystem::exists(debian("ib_udf.so")))
        GTEST_SKIP() << "the database server's UDF libraries are not installed";
    const auto result = runCheck(clitest::Run({"--library", DEBIAN_UDF_DIRECTORY, "udf", path, "--cases", "10", "--quiet"}));
    // Not read and not bound: nothing the library did wrong, and not all checked.
    EXPECT_EQ(result.code, 2);
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[0], "mixed.sql:3: BAD: argument 1: CSTRING needs a length: CSTRING(n)");
    EXPECT_EQ(lines[2], std::string("MISSING: entry point \"nowhere\" not found in \"") + DEBIAN_UDF_DIRECTORY + "/ib_udf.so\"");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("STRLEN: [0-9,]+ cases, ok"))) << result.out;
    EXPECT_EQ(lines[6], "2 functions: 1 ok, 1 faulty; 1 statement not read");
}

// The first faulty function ends the run: the one that hangs beside it is
// stopped long before its call limit, and the finding comes with its command.
TEST_F(DeclaredTarnwell, FailFastStopsTheOthersAtTheFirstFault)
{
    const auto result = faulty({"udf", script({"Mid", "Right", "Year"}), "--only", "values", "--timeout", "90", "--jobs", "3",
                                "--fail-fast", "--quiet"},
                               "Mid=segv?negative;Right=hang", 60);
    ASSERT_FALSE(result.timedOut) << result.out;
    EXPECT_EQ(result.code, 1) << result.out;
    EXPECT_NE(lineOf(result.out, "Mid").find("Access violation in routine Mid"), std::string::npos) << result.out;
    EXPECT_NE(commandUnder(result.out, "Mid").find(" call --declarations "), std::string::npos) << result.out;
    EXPECT_EQ(lineOf(result.out, "Right"), "") << result.out;
    EXPECT_TRUE(linesOf(result.out).back().ends_with("; stopped at the first fault (--fail-fast)")) << result.out;
}

// A function that hangs in the engine costs the limit once: its other
// queries are left out, the line says so, and the others are still asked.
TEST_F(DeclaredTarnwell, AFunctionThatHangsInTheEngineIsAskedNoMore)
{
    const auto result = faulty({"udf", script({"ProperCase", "Year"}), "--only", "engine", "--timeout", "20", "--quiet"},
                               "ProperCase=hang", 400);
    ASSERT_FALSE(result.timedOut) << result.out;
    EXPECT_EQ(result.code, 1) << result.out;
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "engine"),
                                 std::regex(R"(engine: [0-9,]+ cases, ProperCase: through the database engine ProperCase\(.*\) hangs: )"
                                            R"(the query did not return within 21 s; its [1-9][0-9]* other quer(y was|ies were) left out)")))
        << result.out;
    EXPECT_NE(commandUnder(result.out, "engine").find(" ProperCase --only engine "), std::string::npos) << result.out;
}

// Two functions that pass their results through one shared state: each is
// right alone, and wrong beside the other.
TEST_F(DeclaredTarnwell, StateSharedBetweenFunctionsIsCaught)
{
    const auto result = faulty({"udf", script({"Left", "Right", "Year"}), "--cases", "50", "--quiet"}, "Left=crossed;Right=crossed");
    expectRunToTheEnd(result, 3);
    EXPECT_EQ(result.code, 1);
    // Both are named when each was seen changed; under a sanitizer its
    // instrumentation dwarfs the moment two calls overlap in, and a run may
    // see only one of them changed (one in ten thousand answers under
    // ThreadSanitizer, against one in six without).
    const std::string also = R"( \(also changed: (Left|Right)\))";
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "mixed"),
                                 std::regex(R"(mixed: [0-9,]+ cases, (Left|Right): [0-9,]+ of [0-9,]+ answers changed while other routines ran on 10 threads, e.g. .*: state is shared between routines)"
                                            + (kit::sanitizerSlowdown() != 1 ? "(" + also + ")?" : also))))
        << result.out;
    for (const char* name : {"Left", "Right", "Year"})
        EXPECT_TRUE(lineOf(result.out, name).ends_with(" cases, ok")) << result.out;
}

// A function behind one lock for all callers: more threads call it less.
TEST_F(DeclaredTarnwell, AFunctionBehindOneLockIsWarnedAbout)
{
    if (const std::string why = kit::whySpeedCannotBeJudged(); !why.empty())
        GTEST_SKIP() << why;
    // The warning needs the machine to show a gain from threads in every
    // turn of the measurement; on a machine busy with other work it may not.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto result = faulty({"udf", script({"StringLength"}), "--cases", "50", "--quiet"}, "StringLength=locked");
        expectRunToTheEnd(result, 1);
        EXPECT_EQ(result.code, 0) << "a warning does not fail the run";
        const auto under = linesUnder(result.out, "StringLength");
        if (under.empty())
            continue;
        ASSERT_EQ(under.size(), 1u) << result.out;
        EXPECT_TRUE(std::regex_match(under[0], std::regex(R"(warning: StringLength gains nothing from 10 threads: [0-9,]+ calls/s on one thread, [0-9,]+ on 10 \(a routine that shares nothing: [0-9,]+ and [0-9,]+\): are its callers serialised\?)")))
            << result.out;
        return;
    }
    GTEST_SKIP() << "the machine showed no gain from threads to compare with, three times";
}

// A declaration that gives a text's address as a whole number: the direct
// call and the engine both read the number, but the addresses differ.
TEST_F(DeclaredTarnwell, AMismatchedDeclarationIsCaughtThroughTheEngine)
{
    const std::string path = dir_.path("mismatch.sql");
    std::ofstream(path) << "DECLARE EXTERNAL FUNCTION \"Character\" INTEGER RETURNS INTEGER BY VALUE\n"
                           "  ENTRY_POINT 'Character' MODULE_NAME 'tarnwell';\n"
                           "DECLARE EXTERNAL FUNCTION \"Year\" TIMESTAMP RETURNS INTEGER BY VALUE\n"
                           "  ENTRY_POINT 'Year' MODULE_NAME 'tarnwell';\n";
    const auto result = run({"--library", BUNDLED_LIBRARY, "udf", path, "--cases", "50", "--threads", "1", "--quiet"});
    expectRunToTheEnd(result, 2);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "engine"),
                                 std::regex(R"(engine: [0-9,]+ cases, Character: through the database engine Character\(.*\) gives '-?[0-9]+'; the direct call gives '-?[0-9]+')")))
        << result.out;
    EXPECT_TRUE(lineOf(result.out, "Year").ends_with(" cases, ok")) << result.out;
    // Without the engine the declaration passes: only the engine shows it.
    const auto direct = run({"--library", BUNDLED_LIBRARY, "udf", path, "--cases", "50", "--threads", "1", "--no-engine", "--quiet"});
    EXPECT_EQ(direct.code, 0) << direct.out;
}

// A module whose loading ends the process: one line, as for the routine table.
TEST(UdfRun, AModuleThatEndsTheProcessWhileLoadingIsNamed)
{
    clitest::TempDir dir;
    const std::string path = dir.path("loading.sql");
    std::ofstream(path) << "DECLARE EXTERNAL FUNCTION f INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'f' MODULE_NAME 'tarnwell';\n";
    const std::string file = FAULTY_CONSTRUCTOR_LIBRARY;
    const struct {
        std::string fault;
        std::string line;
    } cases[] = {
        {"exit:0", "Loading " + file + " ended the process (exit code 0)."},
        {"abort", "Loading " + file + " aborted (signal 6)."},
        {"hang", "Loading " + file + " did not end within 1 s."},
    };
    kit::adoptOrphans();
    for (const auto& c : cases) {
        clitest::Run run({"--library", file, "udf", path, "--timeout", "1", "--junit", dir.path("report.xml")}, "", false, 60);
        run.environment = {"TARNWELL_CONSTRUCTOR_FAULT=" + c.fault, "TMPDIR=" + dir.path("")};
        const auto result = runCheck(run);
        EXPECT_EQ(result.code, 1) << c.fault << "\n" << result.out << result.err;
        ASSERT_FALSE(linesOf(result.out).empty()) << c.fault;
        EXPECT_EQ(linesOf(result.out).back(), c.line) << result.out;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"loading.sql"}) << c.fault << ": nothing else left behind";
        EXPECT_EQ(kit::survivingChildren(), std::vector<std::string>{}) << c.fault;
    }
}

// A library whose destructor never returns: no process runs it to the end,
// and the run's verdict does not wait for it.
TEST_F(DeclaredTarnwell, ADestructorThatNeverReturnsHoldsNothingUp)
{
    kit::adoptOrphans();
    clitest::Run how({"--library", FAULTY_LIBRARY, "udf", script({"Left", "Year"}), "--cases", "50", "--quiet", "--timeout",
                      kit::workCallLimit(), "--junit", dir_.path("report.xml")},
                     "", false, 200);
    how.environment = {"TARNWELL_DESTRUCTOR_FAULT=hang", "TMPDIR=" + dir_.path("")};
    how.directory = dir_.path("");
    const auto result = runCheck(how);
    expectRunToTheEnd(result, 2);
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(linesOf(result.out).back(), "2 functions: 2 ok, 0 faulty") << result.out;
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{"report.xml", "tarnwell.sql"}));
    EXPECT_EQ(kit::survivingChildren(), std::vector<std::string>{});
}

// Whether a process of this user still has `token` in its environment.
bool anyProcessWith(const std::string& token)
{
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
            continue;
        std::ifstream in("/proc/" + pid + "/environ", std::ios::binary);
        const std::string environ{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        found = found || environ.find(token) != std::string::npos;
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

// Whether a process of this user with `token` in its environment has the
// database engine loaded.
bool engineUnderWay(const std::string& token)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (kit::readFile(entry.path() / "environ").find(token) != std::string::npos
            && kit::readFile(entry.path() / "maps").find("libEngine12.so") != std::string::npos)
            return true;
    }
    return false;
}

// Interrupted while a function waits for ever, in its own child or inside
// the database engine: the run ends by the signal, no report half written,
// no private directory left, no child left.
TEST_F(DeclaredTarnwell, AnInterruptedRunLeavesNothingBehind)
{
    kit::adoptOrphans();
    const std::string path = script({"Left"});
    const struct {
        const char* when;
        std::vector<std::string> more;
        bool throughTheEngine;
    } moments[] = {{"the values part", {}, false}, {"the engine part", {"--only", "engine"}, true}};
    for (const auto& moment : moments) {
        if (moment.throughTheEngine && !clitest::whyNoEngine().empty())
            continue;
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(moment.when) + ", signal " + std::to_string(signal));
            const std::string token = "UDF_RUN_TEST_TOKEN=" + std::to_string(getpid()) + "-" + std::to_string(signal)
                                      + (moment.throughTheEngine ? "-engine" : "");
            std::vector<std::string> words = {TARNWELL_CHECK, "--library", FAULTY_LIBRARY, "udf", path, "--timeout", "100",
                                              "--junit", dir_.path("report.xml"), "--quiet"};
            words.insert(words.end(), moment.more.begin(), moment.more.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            const std::string temporary = dir_.path("");
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("TARNWELL_FAULTS", "Left=hang", 1);
                setenv("TMPDIR", temporary.c_str(), 1);
                putenv(const_cast<char*>(token.c_str()));
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDOUT_FILENO);
                execv(TARNWELL_CHECK, argv.data());
                _exit(127);
            }
            if (moment.throughTheEngine) {
                EXPECT_TRUE(kit::waitFor([&] { return engineUnderWay(token); }, std::chrono::seconds(120)));
            }
            // Until the function's call is under way.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            kill(child, signal);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(kit::survivingChildren(), std::vector<std::string>{}) << "a child of the run outlived it";
            EXPECT_FALSE(anyProcessWith(token)) << "a process of the run outlived it";
            EXPECT_EQ(dir_.names(), std::vector<std::string>{"tarnwell.sql"});
        }
    }
}

TEST(UdfRun, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"udf"}, "tarnwell-check: 'udf' needs a declaration script"},
        {{"udf", "a.sql", "--seed", "x"}, "tarnwell-check: --seed must be a whole number from 0 to 18446744073709551615, not 'x'"},
        {{"udf", "a.sql", "--cases", "-1"}, "tarnwell-check: --cases must be a whole number from 0 to 100000000, not '-1'"},
    };
    for (const Case& c : cases) {
        const auto result = runCheck(clitest::Run(c.args));
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(linesOf(result.err).at(0), c.message);
    }
    const auto missing = runCheck(clitest::Run({"udf", "/nonexistent/x.sql"}));
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(linesOf(missing.err).at(0), "tarnwell-check: cannot read the declaration script \"/nonexistent/x.sql\": No such file or directory");
}

} // namespace

// The udf run of the built tarnwell-check, end to end.
#include "declarations/Declarations.h"
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string_view>

#include <stdlib.h>

namespace {

using clitest::linesOf;
using clitest::runCheck;

#ifdef RUN_TSAN_OPTIONS
// Read by the runs this program starts, not by itself.
const bool runOptionsSet = setenv("TSAN_OPTIONS", RUN_TSAN_OPTIONS, 1) == 0;
#endif

std::string debian(const char* name) { return (std::filesystem::path(DEBIAN_UDF_DIRECTORY) / name).string(); }

// The line of function `name`, or empty.
std::string lineOf(const std::string& out, const std::string& name)
{
    for (const std::string& line : linesOf(out))
        if (line.starts_with(name + ": "))
            return line;
    return {};
}

// Every declared function has its line, then the summary; nothing of the harness crashed.
void expectRunToTheEnd(const clitest::Result& result, std::size_t functions)
{
    ASSERT_FALSE(result.timedOut);
    EXPECT_TRUE(result.code == 0 || result.code == 1) << result.code << "\n" << result.err;
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), functions + 1) << result.out;
    const std::regex functionLine(R"([A-Za-z0-9_$"]+: .+)");
    for (std::size_t i = 0; i < functions; ++i)
        EXPECT_TRUE(std::regex_match(lines[i], functionLine)) << lines[i];
    EXPECT_TRUE(lines.back().starts_with(std::to_string(functions) + (functions == 1 ? " function: " : " functions: ")))
        << lines.back();
}

TEST(UdfRun, DebiansIbUdfToTheEnd)
{
    if (!std::filesystem::exists(debian("ib_udf.so")))
        GTEST_SKIP() << "the database server's UDF libraries are not installed";
    const auto result = runCheck(clitest::Run({"udf", debian("ib_udf.sql"), "--commented", "--cases", "200"}, {}, false, 500));
    expectRunToTheEnd(result, 37);
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "ABS"), std::regex("ABS: [0-9,]+ cases, ok"))) << lineOf(result.out, "ABS");
    // A quotient by 0 is an infinity, which the server refuses; the call asked for it.
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "DIV"),
                                 std::regex("DIV: DIV\\(-2147483648, -1\\): Arithmetic fault in routine DIV; warning: DIV\\(0, 0\\): "
                                            "returned infinity: the server refuses it: Floating point overflow in result from UDF")))
        << lineOf(result.out, "DIV");
    EXPECT_EQ(lineOf(result.out, "SQRT"), "SQRT: SQRT(-1): returned NaN: the server refuses it: Invalid floating point value "
                                          "returned by UDF");
    // LOWER is a word of the language since: the script's declaration no longer runs.
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "LOWER"),
                                 std::regex("LOWER: [0-9,]+ cases; the database engine refuses the declaration: .*Token unknown.*")))
        << lineOf(result.out, "LOWER");
    EXPECT_TRUE(lineOf(result.out, "RAND").find("warning: gives a new answer on every call: RAND() gave ") != std::string::npos)
        << lineOf(result.out, "RAND");
}

TEST(UdfRun, DebiansFbUdfToTheEnd)
{
    if (!std::filesystem::exists(debian("fbudf.so")))
        GTEST_SKIP() << "the database server's UDF libraries are not installed";
    const auto result = runCheck(clitest::Run({"udf", debian("fbudf.sql"), "--cases", "200"}, {}, false, 500));
    expectRunToTheEnd(result, 29);
    EXPECT_EQ(result.code, 1);
    // addDay and its kind return their first argument, changed in place.
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "ADDDAY"), std::regex(R"(ADDDAY: ADDDAY\(.*\) changed its argument 1 \(TIMESTAMP\))")))
        << lineOf(result.out, "ADDDAY");
    EXPECT_TRUE(lineOf(result.out, "STRING2BLOB").starts_with("STRING2BLOB: not called: argument 2: a BLOB"));
    EXPECT_TRUE(lineOf(result.out, "SNVL").ends_with(" cases, ok")) << lineOf(result.out, "SNVL");
}

// The bundled library, declared by a script made from its routine table.
class DeclaredTarnwell : public ::testing::Test {
protected:
    // Every routine, or those named.
    std::string script(const std::vector<std::string>& only = {})
    {
        std::vector<bindings::Signature> table;
        for (const auto& signature : bindings::tarnwellSignatures()) {
            // The debug output routines write to files their argument names.
            if (signature.name == "SetDebuggerOutput" || signature.name == "CloseDebuggerOutput")
                continue;
            if (only.empty() || std::find(only.begin(), only.end(), signature.name) != only.end())
                table.push_back(signature);
        }
        const std::string path = dir_.path("tarnwell.sql");
        std::ofstream(path) << declarations::declarationScript(table, "tarnwell", 1024);
        return path;
    }
    clitest::TempDir dir_;
};

TEST_F(DeclaredTarnwell, TheBundledLibraryPasses)
{
    // The limit is not what this checks: one that holds on a busy machine and under a sanitizer.
    const auto result = runCheck(clitest::Run(
        {"--library", BUNDLED_LIBRARY, "udf", script(), "--cases", "100", "--timeout", kit::workCallLimit()}, {}, false, 500));
    expectRunToTheEnd(result, 61);
    EXPECT_EQ(result.code, 0) << result.out;
    EXPECT_EQ(linesOf(result.out).back(), "61 functions: 61 ok, 0 faulty");
}

// Each fault kind that needs no reference, declared by a script of the
// faulty routine and one sound one.
TEST_F(DeclaredTarnwell, EachFaultKindOfTheFaultyLibraryIsCaught)
{
    struct Case {
        const char* faults;
        const char* function;
        const char* expected; // a regular expression for the function's line
    };
    const Case cases[] = {
        {"Mid=segv?negative", "Mid", R"(Mid: Mid\('.*', -?[0-9]+, -?[0-9]+\): Access violation in routine Mid)"},
        {"Left=fpe@40", "Left", R"(Left: Left\(.*\)(, called again)?: .* in routine Left)"},
        {"Right=throw?zero", "Right", R"(Right: Right\('.*', 0\): Exception in routine Right)"},
        {"lTrim=wild@40", "lTrim", R"(lTrim: lTrim\(.*\)(, called again)?: Access violation in routine lTrim)"},
        {"rTrim=overflow@40", "rTrim",
         R"(rTrim: (rTrim\(.*\)(, called again)?: .* in routine rTrim|the process ended by signal .* during rTrim\(.*\)))"},
        {"ProperCase=hang?has:W", "ProperCase", R"(ProperCase: ProperCase\('.*W.*'\) gave no answer within the time limit of 1.00 s)"},
        // Found at a text of the declared length; the tight probe meets it first.
        {"Left=overread", "Left", R"(Left: Left\(.*\): Access violation in routine Left(; warning: .* reads past the end of its value .*)?)"},
        {"Right=exit:3@5", "Right", R"(Right: the process exited with status 3 during Right\(.*\))"},
        {"lTrim=closestdout@5", "lTrim", R"(lTrim: lTrim\(.*\) closed standard output)"},
        {"Left=scribble?has:a", "Left", R"(Left: Left\('.*a.*', -?[0-9]+\) changed its argument 1 \(CSTRING\(1024\)\))"},
        {"Right=abort@5", "Right", R"(Right: the process ended by signal 6 \(Aborted\) during Right\(.*\))"},
        // The status is 0, or a sanitizer's when its report at the end finds something.
        {"Right=threadexit@5", "Right", R"(Right: the process exited with status [0-9]+ during Right\(.*\))"},
        {"Left=cliff", "Left", R"(Left: Left\(.*\): Access violation in routine Left)"},
        {"shared", "lrTrim",
         R"(lrTrim: [0-9,]+ of [0-9,]+ answers changed under 10 threads, e.g. lrTrim\(.*\) gave .* instead of .*: results are shared between threads)"},
        {"rTrim=static", "rTrim",
         R"(rTrim: [0-9,]+ of [0-9,]+ answers changed under 10 threads, e.g. rTrim\(.*\) gave .* instead of .*: results are shared between threads)"},
        {"StringLength=leak:4096", "StringLength", R"(StringLength: StringLength keeps about 4,[0-9]{3} bytes per call.*)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
#ifdef RUN_TSAN_OPTIONS
        // Under the thread sanitizer a run whose function ends the child's
        // main thread does not end (an open question, see the hand-over).
        if (std::string_view(c.faults).starts_with("Right=threadexit"))
            continue;
#endif
        const auto result = runCheck(clitest::Run({"--library", FAULTY_LIBRARY, "udf", script({c.function, "Year"}),
                                                   "--cases", "200", "--timeout", "1"}, c.faults, false, 200));
        expectRunToTheEnd(result, 2);
        EXPECT_EQ(result.code, 1);
        const std::string line = lineOf(result.out, c.function);
        EXPECT_TRUE(std::regex_match(line, std::regex(c.expected))) << line;
        // The faulty library counts every call in one shared counter: a
        // warning about the threads may stand beside the sound routine.
        EXPECT_TRUE(lineOf(result.out, "Year").find(" cases, ok") != std::string::npos) << result.out;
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
    const auto result = runCheck(clitest::Run({"--library", DEBIAN_UDF_DIRECTORY, "udf", path, "--cases", "10"}));
    // Not read and not bound: nothing the library did wrong, and not all checked.
    EXPECT_EQ(result.code, 2);
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0], "mixed.sql:3: BAD: argument 1: CSTRING needs a length: CSTRING(n)");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("STRLEN: [0-9,]+ cases, ok"))) << lines[1];
    EXPECT_EQ(lines[2], std::string("MISSING: entry point \"nowhere\" not found in \"") + DEBIAN_UDF_DIRECTORY + "/ib_udf.so\"");
    EXPECT_EQ(lines[3], "2 functions: 1 ok, 1 faulty; 1 statement not read");
}

// Two functions that pass their results through one shared state: each is
// right alone, and wrong beside the other.
TEST_F(DeclaredTarnwell, StateSharedBetweenFunctionsIsCaught)
{
    const auto result = runCheck(clitest::Run({"--library", FAULTY_LIBRARY, "udf", script({"Left", "Right", "Year"}), "--cases", "50"},
                                              "Left=crossed;Right=crossed", false, 200));
    expectRunToTheEnd(result, 3);
    EXPECT_EQ(result.code, 1);
    for (const char* name : {"Left", "Right"})
        EXPECT_TRUE(std::regex_match(lineOf(result.out, name),
                                     std::regex(std::string(name) + R"(: [0-9,]+ of [0-9,]+ answers changed while other functions ran on 10 threads, e.g. .*: state is shared between functions)")))
            << lineOf(result.out, name);
    EXPECT_TRUE(lineOf(result.out, "Year").find(" cases, ok") != std::string::npos) << result.out;
}

// A function behind one lock for all callers: more threads call it less.
TEST_F(DeclaredTarnwell, AFunctionBehindOneLockIsWarnedAbout)
{
    if (const std::string why = kit::whySpeedCannotBeJudged(); !why.empty())
        GTEST_SKIP() << why;
    const auto result = runCheck(clitest::Run({"--library", FAULTY_LIBRARY, "udf", script({"StringLength"}), "--cases", "50"},
                                              "StringLength=locked", false, 200));
    expectRunToTheEnd(result, 1);
    EXPECT_EQ(result.code, 0) << "a warning does not fail the run";
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "StringLength"),
                                 std::regex(R"(StringLength: [0-9,]+ cases, ok; warning: no gain from more threads: [0-9,]+ calls/s on 10 threads, [0-9,]+ on one)")))
        << result.out;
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
    const auto result = runCheck(clitest::Run({"--library", BUNDLED_LIBRARY, "udf", path, "--cases", "50", "--threads", "1"}));
    expectRunToTheEnd(result, 2);
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(std::regex_match(lineOf(result.out, "Character"),
                                 std::regex(R"(Character: [0-9,]+ cases; through the database engine Character\(.*\) gives '-?[0-9]+'; the direct call gives '-?[0-9]+')")))
        << result.out;
    EXPECT_TRUE(lineOf(result.out, "Year").ends_with(" cases, ok")) << result.out;
    // Without the engine the declaration passes: only the engine shows it.
    const auto direct = runCheck(clitest::Run({"--library", BUNDLED_LIBRARY, "udf", path, "--cases", "50", "--threads", "1",
                                               "--no-engine"}));
    EXPECT_EQ(direct.code, 0) << direct.out;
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
        {{"udf", "a.sql", "b.sql"}, "tarnwell-check: unexpected argument 'b.sql' after 'udf'"},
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

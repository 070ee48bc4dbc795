// The udr command end to end, as a user runs it, on the test modules
// (tests/udr/modules): every fault of the fault module caught through the
// engine with its function named, the example module run to the end, a
// port checked against the bundled library's UDF script, and the command
// each finding carries showing it again.
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using clitest::Result;
using clitest::Run;

Result udr(std::vector<std::string> words)
{
    // Before the rest: everything after --call is the call's.
    words.insert(words.begin(), {"udr", "--quiet"});
    Run run(words, {}, false, 300);
    return clitest::runCheck(run);
}

// The function's line that begins with `start` ("NAME: 12 cases, ..."), or "".
std::string lineOf(const std::string& out, const std::string& start)
{
    for (const std::string& line : clitest::linesOf(out))
        if (line.starts_with(start) && line.find(": not compared") == std::string::npos)
            return line;
    return {};
}

// The command on the line after the one that begins with `start`, without the program.
std::vector<std::string> commandAfter(const std::string& out, const std::string& start)
{
    const std::vector<std::string> lines = clitest::linesOf(out);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].starts_with(start) && lines[i].find(": not compared") == std::string::npos) {
            std::vector<std::string> words;
            std::string word;
            bool quoted = false;
            for (char c : lines[i + 1].substr(lines[i + 1].find_first_not_of(' '))) {
                if (c == '\'') {
                    quoted = !quoted;
                    if (!quoted && word.empty())
                        words.emplace_back(); // ''
                } else if (c == ' ' && !quoted) {
                    if (!word.empty())
                        words.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            if (!word.empty())
                words.push_back(word);
            words.erase(words.begin()); // the program
            return words;
        }
    return {};
}

std::string written(const clitest::TempDir& dir, const std::string& name, const std::string& text)
{
    std::ofstream(dir.path(name)) << text;
    return dir.path(name);
}

class UdrRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = clitest::whyNoEngine(); !why.empty())
            GTEST_SKIP() << why;
    }
};

TEST_F(UdrRun, EachFaultOfTheFaultModuleIsCaughtThroughTheEngine)
{
    // Against the bundled library's UDF script, for the one wrong answer.
    const Result r = udr({UDR_FAULTS_SCRIPT, "--against", TARNWELL_SCRIPT, "--against-library", TARNWELL_LIBRARY, "--seconds", "40",
                          "--threads", "8"});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(lineOf(r.out, "LARGER_OF: ").find(" ok"), std::string::npos) << r.out;
    EXPECT_NE(lineOf(r.out, "REVERSE_TEXT: ").find(" ok"), std::string::npos) << r.out;
    EXPECT_NE(lineOf(r.out, "SHARED_UPPER: ").find("on 8 attachments at once; alone it gives"), std::string::npos) << r.out;
    // The engine's death, said as such, with the input shrunk to the empty text (by signal 11; a
    // sanitizer's handler ends it with exit code 1).
    EXPECT_NE(lineOf(r.out, "INITIAL_CODE: ").find("INITIAL_CODE(''): the engine's process died: the database engine process ended"),
              std::string::npos)
        << r.out;
    EXPECT_NE(lineOf(r.out, "LEAKY_LENGTH: ").find("bytes of the engine's heap per call"), std::string::npos) << r.out;
    EXPECT_NE(lineOf(r.out, "IsDivisibleBy: ").find("IsDivisibleBy(12, 3): the UDR gives '0'; the UDF gives '1'"), std::string::npos)
        << r.out;
    // The functions with no UDF of their name are checked on their own.
    EXPECT_NE(r.out.find("LARGER_OF: no UDF of this name in tarnwell.sql: not compared"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("6 functions: 2 ok, 4 faulty"), std::string::npos) << r.out;

    // The crash's command shows it again.
    const std::vector<std::string> again = commandAfter(r.out, "INITIAL_CODE: ");
    ASSERT_FALSE(again.empty()) << r.out;
    clitest::Run call(again, {}, false, 120);
    const Result shown = clitest::runCheck(call);
    EXPECT_EQ(shown.code, 1) << shown.out << shown.err;
    EXPECT_NE(shown.out.find("INITIAL_CODE(''): the engine's process died"), std::string::npos) << shown.out;
}

TEST_F(UdrRun, TheExampleModuleRunsToTheEndWithALinePerFunction)
{
    const Result r = udr({UDR_EXAMPLE_SCRIPT, "--seconds", "10"});
    // wait_event waits for a database event that no one posts: a hang.
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(lineOf(r.out, "WAIT_EVENT: ").find("hung: the query did not return within 2 s"), std::string::npos) << r.out;
    EXPECT_NE(lineOf(r.out, "SUM_ARGS: ").find(" ok"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("calls/s on 1 attachment"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2 functions: 1 ok, 1 faulty"), std::string::npos) << r.out;
}

struct PortCase {
    const char* script;
    int code;
    const char* says;
};

TEST_F(UdrRun, APortAgreesWithTheUdfOrIsNamedWhereItDoesNot)
{
    const PortCase cases[] = {
        {UDR_PORT_SCRIPT, 0, "6 functions: 6 ok, 0 faulty"},
        {UDR_PORT_CHANGED_SCRIPT, 1, "the UDR gives '3'; the UDF gives '2' called directly and '2' through the engine"},
    };
    for (const PortCase& c : cases) {
        const Result r = udr({c.script, "--against", TARNWELL_SCRIPT, "--against-library", TARNWELL_LIBRARY, "--seconds", "30"});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        if (c.code == 0)
            continue;
        EXPECT_NE(lineOf(r.out, "Modulo: ").find("Modulo(100, 7)"), std::string::npos) << r.out;
        const std::vector<std::string> again = commandAfter(r.out, "Modulo: ");
        ASSERT_FALSE(again.empty()) << r.out;
        clitest::Run call(again, {}, false, 120);
        const Result shown = clitest::runCheck(call);
        EXPECT_EQ(shown.code, 1) << shown.out << shown.err;
        EXPECT_NE(shown.out.find(c.says), std::string::npos) << shown.out;
    }
}

TEST_F(UdrRun, AModuleTheEngineWouldNotFindIsUnusable)
{
    clitest::TempDir dir("udr-run-test");
    const std::string script = written(dir, "missing.sql", "CREATE FUNCTION F (N INTEGER) RETURNS INTEGER EXTERNAL NAME 'nowhere!f' ENGINE UDR;\n"
                                                       "CREATE FUNCTION G (N INTEGER) RETURNS INTEGER EXTERNAL NAME 'a/b!f' ENGINE UDR;\n");
    const Result r = udr({script});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_NE(lineOf(r.out, "F: ").find("the engine looks for " + dir.path() + "/nowhere, then " + dir.path() + "/libnowhere.so"),
              std::string::npos)
        << r.out;
    EXPECT_NE(lineOf(r.out, "G: ").find("refuses a UDR module name with '/'"), std::string::npos) << r.out;
    const Result none = udr({written(dir, "none.sql", "CREATE TABLE T (X INTEGER);\n")});
    EXPECT_EQ(none.code, 2) << none.out;
    EXPECT_NE(none.out.find("no CREATE FUNCTION ... ENGINE UDR statement found"), std::string::npos) << none.out;
}

// Once a query of a function hangs, the second of the pair is not asked:
// it would only cost the limit again.
TEST_F(UdrRun, AHangIsAskedOnce)
{
    const Result r = udr({UDR_EXAMPLE_SCRIPT, "--call", "WAIT_EVENT", ""});
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "WAIT_EVENT('') through the engine\nfirst:  hung: the query did not return within 2 s\n"
                     "second: not asked: left out: an earlier query of the function did not return within 2 s\n"
                     "WAIT_EVENT('') hung: the query did not return within 2 s\n");
}

TEST_F(UdrRun, OneCallShowsBothAnswers)
{
    const Result r = udr({UDR_FAULTS_SCRIPT, "--call", "LARGER_OF", "-5", "NULL"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "LARGER_OF(-5, NULL) through the engine\nfirst:  NULL\nsecond: NULL\n");
    const Result wrong = udr({UDR_FAULTS_SCRIPT, "--call", "LARGER_OF", "x", "1"});
    EXPECT_EQ(wrong.code, 2) << wrong.out;
    EXPECT_NE(wrong.err.find("argument 1 of LARGER_OF"), std::string::npos) << wrong.err;
}

} // namespace

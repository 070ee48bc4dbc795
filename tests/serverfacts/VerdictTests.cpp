// The udf run of the built tarnwell-check on the test library of server
// facts: each function gets the verdict the server's behaviour calls for.
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using clitest::linesOf;
using clitest::runCheck;

// What the replay of a finding through the engine adds to its line.
const std::string ReplaySaid = "(; the server .*)?";

TEST(ServerFactVerdicts, EachFunctionGetsTheServersVerdict)
{
    const auto result = runCheck(clitest::Run({"--library", SERVERFACTS_DIRECTORY, "udf", SERVERFACTS_SCRIPT, "--cases", "100",
                                               "--threads", "1"},
                                              {}, false, 300));
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    const std::string tight = "reads past the end of its value into the zeroed rest of its buffer; Firebird 3 tolerates it";
    struct Case {
        const char* function;
        std::string line;    // a regular expression for what follows "NAME: N cases, "
        std::string warning = {}; // and for the warning under it, if any
    };
    const Case cases[] = {
        {"VARCHARBYTES", "ok", "VARCHARBYTES\\(''\\): " + tight},
        {"CSTRINGBYTES", "ok", "CSTRINGBYTES\\(''\\): " + tight},
        {"CHARBYTES", "ok"},
        {"VARCHARTOZERO", "ok", "VARCHARTOZERO\\(''\\): " + tight},
        {"ZEROAFTERVALUE", "ok", "ZEROAFTERVALUE\\(''\\): " + tight},
        {"READPASTDECLARED", "READPASTDECLARED\\('.*'\\): Access violation in routine READPASTDECLARED"},
        {"RETURNSNAN", "RETURNSNAN\\(0\\): returned NaN: the server refuses it: Invalid floating point value returned by UDF"},
        {"LONGVARCHAR", "LONGVARCHAR\\(\\): returned a VARCHAR\\(80\\) result whose count says 8197: the server refuses it: "
                        "string right truncation, expected length 80, actual 8197"},
        {"LONGCSTRING", "LONGCSTRING\\(\\): returned a text of 255 characters for its CSTRING\\(80\\) result: the server "
                        "refuses it: string right truncation, expected length 80, actual 255"},
        {"REPEAT", "ok", "REPEAT\\([0-9]+\\): returned a text of [0-9,]+ characters for its "
                   "CSTRING\\(80\\) result, as long as the call asked for: the server (refuses it: string right "
                   "truncation, expected length 80, actual [0-9]+|counts a text's length in 16 bits and gives its "
                   "first [0-9,]+ characters)"},
        {"CONSTANTFREEIT", "CONSTANTFREEIT\\(\\): returned a constant of the library as its FREE_IT result, which the "
                           "server frees: the server refuses it: Bad written UDF detected: pointer returned in FREE_IT "
                           "function was not allocated by ib_util_malloc"},
        {"HALFWRITTENCHAR", "HALFWRITTENCHAR\\(\\):? leaves 78 bytes of its CHAR\\(80\\) result unwritten"},
        {"REVERSED", "ok"},
        {"STAMPOF", "ok"},
        {"COUNTER", "ok", "gives a new answer on every call: COUNTER\\(\\) gave [0-9]+, then [0-9]+"},
    };
    const auto lines = linesOf(result.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const std::string prefix = std::string(c.function) + ": ";
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        ASSERT_NE(line, lines.end()) << result.out;
        EXPECT_TRUE(std::regex_match(line->substr(prefix.size()), std::regex("[0-9,]+ cases?, " + c.line + ReplaySaid))) << *line;
        const bool warned = line + 1 != lines.end() && (line + 1)->starts_with("  warning: ");
        EXPECT_EQ(warned, !c.warning.empty()) << result.out;
        if (warned && !c.warning.empty()) {
            EXPECT_TRUE(std::regex_match((line + 1)->substr(11), std::regex(c.warning))) << *(line + 1);
        }
    }
}

// `call --declarations` makes the run's frames and probes: the verdict of
// one call is the run's.
TEST(ServerFactVerdicts, OneCallGetsTheRunsVerdict)
{
    struct Case {
        std::vector<std::string> words;
        int code;
        std::string shown; // the library's line
    };
    const Case cases[] = {
        {{"HALFWRITTENCHAR"}, 1, "library:   HALFWRITTENCHAR(): leaves 78 bytes of its CHAR(80) result unwritten"},
        {{"VARCHARTOZERO", ""}, 1,
         "library:   VARCHARTOZERO(''): reads past the end of its value into the zeroed rest of its buffer; Firebird 3 tolerates it"},
        {{"VARCHARTOZERO", "abc"}, 0, "library:   VARCHARTOZERO('abc') gave 3"},
        {{"READPASTDECLARED", "abc"}, 1, "library:   READPASTDECLARED('abc'): Access violation in routine READPASTDECLARED"},
        {{"CONSTANTFREEIT"}, 1,
         "library:   CONSTANTFREEIT(): returned a constant of the library as its FREE_IT result, which the server frees: the "
         "server refuses it: Bad written UDF detected: pointer returned in FREE_IT function was not allocated by ib_util_malloc"},
        {{"RETURNSNAN", "1"}, 1, "library:   RETURNSNAN(1): returned NaN: the server refuses it: Invalid floating point value returned by UDF"},
        {{"READPASTDECLARED", "abcdefghi"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        std::vector<std::string> args = {"--library", SERVERFACTS_DIRECTORY, "call", "--declarations", SERVERFACTS_SCRIPT};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto result = runCheck(clitest::Run(args));
        EXPECT_EQ(result.code, c.code) << result.out << result.err;
        if (c.shown.empty()) {
            EXPECT_NE(result.err.find("longer than its declared CHAR(8): the server passes no more"), std::string::npos) << result.err;
            continue;
        }
        EXPECT_EQ(linesOf(result.out).at(0), c.shown) << result.out;
    }
}

} // namespace

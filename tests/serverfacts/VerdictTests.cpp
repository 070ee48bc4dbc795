// The udf run of the built tarnwell-check on the test library of server
// facts: each function gets the verdict the server's behaviour calls for.
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using clitest::linesOf;
using clitest::runCheck;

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
        std::string line; // a regular expression
    };
    const Case cases[] = {
        {"VARCHARBYTES", "[0-9,]+ cases, ok; warning: VARCHARBYTES\\(''\\) " + tight},
        {"CSTRINGBYTES", "[0-9,]+ cases, ok; warning: CSTRINGBYTES\\(''\\) " + tight},
        {"CHARBYTES", "[0-9,]+ cases, ok"},
        {"VARCHARTOZERO", "[0-9,]+ cases, ok; warning: VARCHARTOZERO\\(''\\) " + tight},
        {"ZEROAFTERVALUE", "[0-9,]+ cases, ok; warning: ZEROAFTERVALUE\\(''\\) " + tight},
        {"READPASTDECLARED", "READPASTDECLARED\\('.*'\\): Access violation in routine READPASTDECLARED"},
        {"RETURNSNAN", "RETURNSNAN\\(0\\): returned NaN: the server refuses it: Invalid floating point value returned by UDF"},
        {"LONGVARCHAR", "LONGVARCHAR\\(\\): returned a VARCHAR\\(80\\) result whose count says 8197: the server refuses it: "
                        "string right truncation, expected length 80, actual 8197"},
        {"LONGCSTRING", "LONGCSTRING\\(\\): returned a text of 255 characters for its CSTRING\\(80\\) result: the server "
                        "refuses it: string right truncation, expected length 80, actual 255"},
        {"REPEAT", "[0-9,]+ cases, ok; warning: REPEAT\\([0-9]+\\): returned a text of [0-9,]+ characters for its "
                   "CSTRING\\(80\\) result, as long as the call asked for: the server refuses it: string right "
                   "truncation, expected length 80, actual [0-9]+"},
        {"CONSTANTFREEIT", "CONSTANTFREEIT\\(\\): returned a constant of the library as its FREE_IT result, which the "
                           "server frees: the server refuses it: Bad written UDF detected: pointer returned in FREE_IT "
                           "function was not allocated by ib_util_malloc"},
        {"HALFWRITTENCHAR", "HALFWRITTENCHAR\\(\\) leaves 78 bytes of its CHAR\\(80\\) result unwritten"},
        {"REVERSED", "[0-9,]+ cases, ok"},
        {"STAMPOF", "[0-9,]+ cases, ok"},
        {"COUNTER", "[0-9,]+ cases, ok; warning: gives a new answer on every call: COUNTER\\(\\) gave 1, then 2"},
    };
    const auto lines = linesOf(result.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const std::string prefix = std::string(c.function) + ": ";
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
        ASSERT_NE(line, lines.end()) << result.out;
        EXPECT_TRUE(std::regex_match(line->substr(prefix.size()), std::regex(c.line))) << *line;
    }
}

} // namespace

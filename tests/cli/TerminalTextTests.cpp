// The runner's lines as a terminal gets them: control bytes and bytes of no
// well-formed UTF-8 character escaped, the rest as it was.
#include "cli/TerminalText.h"
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct Case {
    std::string text;
    std::string shown;
};

const Case Cases[] = {
    {"plain text, tab\tand line\n", "plain text, tab\tand line\n"},
    {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
    {"\x1b[2J\r\b\x7f", "\\x1b[2J\\x0d\\x08\\x7f"},
    {std::string("nul\0here", 8), "nul\\x00here"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},               // a C1 control, as UTF-8
    {"\x9b" "2J", "\\x9b2J"},                        // a C1 control, as one byte
    {"\xc0\xaf", "\\xc0\\xaf"},                      // an overlong "/"
    {"\xed\xa0\x80", "\\xed\\xa0\\x80"},             // a surrogate
    {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},    // past U+10FFFF
    {"\xe2\x82" "x", "\\xe2\\x82x"},                 // cut short by another character
    {"end \xe2\x82", "end \\xe2\\x82"},              // cut short by the end
    {"\xff\xfe", "\\xff\\xfe"},
};

TEST(TerminalText, ControlBytesAndBrokenUtf8AreEscaped)
{
    for (const Case& c : Cases)
        EXPECT_EQ(cli::terminalText(c.text), c.shown) << c.shown;
}

TEST(TerminalText, TheStreamEscapesTheSameHoweverTheTextIsCut)
{
    for (const Case& c : Cases) {
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            std::ostringstream target;
            {
                cli::EscapedStream stream(target);
                stream << c.text.substr(0, cut);
                for (char byte : c.text.substr(cut))
                    stream.put(byte);
            }
            EXPECT_EQ(target.str(), c.shown) << c.shown << " cut at " << cut;
        }
    }
}

TEST(TerminalText, WhatIsWrittenBesideTheStreamKeepsItsPlace)
{
    std::ostringstream target;
    cli::EscapedStream lines(target);
    lines << "a\r";
    target << "\rlive";
    lines << "b\n";
    EXPECT_EQ(target.str(), "a\\x0d\rliveb\n");
}

TEST(TerminalText, ADeclaredNameCannotReachTheTerminalRaw)
{
    const clitest::TempDir dir;
    std::ofstream(dir.path("s.sql")) << "DECLARE EXTERNAL FUNCTION \"a\x1b]0;x\x07\" CSTRING(10) RETURNS INTEGER BY VALUE "
                                        "ENTRY_POINT 'StringLength' MODULE_NAME 'tarnwell';\n"
                                        "DECLARE EXTERNAL FUNCTION \"b\x1b[2J\" RETURNS NOTHING ENTRY_POINT 'e' MODULE_NAME 'm';\n";
    const auto result = clitest::runCheck(
        clitest::Run({"--library", BUNDLED_LIBRARY, "udf", dir.path("s.sql"), "--cases", "20"}, {}, true));
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("s.sql:2: b\\x1b[2J: the result: unknown type 'NOTHING'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("a\\x1b]0;x\\x07: "), std::string::npos) << result.out;
}

} // namespace

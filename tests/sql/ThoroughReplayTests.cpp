// The thorough run of the built tarnwell-check on the fault-injecting
// library: each fault's line ends with what the server did with its input.
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using clitest::linesOf;
using clitest::runCheck;

std::string lineOf(const std::string& out, const std::string& routine)
{
    for (const std::string& line : linesOf(out))
        if (line.starts_with(routine + ": "))
            return line;
    return {};
}

// The values part of the thorough run over `routine` of the faulty library.
clitest::Result valuesRun(const char* faults, const char* routine)
{
    return runCheck(clitest::Run({"--library", FAULTY_LIBRARY, "thorough", routine, "--only", "values", "--seconds", "2",
                                  "--timeout", "1", "--quiet"},
                                 faults, false, 200));
}

struct Case {
    const char* faults;
    const char* routine;
    const char* ending; // what the routine's line ends with, after "; "
};

TEST(ThoroughReplay, EachFindingEndsWithWhatTheServerDid)
{
    if (const std::string why = clitest::whyNoEngine(); !why.empty())
        GTEST_SKIP() << why;
    const Case cases[] = {
        {"Mid=segv?negative", "Mid", "the server shows it too: the database engine process ended on signal "},
        {"AddMonth=wrong?monthend", "AddMonth", "the server shows it too: it gives "},
        {"ProperCase=hang?has:W", "ProperCase", "the server shows it too: the query did not return within 2 s"},
        // The fifth call aborts: the server's one call does not.
        {"Right=abort@5", "Right",
         "the server gives '' here: the direct call differs because it faulted only after the calls before it: alone, in a "
         "fresh process, it does not either"},
        {"Left=scribble?has:a", "Left",
         "the server gives '' here: the direct call differs because what the call did besides answering does not show in the "
         "server's answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        const auto result = valuesRun(c.faults, c.routine);
        EXPECT_EQ(result.code, 1) << result.out << result.err;
        const std::string line = lineOf(result.out, c.routine);
        EXPECT_NE(line.find(std::string("; ") + c.ending), std::string::npos) << line;
        EXPECT_EQ(line.find("for no reason the harness knows"), std::string::npos) << line;
    }
}

// The facts of how the server calls a function, each as a fault of the
// fault-injecting library (the routine table declares CSTRING(1024)
// arguments and CSTRING(32767) results): each gets the server's verdict,
// and each finding ends with what the server did.
TEST(ThoroughReplay, EachServerFactGetsTheServersVerdict)
{
    if (const std::string why = clitest::whyNoEngine(); !why.empty())
        GTEST_SKIP() << why;
    const std::string tight = "reads past the end of its value into the zeroed rest of its buffer; Firebird 3 tolerates it";
    const std::string pastBuffer = "the direct call differs because the server's memory goes on past the end of an argument's "
                                   "buffer, where the direct call meets an unreadable page: a read there finds the server's own bytes";
    struct Fact {
        const char* faults;
        const char* routine;
        std::string line;         // a regular expression for what follows "ROUTINE: N cases, "
        std::string warning = {}; // and for the warning under it, if any
    };
    const Fact facts[] = {
        // Past its value, inside the buffer: only the tight placement shows it.
        {"lTrim=zeroafter", "lTrim", "ok", "lTrim\\(''\\): " + tight},
        // Past its value, and so past the buffer of a text of the declared length.
        {"lTrim=pastvalue", "lTrim",
         "lTrim\\('.*'\\.\\.\\. \\(1,024 characters\\)\\): Access violation in routine lTrim; the server gives .* here: " + pastBuffer},
        {"lTrim=pastdeclared", "lTrim", "lTrim\\(''\\): Access violation in routine lTrim; the server gives '' here: " + pastBuffer},
        {"DoubleAbs=nan", "DoubleAbs",
         "DoubleAbs\\(0\\): returned NaN: the server refuses it: Invalid floating point value returned by UDF; the server shows "
         "it too: it raised: .*Invalid floating point value returned by UDF.*"},
        {"lTrim=overlong:40000", "lTrim",
         "lTrim\\(''\\): returned a text of 40,000 characters for its CSTRING\\(32767\\) result: the server refuses it: "
         "string right truncation, expected length 32767, actual 40000; the server shows it too: it raised: .*string right "
         "truncation; expected length 32767, actual 40000.*"},
        // Asked for by its width: the caller's error as much.
        {"", "PadLeft", "ok",
         "PadLeft\\(.*\\): returned a text of [0-9,]+ characters for its CSTRING\\(32767\\) result, as long as the call asked "
         "for: the server (refuses it: string right truncation, expected length 32767, actual [0-9]+|counts a text's length in "
         "16 bits and gives its first [0-9,]+ characters)"},
    };
    for (const Fact& fact : facts) {
        SCOPED_TRACE(fact.faults);
        const auto result = valuesRun(fact.faults, fact.routine);
        EXPECT_EQ(result.code, fact.line == "ok" ? 0 : 1) << result.out << result.err;
        const auto lines = linesOf(result.out);
        const auto line = std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.starts_with(std::string(fact.routine) + ": "); });
        ASSERT_NE(line, lines.end()) << result.out;
        const std::string said = line->substr(std::strlen(fact.routine) + 2);
        EXPECT_TRUE(std::regex_match(said, std::regex("[0-9,]+ cases?, " + fact.line))) << *line;
        const bool warned = line + 1 != lines.end() && (line + 1)->starts_with("  warning: ");
        EXPECT_EQ(warned, !fact.warning.empty()) << result.out;
        if (warned && !fact.warning.empty()) {
            EXPECT_TRUE(std::regex_match((line + 1)->substr(11), std::regex(fact.warning))) << *(line + 1);
        }
    }
}

TEST(ThoroughReplay, NoEngineLeavesTheReplayOut)
{
    const auto result = runCheck(clitest::Run({"--library", FAULTY_LIBRARY, "thorough", "AddMonth", "--only", "values",
                                               "--seconds", "2", "--no-engine", "--quiet"},
                                              "AddMonth=wrong?monthend", false, 200));
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    const std::string line = lineOf(result.out, "AddMonth");
    EXPECT_NE(line.find("the reference gives"), std::string::npos) << line;
    EXPECT_EQ(line.find("the server"), std::string::npos) << line;
}

} // namespace

// The thorough run of the built tarnwell-check on the fault-injecting
// library: each fault's line ends with what the server did with its input.
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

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
        const auto result = runCheck(clitest::Run({"--library", FAULTY_LIBRARY, "thorough", c.routine, "--only", "values",
                                                   "--seconds", "2", "--timeout", "1", "--quiet"},
                                                  c.faults, false, 200));
        EXPECT_EQ(result.code, 1) << result.out << result.err;
        const std::string line = lineOf(result.out, c.routine);
        EXPECT_NE(line.find(std::string("; ") + c.ending), std::string::npos) << line;
        EXPECT_EQ(line.find("for no reason the harness knows"), std::string::npos) << line;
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

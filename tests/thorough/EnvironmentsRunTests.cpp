// The environments end to end: the built tarnwell-check, started with TZ and
// LC_ALL unset, on the bundled library (right under every default
// environment) and on the fault-injecting one, each kind of environment
// fault caught with its environment and instant named and a printed command
// that, pasted into a shell, shows it again.
#include "tests/cli/RunCheck.h"
#include "thorough/Environments.h"
#include "thorough/ValueText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace {

using clitest::linesOf;
using clitest::Result;
using clitest::runCheck;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class EnvironmentsRun : public ::testing::Test {
protected:
    // As a server's host may be: neither set.
    void SetUp() override
    {
        unsetenv("TZ");
        unsetenv("LC_ALL");
    }

    static Result thorough(const std::vector<std::string>& more, const std::string& faults)
    {
        std::vector<std::string> args{"--library", FAULTY_LIBRARY, "thorough"};
        args.insert(args.end(), more.begin(), more.end());
        return runCheck(clitest::Run(args, faults));
    }
};

// The line of `routine`, and the command under it.
std::pair<std::string, std::string> reportOf(const Result& result, const std::string& routine)
{
    const std::vector<std::string> lines = linesOf(result.out);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].starts_with(routine + ": "))
            return {lines[i], i + 1 < lines.size() && lines[i + 1].starts_with("  ") ? lines[i + 1].substr(2) : std::string()};
    return {};
}

// The printed command as a user pastes it into bash, with the same faults.
std::pair<int, std::string> pasted(const std::string& command, const std::string& faults)
{
    const clitest::TempDir dir;
    const std::string script = dir.path("call.sh");
    std::ofstream(script) << "export TARNWELL_FAULTS=" << thorough::shellQuoted(faults) << "\n"
                          << "unset TZ LC_ALL\n"
                          << command << "\n";
    FILE* pipe = popen(("bash " + thorough::shellQuoted(script) + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool systemHas(const std::vector<std::string>& locales)
{
    for (const std::string& locale : locales)
        if (!thorough::hasLocale(locale))
            return false;
    return true;
}

TEST_F(EnvironmentsRun, EachKindIsCaughtWithItsEnvironmentNamedAndShownAgain)
{
    struct Case {
        std::string faults;
        std::string routine;
        std::string part;
        std::vector<std::string> line;   // in the routine's line
        std::string command;             // the printed command starts so; empty: no command
        std::string shown;               // in what the pasted command prints
    };
    const Case cases[] = {
        {"FixedPoint=localenumber", "FixedPoint", "environments",
         {"gave '", ",", "under TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8; the reference gives '"},
         "env TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8 ", "library:   FixedPoint("},
        {"ProperCase=ctype", "ProperCase", "environments", {"under TZ=Europe/London LC_ALL=tr_TR.UTF-8; the reference gives"},
         "env TZ=Europe/London LC_ALL=tr_TR.UTF-8 ", "library:   ProperCase("},
        {"DayOfMonth=localday", "DayOfMonth", "environments", {"under TZ=America/Sao_Paulo", "the reference gives"},
         "env TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8 ", "truth:     the client library gives"},
        {"Year=clock", "Year", "environments", {"at 2038-01-19T03:14:08Z", "the reference gives", "(reads the clock)"},
         "", "at 2038-01-19T03:14:08Z gave"},
        {"SetDebuggerOutput=truncating", "SetDebuggerOutput", "values", {"the file a.txt holds", "; the reference's holds"}, "", ""},
        {"IBTempPath=cachedtmp", "IBTempPath", "values", {"IBTempPath() with TMPDIR", "; the reference gives"}, "", ""},
    };
    if (!systemHas({"de_DE.UTF-8", "tr_TR.UTF-8"}))
        GTEST_SKIP() << "this system lacks the locales of the default environments (scripts/packages.txt installs them)";
    for (const Case& c : cases) {
        const Result result = thorough({c.routine, "--only", c.part, "--seconds", "2", "--timeout", "60"}, c.faults);
        ASSERT_EQ(result.code, 1) << c.faults << "\n" << result.out << result.err;
        const auto [line, command] = reportOf(result, c.routine);
        for (const std::string& part : c.line)
            EXPECT_TRUE(contains(line, part)) << c.faults << ": " << line;
        if (c.shown.empty()) {
            // One call does not show it: the line runs the part again.
            EXPECT_TRUE(contains(command, " thorough " + c.routine + " --only " + c.part + " --seed ")) << c.faults << ": " << command;
            const auto [code, out] = pasted(command, c.faults);
            EXPECT_EQ(code, 1) << command << "\n" << out;
            EXPECT_TRUE(contains(out, c.line.front())) << command << "\n" << out;
            continue;
        }
        EXPECT_TRUE(command.starts_with(c.command)) << c.faults << ": " << command;
        EXPECT_TRUE(contains(command, " call ") && contains(command, " " + c.routine + " ")) << command;
        EXPECT_EQ(contains(command, " --at 2038-01-19T03:14:08Z "), c.routine == "Year") << command;
        const auto [code, out] = pasted(command, c.faults);
        EXPECT_EQ(code, 1) << command << "\n" << out;
        EXPECT_TRUE(contains(out, c.shown)) << command << "\n" << out;
        // Not faulty, the library is right there too.
        EXPECT_EQ(pasted(command, "").first, 0) << command;
    }
}

TEST_F(EnvironmentsRun, TheBundledLibraryIsRightUnderEveryDefaultEnvironment)
{
    // Some calls of ValidateStringInRE take a good part of a second; on a
    // busy machine, several seconds.
    const Result result = runCheck(clitest::Run({"thorough", "--only", "environments", "--seconds", "6", "--timeout", "60"}, {}, false, 600));
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_FALSE(contains(result.out, "lacks")) << result.out;
    EXPECT_TRUE(contains(result.out, "63 routines: 63 ok, 0 faulty")) << result.out;
}

TEST_F(EnvironmentsRun, WhatTheSystemLacksIsNamedOnce)
{
    const Result result = thorough({"Left", "--only", "environments", "--seconds", "1", "--environments",
                                    "LC_ALL=xx_YY.UTF-8; TZ=Nowhere/Atlantis LC_ALL=xx_YY.UTF-8; TZ=Europe/London"},
                                   "");
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    std::size_t named = 0;
    for (const std::string& line : linesOf(result.out))
        named += contains(line, "the locale xx_YY.UTF-8") ? 1 : 0;
    EXPECT_EQ(named, 1u) << result.out;
    EXPECT_TRUE(contains(result.out, "This system lacks the time zone Nowhere/Atlantis: the environments with it are skipped."))
        << result.out;
    EXPECT_TRUE(contains(result.out, "Left: ")) << result.out;
}

TEST_F(EnvironmentsRun, RefusesSetsItCannotRead)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"thorough", "--environments", "LANG=C"}, {"thorough", "--environments", "TZ=/etc/passwd"},
          {"call", "--at", "tomorrow", "Year", "1/1/2000"}}) {
        const Result result = runCheck(clitest::Run(args));
        EXPECT_EQ(result.code, 2) << args[1] << ": " << result.out << result.err;
        EXPECT_EQ(linesOf(result.err).size(), 2u) << result.err;
    }
}

} // namespace

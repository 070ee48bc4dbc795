// The environments end to end: the built tarnwell-check, started with TZ and
// LC_ALL unset, on the bundled library (right under every default
// environment) and on the fault-injecting one, through the thorough run and
// through the udf run over the shipped declaration script, with the bundled
// library as its reference and with none. Each kind of environment fault is
// caught with its environment and instant named and a printed command that,
// pasted into a shell, shows it again.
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

    // The shipped script declares the debug output routines in a comment.
    static Result udf(const std::vector<std::string>& more, const std::string& faults, const std::string& library = FAULTY_LIBRARY)
    {
        std::vector<std::string> args{"--library", library, "udf", SHIPPED_SCRIPT, "--commented"};
        args.insert(args.end(), more.begin(), more.end());
        return runCheck(clitest::Run(args, faults, false, 600));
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

bool systemHas(const std::vector<std::string>& locales)
{
    for (const std::string& locale : locales)
        if (!thorough::hasLocale(locale))
            return false;
    return true;
}

// What the line says the library gave under its environment: "'0,0'" of
// "FixedPoint(0, 1) gave '0,0' under TZ=...".
std::string answerUnder(const std::string& line)
{
    const std::size_t gave = line.find(" gave ");
    const std::size_t under = gave == std::string::npos ? gave : line.find(" under ", gave);
    return under == std::string::npos ? std::string() : line.substr(gave + 6, under - gave - 6);
}

const std::string DebugRoutines[] = {"SetDebuggerOutput", "Debug", "CloseDebuggerOutput"};

struct Kind {
    std::string faults;
    std::string routine;
    std::string part;
    std::vector<std::string> line; // in the routine's line
    std::string command;           // the printed `call` starts so; empty: the line runs the part again
    std::string at;                // the instant its --at names
    bool shownAgain = true;        // one call in a fresh process shows the answer the line names
};

// The kinds a reference tells, as the thorough run and the udf run with a reference say them.
const Kind ByReference[] = {
    {"FixedPoint=localenumber", "FixedPoint", "environments",
     {"gave '", ",", "under TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8; the reference gives '"},
     "env TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8 ", "2024-03-04T12:00:00Z"},
    {"ProperCase=ctype", "ProperCase", "environments", {"under TZ=Europe/London LC_ALL=tr_TR.UTF-8; the reference gives"},
     "env TZ=Europe/London LC_ALL=tr_TR.UTF-8 ", "2024-03-04T12:00:00Z"},
    {"DayOfMonth=localday", "DayOfMonth", "environments", {"under TZ=America/Sao_Paulo", "the reference gives"},
     "env TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8 ", "2024-03-04T12:00:00Z"},
    // The base, too, is named in the command: the caller's shell may set others.
    {"Year=clock", "Year", "environments", {"under TZ=UTC LC_ALL=C at 2038-01-19T03:14:08Z", "the reference gives", "(reads the clock)"},
     "env TZ=UTC LC_ALL=C ", "2038-01-19T03:14:08Z"},
    // One call cannot show two answers for one instant.
    {"Year=clockcount", "Year", "environments",
     {"Year(", " and then ", " at the same instant, 2024-03-04T12:00:00Z, under TZ=UTC LC_ALL=C", "(reads the clock)"},
     "env TZ=UTC LC_ALL=C ", "2024-03-04T12:00:00Z", false},
    {"SetDebuggerOutput=truncating", "SetDebuggerOutput", "values", {"the file a.txt holds", "; the reference's holds"}, "", ""},
    {"IBTempPath=cachedtmp", "IBTempPath", "values", {"IBTempPath() with TMPDIR", "; the reference gives"}, "", ""},
};

// With no reference: an answer that changes with the zone or the locale, two
// answers for one instant, what the debug output and IBTempPath must do.
const Kind Alone[] = {
    {"FixedPoint=localenumber", "FixedPoint", "environments",
     {"depends on the locale: FixedPoint(", " under LC_ALL=de_DE.UTF-8 and ", "' in C"},
     "env TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8 ", "2024-03-04T12:00:00Z"},
    {"ProperCase=ctype", "ProperCase", "environments", {"depends on the locale: ProperCase(", " under LC_ALL=tr_TR.UTF-8 and ", " in C"},
     "env TZ=Europe/London LC_ALL=tr_TR.UTF-8 ", "2024-03-04T12:00:00Z"},
    {"DayOfMonth=localday", "DayOfMonth", "environments",
     {"depends on the time zone: DayOfMonth(", " under TZ=America/Sao_Paulo and ", " under TZ=UTC"},
     "env TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8 ", "2024-03-04T12:00:00Z"},
    {"Year=clockcount", "Year", "environments",
     {"Year(", " and then ", " at the same instant, 2024-03-04T12:00:00Z, under TZ=UTC LC_ALL=C", "(reads the clock)"},
     "env TZ=UTC LC_ALL=C ", "2024-03-04T12:00:00Z", false},
    {"SetDebuggerOutput=truncating", "SetDebuggerOutput", "values", {"the file a.txt holds", " instead of "}, "", ""},
    {"IBTempPath=cachedtmp", "IBTempPath", "values", {"IBTempPath() with TMPDIR", " instead of "}, "", ""},
};

// The run's line and command of `kind`, and the command pasted into a
// shell; `options` stand after its instant.
void expectCaught(const Kind& kind, const Result& result, bool judged, const std::string& options = {})
{
    ASSERT_EQ(result.code, 1) << kind.faults << "\n" << result.out << result.err;
    const auto [line, command] = reportOf(result, kind.routine);
    for (const std::string& part : kind.line)
        EXPECT_TRUE(contains(line, part)) << kind.faults << ": " << line;
    if (kind.command.empty()) {
        // One call does not show it: the line runs the part again.
        EXPECT_TRUE(contains(command, " " + kind.routine + " ") && contains(command, " --only " + kind.part + " --seed "))
            << kind.faults << ": " << command;
        const auto [code, out] = clitest::pasted(command, kind.faults);
        EXPECT_EQ(code, 1) << command << "\n" << out;
        EXPECT_TRUE(contains(out, kind.line.front())) << command << "\n" << out;
        return;
    }
    EXPECT_TRUE(command.starts_with(kind.command)) << kind.faults << ": " << command;
    EXPECT_TRUE(contains(command, " call --at " + kind.at + " " + (options.empty() ? "" : options + " "))) << command;
    EXPECT_TRUE(contains(command, " " + kind.routine + " ")) << command;
    if (!kind.shownAgain)
        return;
    const std::string answer = answerUnder(line);
    ASSERT_FALSE(answer.empty()) << line;
    const auto [code, out] = clitest::pasted(command, kind.faults);
    // With no reference, one call is judged only where the truth is known.
    EXPECT_EQ(code, judged || contains(out, "\ntruth: ") ? 1 : 0) << command << "\n" << out;
    EXPECT_TRUE(contains(out, " gave " + answer + "\n")) << command << "\n" << out;
    // Not faulty, the library is right there too.
    const auto [soundCode, soundOut] = clitest::pasted(command, "");
    EXPECT_EQ(soundCode, 0) << command << "\n" << soundOut;
    EXPECT_FALSE(contains(soundOut, " gave " + answer + "\n")) << command << "\n" << soundOut;
}

bool defaultLocales() { return systemHas({"de_DE.UTF-8", "tr_TR.UTF-8"}); }

// The udf run's words for a kind: the routine, and the debug output
// routines beside one of them, which are checked together.
std::vector<std::string> udfWords(const Kind& kind)
{
    std::vector<std::string> words{kind.routine};
    if (kind.part == "values")
        for (const std::string& other : DebugRoutines)
            if (other != kind.routine)
                words.push_back(other);
    words.insert(words.end(), {"--only", kind.part, "--seconds", "2", "--timeout", "60", "--no-engine"});
    return words;
}

TEST_F(EnvironmentsRun, EachKindIsCaughtWithItsEnvironmentNamedAndShownAgain)
{
    if (!defaultLocales())
        GTEST_SKIP() << "this system lacks the locales of the default environments (scripts/packages.txt installs them)";
    for (const Kind& kind : ByReference) {
        SCOPED_TRACE(kind.faults);
        expectCaught(kind, thorough({kind.routine, "--only", kind.part, "--seconds", "2", "--timeout", "60"}, kind.faults), true);
    }
}

TEST_F(EnvironmentsRun, EachKindIsCaughtByTheUdfRunAgainstAReference)
{
    if (!defaultLocales())
        GTEST_SKIP() << "this system lacks the locales of the default environments (scripts/packages.txt installs them)";
    for (const Kind& kind : ByReference) {
        SCOPED_TRACE(kind.faults);
        std::vector<std::string> words = udfWords(kind);
        words.insert(words.end(), {"--reference", BUNDLED_LIBRARY});
        expectCaught(kind, udf(words, kind.faults), true, std::string("--declarations ") + SHIPPED_SCRIPT + " --reference " + BUNDLED_LIBRARY);
    }
}

TEST_F(EnvironmentsRun, EachKindThatNeedsNoReferenceIsCaughtByTheUdfRun)
{
    if (!defaultLocales())
        GTEST_SKIP() << "this system lacks the locales of the default environments (scripts/packages.txt installs them)";
    for (const Kind& kind : Alone) {
        SCOPED_TRACE(kind.faults);
        expectCaught(kind, udf(udfWords(kind), kind.faults), false, std::string("--declarations ") + SHIPPED_SCRIPT);
    }
    // Wrong past 2038, but once for each instant: only a reference tells.
    const Result clock = udf({"Year", "--only", "environments", "--seconds", "2", "--no-engine"}, "Year=clock");
    EXPECT_EQ(clock.code, 0) << clock.out << clock.err;
    EXPECT_TRUE(reportOf(clock, "Year").first.ends_with(" cases, ok (reads the clock)")) << clock.out;
}

// A child that hangs or ends under one environment only: the line names
// the input and the environment, and its command, pasted, ends the same
// way; an end that needs the calls before it runs the part again, under the
// same environments.
TEST_F(EnvironmentsRun, AnEndUnderOneEnvironmentIsShownAgainWithItsInput)
{
    if (!defaultLocales())
        GTEST_SKIP() << "this system lacks the locales of the default environments (scripts/packages.txt installs them)";
    const struct {
        std::string faults;
        std::string environment; // empty: the end needs earlier calls, the line names no input
        std::string end;
    } cases[] = {
        {"Left=hang?tz:Europe/London", "TZ=Europe/London LC_ALL=tr_TR.UTF-8", "Routine Left did not return within 1 s"},
        {"Left=exit:3?tz:Asia/Kolkata", "TZ=Asia/Kolkata LC_ALL=fr_FR.ISO-8859-1", "The library ended the process in routine Left (exit code 3)"},
        {"Left=abort@300?tz:Asia/Kolkata", "", "The library aborted in routine Left (signal 6)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.faults);
        const std::vector<std::string> words{"Left", "--only", "environments", "--seconds", "2", "--timeout", "1", "--no-engine"};
        for (const Result& result : {thorough(words, c.faults), udf(words, c.faults)}) {
            ASSERT_EQ(result.code, 1) << result.out << result.err;
            const auto [line, command] = reportOf(result, "Left");
            EXPECT_TRUE(contains(line, c.end)) << line;
            if (c.environment.empty()) {
                EXPECT_TRUE(contains(line, " cases, Left under TZ=Asia/Kolkata LC_ALL=fr_FR.ISO-8859-1: ")) << line;
                EXPECT_TRUE(contains(command, " --only environments --seed ")) << command;
                EXPECT_FALSE(contains(command, "--environments")) << command;
            } else {
                EXPECT_TRUE(contains(line, " cases, Left('")) << line;
                EXPECT_TRUE(contains(line, ") under " + c.environment + ": ")) << line;
                EXPECT_TRUE(command.starts_with("env " + c.environment + " ")) << command;
            }
            const auto [code, out] = clitest::pasted(command, c.faults);
            EXPECT_EQ(code, 1) << command << "\n" << out;
            EXPECT_TRUE(contains(out, c.end)) << command << "\n" << out;
        }
    }
}

TEST_F(EnvironmentsRun, TheBundledLibraryIsRightUnderEveryDefaultEnvironment)
{
    // Some calls of ValidateStringInRE take a good part of a second; on a
    // busy machine, several seconds.
    const std::vector<std::string> words{"--only", "environments", "--seconds", "6", "--timeout", "60"};
    std::vector<std::string> table{"thorough"};
    table.insert(table.end(), words.begin(), words.end());
    const Result result = runCheck(clitest::Run(table, {}, false, 600));
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_FALSE(contains(result.out, "lacks")) << result.out;
    EXPECT_TRUE(contains(result.out, "63 routines: 63 ok, 0 faulty")) << result.out;
    // With no reference, the library against itself: no answer that changes
    // with the zone or the locale, nothing to warn of.
    std::vector<std::string> declared = words;
    declared.push_back("--no-engine");
    const Result alone = udf(declared, "", BUNDLED_LIBRARY);
    EXPECT_EQ(alone.code, 0) << alone.out << alone.err;
    EXPECT_FALSE(contains(alone.out, "lacks")) << alone.out;
    EXPECT_FALSE(contains(alone.out, "warning")) << alone.out;
    EXPECT_TRUE(linesOf(alone.out).back() == "63 functions: 63 ok, 0 faulty") << alone.out;
}

TEST_F(EnvironmentsRun, WhatTheSystemLacksIsNamedOnce)
{
    const std::vector<std::string> words{"Left", "--only", "environments", "--seconds", "1", "--environments",
                                         "LC_ALL=xx_YY.UTF-8; TZ=Nowhere/Atlantis LC_ALL=xx_YY.UTF-8; TZ=Europe/London"};
    for (const Result& result : {thorough(words, ""), udf(words, "")}) {
        EXPECT_EQ(result.code, 0) << result.out << result.err;
        std::size_t named = 0;
        for (const std::string& line : linesOf(result.out))
            named += contains(line, "the locale xx_YY.UTF-8") ? 1 : 0;
        EXPECT_EQ(named, 1u) << result.out;
        EXPECT_TRUE(contains(result.out, "This system lacks the time zone Nowhere/Atlantis: the environments with it are skipped."))
            << result.out;
        EXPECT_TRUE(contains(result.out, "Left: ")) << result.out;
    }
}

TEST_F(EnvironmentsRun, RefusesSetsItCannotRead)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"thorough", "--environments", "LANG=C"}, {"thorough", "--environments", "TZ=/etc/passwd"},
          {"udf", SHIPPED_SCRIPT, "--environments", "TZ=UTC; LC_ALL=C LC_ALL=C"}, {"call", "--at", "tomorrow", "Year", "1/1/2000"}}) {
        const Result result = runCheck(clitest::Run(args));
        EXPECT_EQ(result.code, 2) << args[1] << ": " << result.out << result.err;
        EXPECT_EQ(linesOf(result.err).size(), 2u) << result.err;
    }
}

} // namespace

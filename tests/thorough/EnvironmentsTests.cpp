// The environments of the run: their sets, the instants, the clock the
// library reads, and the environments part on the fault-injecting library
// with no reference.
#include "bindings/Signature.h"
#include "bindings/ibase.h"
#include "support/ClockControl.h"
#include "support/Failure.h"
#include "thorough/EnvironmentsPart.h"
#include "thorough/Libraries.h"

#include <gtest/gtest.h>

#include <ctime>
#include <dlfcn.h>
#include <sys/time.h>

namespace {

using namespace thorough;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Environments, SetsAreReadAfterTheBase)
{
    struct Case {
        std::string text;
        std::vector<Environment> expected;
    };
    const Case cases[] = {
        {"", {{"UTC", "C"}}},
        {"TZ=Europe/London LC_ALL=tr_TR.UTF-8", {{"UTC", "C"}, {"Europe/London", "tr_TR.UTF-8"}}},
        {" LC_ALL=de_DE.UTF-8 ;TZ=Asia/Kolkata; ", {{"UTC", "C"}, {"UTC", "de_DE.UTF-8"}, {"Asia/Kolkata", "C"}}},
        {"TZ=UTC LC_ALL=C; TZ=Pacific/Apia; TZ=Pacific/Apia", {{"UTC", "C"}, {"Pacific/Apia", "C"}}},
        {"TZ=EST5EDT,M3.2.0,M11.1.0", {{"UTC", "C"}, {"EST5EDT,M3.2.0,M11.1.0", "C"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseEnvironments(c.text), c.expected) << c.text;
}

TEST(Environments, RefusesWhatIsNotAZoneOrALocale)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"LANG=C", "not 'LANG=C'"},
        {"TZ=UTC TZ=Europe/London", "not 'TZ=Europe/London'"},
        {"TZ=/etc/passwd", "does not name"},
        {"TZ=../../etc/passwd", "does not name"},
        {"LC_ALL=", "does not name"},
        {"LC_ALL=$(reboot)", "does not name"},
    };
    for (const Case& c : cases) {
        try {
            parseEnvironments(c.text);
            ADD_FAILURE() << c.text << " was read";
        } catch (const Failure& failure) {
            EXPECT_TRUE(contains(failure.what(), c.message)) << c.text << ": " << failure.what();
        }
    }
}

TEST(Environments, WhatTheSystemLacksIsNamedOnceAndSkipped)
{
    std::vector<std::string> missing;
    const std::vector<Environment> kept = availableEnvironments(
        parseEnvironments("TZ=Nowhere/Atlantis; TZ=Nowhere/Atlantis LC_ALL=xx_YY.UTF-8; LC_ALL=xx_YY.UTF-8; TZ=UTC LC_ALL=C.UTF-8"), missing);
    EXPECT_EQ(kept, (std::vector<Environment>{{"UTC", "C"}, {"UTC", "C.UTF-8"}}));
    EXPECT_EQ(missing, (std::vector<std::string>{"the time zone Nowhere/Atlantis", "the locale xx_YY.UTF-8"}));
}

TEST(Environments, CommandsNameTheSetForAShell)
{
    EXPECT_EQ(environmentText({"Europe/London", "tr_TR.UTF-8"}), "TZ=Europe/London LC_ALL=tr_TR.UTF-8");
    EXPECT_EQ(environmentCommand({"<+0530>-5:30", "C"}), "env 'TZ=<+0530>-5:30' LC_ALL=C");
}

TEST(Environments, ACommandIsPlacedUnderItsEnvironmentAndInstant)
{
    struct Case {
        std::string command;
        std::optional<Environment> environment;
        std::optional<clockcontrol::Seconds> at;
        std::string placed;
    };
    const Case cases[] = {
        {"/p/tarnwell-check --library /l.so call Year 1/1/2000", std::nullopt, std::nullopt,
         "/p/tarnwell-check --library /l.so call Year 1/1/2000"},
        {"/p/tarnwell-check --library /l.so call Year 1/1/2000", Environment{"Europe/London", "tr_TR.UTF-8"}, std::nullopt,
         "env TZ=Europe/London LC_ALL=tr_TR.UTF-8 /p/tarnwell-check --library /l.so call Year 1/1/2000"},
        {"/p/t --library '/a call b/l.so' call Year call", std::nullopt, 0,
         "/p/t --library '/a call b/l.so' call --at 1970-01-01T00:00:00Z Year call"},
        {"/p/t --library $'/a\\\\ call\\x01\\' call/l.so' call Left 'it'\\''s' 1", Environment{"UTC", "de_DE.UTF-8"}, 2147483648,
         "env TZ=UTC LC_ALL=de_DE.UTF-8 /p/t --library $'/a\\\\ call\\x01\\' call/l.so' call --at 2038-01-19T03:14:08Z Left 'it'\\''s' 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placedCommand(c.command, c.environment, c.at), c.placed) << c.command;
}

TEST(Instants, AreWrittenAndReadInUtc)
{
    struct Case {
        std::string text;
        clockcontrol::Seconds seconds;
        std::string written;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0, "1970-01-01T00:00:00Z"},
        {"2038-01-19T03:14:08Z", 2147483648, "2038-01-19T03:14:08Z"},
        {"2024-02-29", 1709164800, "2024-02-29T00:00:00Z"},
        {"2024-03-10 00:30", 1710030600, "2024-03-10T00:30:00Z"},
        {"1969-12-31T23:59:59Z", -1, "1969-12-31T23:59:59Z"},
        {"0001-01-01T00:00:00Z", -62135596800, "0001-01-01T00:00:00Z"},
        {"2101-03-01T12:00:00Z", 4139121600, "2101-03-01T12:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseInstant(c.text), c.seconds) << c.text;
        EXPECT_EQ(instantText(c.seconds), c.written) << c.text;
    }
    for (const char* bad : {"", "2023-02-29", "2024-13-01", "2024-01-01T24:00:00Z", "2024-01-01T10:00:00+01", "yesterday",
                            "2024-01-01T10", "10000-01-01"})
        EXPECT_THROW(parseInstant(bad), Failure) << bad;
}

TEST(Instants, IncludeTheChangesOfOffsetOfTheZoneInForce)
{
    if (!hasTimeZone("Europe/London"))
        GTEST_SKIP() << "this system lacks the time zone Europe/London";
    applyEnvironment({"Europe/London", "C"});
    const std::vector<Instant> instants = instantsOfThisZone();
    applyEnvironment(baseEnvironment());
    // 27 October 2024, 01:00 UTC: the end of summer time.
    const auto change = std::find_if(instants.begin(), instants.end(), [](const Instant& i) { return i.seconds == 1729990800; });
    ASSERT_NE(change, instants.end());
    EXPECT_TRUE(contains(change->why, "Europe/London")) << change->why;
    const auto past2038 = std::find_if(instants.begin(), instants.end(), [](const Instant& i) { return i.seconds == 2147483648; });
    EXPECT_NE(past2038, instants.end());
}

// The clock as a loaded library finds it: through the loader's global scope.
template <class Function>
Function loaded(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

TEST(ClockControl, ALoadedLibraryReadsTheFixedInstantAndOnlyTheWallClockStands)
{
    ASSERT_TRUE(clockcontrol::clockIsInterposed());
    const auto timeOf = loaded<time_t (*)(time_t*)>("time");
    const auto timeOfDay = loaded<int (*)(struct timeval*, void*)>("gettimeofday");
    const auto clockOf = loaded<int (*)(clockid_t, struct timespec*)>("clock_gettime");
    struct timespec before {};
    clockOf(CLOCK_MONOTONIC, &before);
    const uint64_t reads = clockcontrol::readsOfFixedClock();
    {
        const clockcontrol::FixedNow fixed(2147483648);
        EXPECT_EQ(timeOf(nullptr), 2147483648);
        struct timeval tv {};
        EXPECT_EQ(timeOfDay(&tv, nullptr), 0);
        EXPECT_EQ(tv.tv_sec, 2147483648);
        EXPECT_EQ(tv.tv_usec, 0);
        struct timespec wall {};
        EXPECT_EQ(clockOf(CLOCK_REALTIME, &wall), 0);
        EXPECT_EQ(wall.tv_sec, 2147483648);
        struct timespec steady {};
        clockOf(CLOCK_MONOTONIC, &steady);
        EXPECT_GE(steady.tv_sec, before.tv_sec);
        EXPECT_LT(steady.tv_sec - before.tv_sec, 3600);
    }
    EXPECT_EQ(clockcontrol::readsOfFixedClock() - reads, 3u);
    EXPECT_FALSE(clockcontrol::fixedNow());
    // The real clock again: this year, not 2038.
    EXPECT_LT(timeOf(nullptr), 2147483648);
    EXPECT_GT(timeOf(nullptr), 1700000000);
}

// No reference: the part judges the library by itself.
class NoProgress : public Progress {
public:
    void starting(const bindings::Signature&, const Input&) override {}
    void finished() override {}
};

class FaultyAlone : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ibase::bindClientLibrary();
        libraries_ = new BoundLibraries(bindings::tarnwellSignatures(), ENVIRONMENTS_TEST_FAULTY, "");
    }
    static void TearDownTestSuite()
    {
        delete libraries_;
        libraries_ = nullptr;
    }

    static void setFaults(const std::string& plan)
    {
        void* handle = dlopen(ENVIRONMENTS_TEST_FAULTY, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        const auto configure = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "tarnwell_faults"));
        ASSERT_NE(configure, nullptr);
        ASSERT_EQ(configure(plan.c_str()), 0) << plan;
        dlclose(handle);
    }

    static PartOutcome run(const std::string& routine, const std::vector<Environment>& environments)
    {
        NoProgress progress;
        PartContext context(*libraries_, progress);
        context.seed = 7;
        context.environments = environments;
        context.deadline = Clock::now() + std::chrono::seconds(1);
        EnvironmentsPart part;
        return part.run(*libraries_->find(routine), context);
    }

    static BoundLibraries* libraries_;
};

BoundLibraries* FaultyAlone::libraries_ = nullptr;

bool available(const std::vector<Environment>& environments)
{
    std::vector<std::string> missing;
    return availableEnvironments(environments, missing).size() == environments.size();
}

TEST_F(FaultyAlone, AnAnswerThatChangesWithTheZoneOrTheLocaleIsAFault)
{
    struct Case {
        std::string plan;
        std::string routine;
        Environment environment;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"FixedPoint=localenumber", "FixedPoint", {"UTC", "de_DE.UTF-8"},
         {"depends on the locale: FixedPoint(", "under LC_ALL=de_DE.UTF-8 and ", "' in C"}},
        {"ProperCase=ctype", "ProperCase", {"Europe/London", "tr_TR.UTF-8"},
         {"depends on the locale: ProperCase(", "under LC_ALL=tr_TR.UTF-8"}},
        {"DayOfMonth=localday", "DayOfMonth", {"America/Sao_Paulo", "de_DE.UTF-8"},
         {"depends on the time zone: DayOfMonth(", "under TZ=America/Sao_Paulo and ", "under TZ=UTC"}},
        {"DayOfMonth=localday", "DayOfMonth", {"Asia/Kolkata", "C"}, {"depends on the time zone: DayOfMonth("}},
    };
    for (const Case& c : cases) {
        const std::vector<Environment> environments{baseEnvironment(), c.environment};
        if (!available(environments)) {
            ADD_FAILURE() << "this system lacks " << environmentText(c.environment) << " (scripts/packages.txt installs it)";
            continue;
        }
        setFaults(c.plan);
        const PartOutcome outcome = run(c.routine, environments);
        ASSERT_TRUE(outcome.fault) << c.plan << " under " << environmentText(c.environment);
        for (const std::string& part : c.said)
            EXPECT_TRUE(contains(outcome.fault->message, part)) << c.plan << ": " << outcome.fault->message;
        ASSERT_TRUE(outcome.fault->environment);
        EXPECT_EQ(*outcome.fault->environment, c.environment);
        EXPECT_EQ(outcome.fault->at, FirstInstant);
        EXPECT_TRUE(outcome.fault->input);
        // The same library with no fault is the same everywhere.
        setFaults("");
        EXPECT_FALSE(run(c.routine, environments).fault) << c.routine;
    }
}

TEST_F(FaultyAlone, ARoutineThatReadsTheClockIsMarkedAndNotFaultedForIt)
{
    setFaults("Year=clock");
    const PartOutcome outcome = run("Year", {baseEnvironment(), {"Asia/Kolkata", "C"}});
    EXPECT_FALSE(outcome.fault) << outcome.fault->message;
    EXPECT_EQ(outcome.marks, std::vector<std::string>{"reads the clock"});
    setFaults("");
    EXPECT_TRUE(run("Year", {baseEnvironment()}).marks.empty());
}

TEST_F(FaultyAlone, ARoutineThatReadsTheClockMustGiveOneAnswerForOneInstant)
{
    setFaults("Year=clockcount");
    const PartOutcome outcome = run("Year", {baseEnvironment()});
    ASSERT_TRUE(outcome.fault);
    for (const char* part : {"Year(", " and then ", " at the same instant, ", "under TZ=UTC LC_ALL=C"})
        EXPECT_TRUE(contains(outcome.fault->message, part)) << outcome.fault->message;
    EXPECT_TRUE(outcome.fault->at);
    // The base too: a command must not run under the caller's zone and locale.
    EXPECT_EQ(outcome.fault->environment, baseEnvironment());
}

// An answer of the process, not of the environment: one in each child.
TEST_F(FaultyAlone, AnAnswerThatChangesFromProcessToProcessIsNoFaultOfTheEnvironment)
{
    setFaults("IntegerAbs=processid");
    const PartOutcome outcome = run("IntegerAbs", {baseEnvironment(), {"Asia/Kolkata", "de_DE.UTF-8"}});
    EXPECT_FALSE(outcome.fault) << outcome.fault->message;
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_TRUE(contains(outcome.warnings[0], "gives another answer in another process: IntegerAbs(")) << outcome.warnings[0];
    setFaults("");
    EXPECT_TRUE(run("IntegerAbs", {baseEnvironment(), {"Asia/Kolkata", "de_DE.UTF-8"}}).warnings.empty());
}

TEST_F(FaultyAlone, ARoutineWhoseAnswerFollowsTmpdirIsNamed)
{
    setFaults("");
    const PartOutcome follows = run("IBTempPath", {baseEnvironment()});
    EXPECT_FALSE(follows.fault) << follows.fault->message;
    EXPECT_EQ(follows.marks, std::vector<std::string>{"its answers follow $TMPDIR"});
    // One that keeps its first answer follows nothing.
    setFaults("IBTempPath=cachedtmp");
    EXPECT_TRUE(run("IBTempPath", {baseEnvironment()}).marks.empty());
    EXPECT_TRUE(run("Left", {baseEnvironment()}).marks.empty());
}

} // namespace

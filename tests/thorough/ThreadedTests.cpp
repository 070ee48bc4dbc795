// Many threads with inputs of their own: the bundled library gives every
// thread its single-thread answers; a routine's own static buffer, and state
// that two routines share, are caught with the routine and the input named.
#include "tests/thorough/ThreadedLibraries.h"
#include "thorough/Threaded.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <limits>

namespace {

using namespace threadstest;
using thorough::ContentionBudget;
using thorough::runContended;

class Contended : public testing::Test {
protected:
    // Cleared before each test as well as after it, so a plan left by a test of another fixture
    // has no effect here.
    void SetUp() override { setFaults(""); }
    void TearDown() override { setFaults(""); }

    static thorough::ContentionFinding contend(const Library& library, const std::string& routine,
                                               long long answersPerThread = 2400)
    {
        const bindings::DynamicCall& call = library[routine];
        // The 96 inputs follow from the signature alone, so each run of a routine gets the same
        // ones.
        return runContended(call, variedInputs(call.signature(), 96), ContentionBudget{8, answersPerThread, std::chrono::milliseconds(1000)});
    }
};

TEST_F(Contended, BundledLibraryGivesEveryThreadItsOwnAnswers)
{
    for (const bindings::Signature& signature : bindings::tarnwellSignatures()) {
        if (keepsProcessState(signature.name))
            continue;
        const auto finding = contend(bundled(), signature.name, 400);
        // No changed answers would also be true of a run that gave no answers at all.
        EXPECT_GT(finding.answers, 0) << signature.name;
        EXPECT_EQ(finding.changed, 0) << signature.name;
        EXPECT_EQ(finding.fault, "") << signature.name;
    }
}

// A per-routine static result buffer, for each kind of result.
class StaticBuffer : public Contended, public testing::WithParamInterface<const char*> {};

TEST_P(StaticBuffer, IsCaughtWithTheInputAndBothAnswers)
{
    const std::string routine = GetParam();
    // The plan names just the routine under test, so the others in the library keep their answers.
    setFaults(routine + "=static");
    // Many answers: on a busy machine with few cores the threads overlap rarely.
    const auto finding = contend(faulty(), routine, 20000);
    EXPECT_EQ(finding.routine, routine);
    EXPECT_GT(finding.changed, 0) << routine;
    // Some answers must still be right: the fault shows only where threads overlap, not on each
    // call.
    EXPECT_GT(finding.answers, finding.changed);
    // Has to end the test on failure, since the lines below read the example.
    ASSERT_TRUE(finding.example.has_value()) << routine;
    EXPECT_FALSE(thorough::sameValue(finding.example->contended, finding.example->alone));
    // The single-thread answer is the right one.
    EXPECT_TRUE(thorough::sameValue(finding.example->alone, bundled()[routine].call(finding.example->input)));
}

INSTANTIATE_TEST_SUITE_P(ResultKinds, StaticBuffer, testing::Values("Left", "DayOfYear", "AddMonth", "RoundFloat"));

// The threads on one processor, as on a machine whose other cores are busy:
// they take turns and seldom stop between a call's return and the reading
// of its answer unless the run makes them, as the server's threads may stop
// there too.
class OneProcessor {
public:
    OneProcessor()
    {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { sched_setaffinity(0, sizeof before_, &before_); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t before_;
};

class ResultLeftInAStaticBuffer : public Contended, public testing::WithParamInterface<const char*> {};

TEST_P(ResultLeftInAStaticBuffer, IsCaughtWhenTheThreadsShareOneProcessor)
{
    const std::string routine = GetParam();
    setFaults(routine + "=static");
    const OneProcessor pinned;
    const auto finding = contend(faulty(), routine, 20000);
    // Without a pause between return and reading, about 1 answer in 10,000 changed here.
    EXPECT_GT(finding.changed * 100, finding.answers) << finding.changed << " of " << finding.answers;
}

INSTANTIATE_TEST_SUITE_P(ByAddress, ResultLeftInAStaticBuffer, testing::Values("Left", "AddMonth"));

TEST_F(Contended, StateSharedWithAnotherRoutineIsRightForOneRoutineAlone)
{
    setFaults("CDOWLong=crossed;CMonthLong=crossed");
    // Both routines carry the fault but only one of them is called, so the state they share is
    // never overwritten by the partner. The mixed run below sets the same plan and does find it.
    const auto finding = contend(faulty(), "CDOWLong");
    EXPECT_GT(finding.answers, 0);
    EXPECT_EQ(finding.changed, 0);
}

TEST_F(Contended, AFaultUnderContentionIsReported)
{
    setFaults("Left=segv@200");
    const auto finding = contend(faulty(), "Left");
    // The crash comes back as text in the finding and the test process goes on, so the other tests
    // still run.
    EXPECT_EQ(finding.fault, "Access violation in routine Left");
}

std::vector<thorough::MixedRoutine> everyRoutine(const Library& library)
{
    std::vector<thorough::MixedRoutine> routines;
    for (const bindings::Signature& signature : bindings::tarnwellSignatures())
        if (!keepsProcessState(signature.name))
            routines.push_back({&library[signature.name], variedInputs(signature, 24)});
    return routines;
}

TEST_F(Contended, MixedRunOfTheBundledLibraryChangesNothing)
{
    for (const auto& finding : thorough::runMixed(everyRoutine(bundled()), 8, std::chrono::milliseconds(400))) {
        EXPECT_EQ(finding.changed, 0) << finding.routine;
        EXPECT_EQ(finding.fault, "") << finding.routine;
    }
}

// The two that share their state beside four others that do not, each
// routine on a thread most of the time: their calls overlap often enough to
// be seen also under a sanitizer, whose instrumentation leaves a narrow
// moment to overlap in (among every routine of the table, none may be seen).
TEST_F(Contended, MixedRunCatchesStateSharedBetweenTwoRoutines)
{
    setFaults("CDOWLong=crossed;CMonthLong=crossed");
    std::vector<thorough::MixedRoutine> routines;
    for (const char* name : {"CDOWLong", "CMonthLong", "Left", "DayOfWeek", "Modulo", "StringLength"})
        routines.push_back({&faulty()[name], variedInputs(faulty()[name].signature(), 24)});
    long long crossedChanges = 0;
    for (const auto& finding : thorough::runMixed(routines, 8, std::chrono::milliseconds(1500))) {
        EXPECT_GT(finding.answers, 0) << finding.routine;
        if (finding.routine == "CDOWLong" || finding.routine == "CMonthLong") {
            crossedChanges += finding.changed;
            if (finding.changed > 0) {
                ASSERT_TRUE(finding.example.has_value());
                EXPECT_FALSE(thorough::sameValue(finding.example->contended, finding.example->alone));
            }
        } else {
            EXPECT_EQ(finding.changed, 0) << finding.routine;
        }
    }
    EXPECT_GT(crossedChanges, 0);
}

TEST(SameValue, ComparesDoublesByTheirBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // By value NaN differs from itself, and 0.0 equals -0.0. By bits it is the other way round, so
    // a routine that gives NaN twice counts as unchanged and a flipped sign of zero as changed.
    EXPECT_TRUE(thorough::sameValue(nan, nan));
    EXPECT_FALSE(thorough::sameValue(0.0, -0.0));
    EXPECT_TRUE(thorough::sameValue(std::string("a"), std::string("a")));
    // Values of different kinds are never the same, even when both are the number 1.
    EXPECT_FALSE(thorough::sameValue(int32_t{1}, 1.0));
    EXPECT_TRUE(thorough::sameValue(std::monostate{}, std::monostate{}));
    EXPECT_FALSE(thorough::sameValue(ISC_QUAD{1, 2}, ISC_QUAD{1, 3}));
}

TEST(RunTogether, RethrowsTheFirstErrorAfterEveryThreadEnded)
{
    std::atomic<int> ended{0};
    EXPECT_THROW(thorough::runTogether(6, [&](int index) {
        // Counted before the throw, so the thread that fails is included and the total is 6, not
        // 5.
        ++ended;
        if (index == 3)
            throw std::runtime_error("three");
    }), std::runtime_error);
    // All six are counted by the time the exception arrives, so the one failure did not cut the
    // others short.
    EXPECT_EQ(ended.load(), 6);
}

} // namespace

// The worker loop on the fault-injecting library, steered through its
// control routines.
#include "stress/Stress.h"
#include "support/Failure.h"
#include "tests/stress/Workers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using stresstest::StressTest;
using stresstest::waitFor;
using stresstest::waitForNoWorkers;

// The control routines of the library that the harness bound.
const testsupport::FaultControl& faults()
{
    static const testsupport::FaultControl bound(STRESS_TEST_LIBRARY);
    return bound;
}

class FaultyStressTest : public StressTest {
protected:
    void TearDown() override
    {
        StressTest::TearDown();
        faults().configure("");
    }
};

struct Reports {
    std::mutex mutex;
    std::vector<stress::WorkerFailure> failures;
    std::set<std::thread::id> threads;
};

struct FailureCase {
    const char* faults;
    const char* message;
};

TEST_F(FaultyStressTest, FailureLeavesEachWorkerAndIsReportedOnItsThread)
{
    const FailureCase cases[] = {
        {"CDOWLong=wrong", "Error executing function #8, CDOWLong"},
        {"GenerateSndxIndex=wrong", "Error executing function #66, GenerateSndxIndex"},
        {"Mid=segv", "Access violation in routine Mid"},
        {"AddMonth=fpe", "Arithmetic fault in routine AddMonth"},
    };
    constexpr int Workers = 3;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.faults);
        ASSERT_EQ(faults().configure(c.faults), 0);
        stress::setStopThreads(false);
        Reports reports;
        int runs = 0;
        for (int i = 0; i < Workers; ++i)
            stress::startWorker([&] { ++runs; }, [&](const stress::WorkerFailure& failure) {
                std::lock_guard hold(reports.mutex);
                reports.failures.push_back(failure);
                reports.threads.insert(std::this_thread::get_id());
            });
        ASSERT_TRUE(waitForNoWorkers());

        EXPECT_EQ(runs, 0);
        ASSERT_EQ(reports.failures.size(), static_cast<std::size_t>(Workers));
        for (const stress::WorkerFailure& failure : reports.failures) {
            EXPECT_EQ(failure.kind, "Failure");
            EXPECT_EQ(failure.message, c.message);
            EXPECT_EQ(failure.position, "TestAllFunctions");
        }
        // Thread ids of ended threads may be reused, so only the test's own is excluded.
        EXPECT_EQ(reports.threads.count(std::this_thread::get_id()), 0u);
    }
}

TEST_F(FaultyStressTest, RunsBeforeTheFaultAreCountedAndEachWorkerEndsAtItsFailure)
{
    // CDOWLong fails from its 20th call on: the 19 runs before are counted
    // by whichever worker made them, and every worker ends at its next run.
    ASSERT_EQ(faults().configure("CDOWLong=wrong@20"), 0);
    std::vector<int64_t> runs(4, 0);
    std::atomic<int> failed{0};
    for (std::size_t i = 0; i < runs.size(); ++i)
        stress::startWorker([&, i] { ++runs[i]; }, [&](const stress::WorkerFailure&) { ++failed; });
    ASSERT_TRUE(waitForNoWorkers());
    EXPECT_EQ(failed.load(), 4);
    int64_t total = 0;
    for (int64_t r : runs)
        total += r;
    EXPECT_EQ(total, 19);
}

TEST_F(FaultyStressTest, RunUnderWayWhenTheFlagIsSetIsCountedAndNoOtherStarts)
{
    // SubStr (entry 45) hangs until the faults are replaced, so the stop
    // lands in the middle of the first run.
    ASSERT_EQ(faults().configure("SubStr=hang"), 0);
    int runs = 0;
    stress::startWorker([&] { ++runs; }, [](const stress::WorkerFailure& failure) { ADD_FAILURE() << failure.message; });
    ASSERT_TRUE(waitFor([] { return faults().calls("SubStr") >= 1; }));
    stress::setStopThreads(true);
    ASSERT_EQ(faults().configure(""), 0); // releases the hung call and resets the call counts
    ASSERT_TRUE(waitForNoWorkers());

    EXPECT_EQ(runs, 1);
    // A second run would have called entry 0 again.
    EXPECT_EQ(faults().calls("AddMonth"), 0);
}

TEST_F(FaultyStressTest, ARunStartsWithTheOutputOnStandardOutputAndEndsClosingItAfterTheStop)
{
    ASSERT_EQ(faults().configure("SetDebuggerOutput=1;CloseDebuggerOutput=1"), 0);
    stress::setStopThreads(true);
    stress::beginRun();
    EXPECT_FALSE(stress::stopThreads());
    stress::endRun();
    EXPECT_TRUE(stress::stopThreads());
    EXPECT_EQ(faults().outputLog(), "SetDebuggerOutput(STDOUT)=1\nCloseDebuggerOutput()=1\n");
    ASSERT_EQ(faults().configure("CloseDebuggerOutput=segv"), 0);
    // A fault while closing is the library's, reported; the stop stands.
    stress::setStopThreads(false);
    EXPECT_THROW(stress::endRun(), Failure);
    EXPECT_TRUE(stress::stopThreads());
}

} // namespace


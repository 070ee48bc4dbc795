// The worker loop on the real library.
#include "stress/Stress.h"
#include "support/Failure.h"
#include "tests/stress/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using stresstest::StressTest;
using stresstest::waitFor;
using stresstest::waitForNoWorkers;

TEST_F(StressTest, WorkerEndsAtOnceWhenTheFlagIsSet)
{
    stress::setStopThreads(true);
    int runs = 0;
    EXPECT_EQ(stress::MultiThreadWorker([&] { ++runs; }), 0);
    EXPECT_EQ(runs, 0);
}

TEST_F(StressTest, NoRunStartsAfterTheFlagWasSeen)
{
    // The update of the third run sets the flag; the loop must see it before
    // it begins a fourth run.
    int runs = 0;
    EXPECT_EQ(stress::MultiThreadWorker([&] {
                  if (++runs == 3)
                      stress::setStopThreads(true);
              }),
              0);
    EXPECT_EQ(runs, 3);
}

TEST_F(StressTest, CounterUpdateRunsUnderLabelLock)
{
    bool heldDuringUpdate = false;
    stress::MultiThreadWorker([&] {
        // try_lock on a mutex this thread holds is undefined; ask from another thread.
        std::thread probe([&] {
            heldDuringUpdate = !stress::LabelLock().try_lock();
            if (!heldDuringUpdate)
                stress::LabelLock().unlock();
        });
        probe.join();
        stress::setStopThreads(true);
    });
    EXPECT_TRUE(heldDuringUpdate);
    ASSERT_TRUE(stress::LabelLock().try_lock());
    stress::LabelLock().unlock();
}

// Pressing "Start test" twice: two workers on each of two counters. Each
// counter must equal the completed runs of its two workers; an update
// outside LabelLock loses counts (and is a data race).
TEST_F(StressTest, SharedCountersCountEveryRunOfTheirWorkers)
{
    constexpr int Counters = 2;
    constexpr int PerCounter = 2;
    std::vector<int64_t> shared(Counters, 0);
    std::vector<int64_t> own(Counters * PerCounter, 0);
    for (int worker = 0; worker < Counters * PerCounter; ++worker) {
        stress::startWorker(
            [&, worker] {
                ++shared[static_cast<std::size_t>(worker % Counters)];
                ++own[static_cast<std::size_t>(worker)];
            },
            [](const stress::WorkerFailure& failure) { ADD_FAILURE() << failure.message; });
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard hold(stress::LabelLock());
        for (int64_t runs : own)
            if (runs < 5)
                return false;
        return true;
    }));

    // With LabelLock held no update is under way: each worker is in a run,
    // waiting to count one, or about to read the flag.
    std::vector<int64_t> atStop;
    {
        std::lock_guard hold(stress::LabelLock());
        atStop = own;
        stress::setStopThreads(true);
    }
    ASSERT_TRUE(waitForNoWorkers());

    for (int counter = 0; counter < Counters; ++counter)
        EXPECT_EQ(shared[counter], own[counter] + own[counter + Counters]) << "counter " << counter;
    for (std::size_t worker = 0; worker < own.size(); ++worker) {
        // At most the run under way at the stop is added, never a new one.
        EXPECT_GE(own[worker] - atStop[worker], 0) << "worker " << worker;
        EXPECT_LE(own[worker] - atStop[worker], 1) << "worker " << worker;
    }
}

TEST_F(StressTest, LiveWorkersCountsStartedWorkersUntilTheyEnd)
{
    ASSERT_EQ(stress::liveWorkers(), 0);
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i)
        stress::startWorker([] {}, [](const stress::WorkerFailure&) {}, [&] { ++ended; });
    // Counted from the start, before a thread may even have run.
    EXPECT_EQ(stress::liveWorkers(), 3);
    stress::setStopThreads(true);
    ASSERT_TRUE(waitForNoWorkers());
    EXPECT_EQ(ended.load(), 3);
}

TEST_F(StressTest, CallbacksAreReleasedBeforeTheWorkerStopsCountingAsLive)
{
    // The callbacks may own the caller's state: once liveWorkers() reads 0
    // no worker may hold them any more.
    auto state = std::make_shared<int>(0);
    std::weak_ptr<int> watch = state;
    stress::startWorker([state] { stress::setStopThreads(true); }, [state](const stress::WorkerFailure&) {},
                        [state] {});
    state.reset();
    ASSERT_TRUE(waitForNoWorkers());
    EXPECT_TRUE(watch.expired());
}

struct Observed {
    std::mutex mutex;
    std::vector<std::string> events;
    std::optional<stress::WorkerFailure> failure;
    std::thread::id reportThread;

    void add(std::string event)
    {
        std::lock_guard hold(mutex);
        events.push_back(std::move(event));
    }
};

TEST_F(StressTest, FailureOfTheCounterUpdateIsReportedOnTheWorkersThread)
{
    Observed seen;
    stress::startWorker([] { throw std::logic_error("label gone"); },
                        [&](const stress::WorkerFailure& failure) {
                            std::lock_guard hold(seen.mutex);
                            seen.failure = failure;
                            seen.reportThread = std::this_thread::get_id();
                            seen.events.push_back("report");
                        },
                        [&] { seen.add("ended"); });
    ASSERT_TRUE(waitForNoWorkers());

    std::lock_guard hold(seen.mutex);
    ASSERT_TRUE(seen.failure.has_value());
    EXPECT_EQ(seen.failure->kind, "std::logic_error");
    EXPECT_EQ(seen.failure->message, "label gone");
    EXPECT_EQ(seen.failure->position, "the counter update");
    EXPECT_NE(seen.reportThread, std::this_thread::get_id());
    EXPECT_EQ(seen.events, (std::vector<std::string>{"report", "ended"}));
    // Released on the way out, although the update raised.
    ASSERT_TRUE(stress::LabelLock().try_lock());
    stress::LabelLock().unlock();
}

TEST_F(StressTest, WorkerRunsWithTheStartingThreadsFloatingPointEnvironment)
{
    std::fenv_t saved;
    ASSERT_EQ(std::fegetenv(&saved), 0);
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    std::atomic<int> rounding{-1};
    // The suite may or may not pass with another rounding; either callback
    // tells what the worker's thread had.
    stress::startWorker(
        [&] {
            rounding = std::fegetround();
            stress::setStopThreads(true);
        },
        [&](const stress::WorkerFailure&) { rounding = std::fegetround(); });
    std::fesetenv(&saved);
    ASSERT_TRUE(waitForNoWorkers());
    EXPECT_EQ(rounding.load(), FE_UPWARD);
}

struct ErrorTextCase {
    stress::WorkerFailure failure;
    const char* module;
    const char* text;
};

TEST(ApplicationErrorText, NamesKindModuleAndPositionThenTheMessageWithAFullStop)
{
    const ErrorTextCase cases[] = {
        {{"Failure", "Error executing function #8, CDOWLong"}, "Test",
         "Exception Failure in module Test at TestAllFunctions.\nError executing function #8, CDOWLong."},
        {{"Failure", "CloseDebuggerOutput failed."}, "tarnwell-check",
         "Exception Failure in module tarnwell-check at TestAllFunctions.\nCloseDebuggerOutput failed."},
        {{"Failure", "Access violation in routine Mid"}, "Test",
         "Exception Failure in module Test at TestAllFunctions.\nAccess violation in routine Mid."},
        {{"std::logic_error", "label gone", "the counter update"}, "Test",
         "Exception std::logic_error in module Test at the counter update.\nlabel gone."},
    };
    for (const ErrorTextCase& c : cases)
        EXPECT_EQ(stress::applicationErrorText(c.module, c.failure), c.text) << c.failure.message;
}

} // namespace

namespace {

TEST(Summary, OneLinePerWorkerThenTheTotalAndTheRate)
{
    struct Case {
        std::vector<uint64_t> runs;
        double seconds;
        const char* lines;
    };
    const Case cases[] = {
        {{3, 4}, 2.0, "worker 0: 3 runs\nworker 1: 4 runs\ntotal: 7 runs in 2.0 s, 3.5 runs per second\n"},
        {{0}, 0.04, "worker 0: 0 runs\ntotal: 0 runs in 0.0 s, 0.0 runs per second\n"},
        {{}, 0.0, "total: 0 runs in 0.0 s, 0.0 runs per second\n"},
        {{18446744073709551615u}, 10.0,
         "worker 0: 18446744073709551615 runs\ntotal: 18446744073709551615 runs in 10.0 s, "
         "1844674407370955264.0 runs per second\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        stress::writeSummary(out, c.runs, c.seconds);
        EXPECT_EQ(out.str(), c.lines);
    }
}

TEST(Summary, TheRateIsZeroWithoutElapsedTime)
{
    std::ostringstream out;
    const std::vector<uint64_t> runs = {5};
    stress::writeSummary(out, runs, 0.0);
    EXPECT_EQ(out.str(), "worker 0: 5 runs\ntotal: 5 runs in 0.0 s, 0.0 runs per second\n");
}

} // namespace

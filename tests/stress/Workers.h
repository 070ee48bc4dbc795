// Helpers of the stress tests: every test leaves no worker behind.
#pragma once

#include "stress/Stress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace stresstest {

// Polls until `done` holds; false after `limit`.
inline bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool waitForNoWorkers() { return waitFor([] { return stress::liveWorkers() == 0; }); }

// Each test starts with the flag clear and ends with it set and every
// worker gone, so that no worker outlives the test that started it.
class StressTest : public testing::Test {
protected:
    void SetUp() override { stress::setStopThreads(false); }
    void TearDown() override
    {
        stress::setStopThreads(true);
        ASSERT_TRUE(waitForNoWorkers()) << "workers still running after the test";
    }
};

} // namespace stresstest

// Helpers of the stress tests: every test leaves no worker behind.
#pragma once

#include "stress/Stress.h"
#include "tests/kit/Kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace stresstest {

using kit::waitFor;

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

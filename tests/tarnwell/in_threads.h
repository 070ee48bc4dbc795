// Runs one body on many threads released together, for the parsers' tests of
// per-thread results.
#pragma once

#include <latch>
#include <thread>
#include <vector>

namespace tarnwell_test {

// body(index) for index 0 to count - 1, each on its own thread; returns once
// all have finished.
template <class Body>
void inThreads(int count, Body body)
{
    std::latch start(count);
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            body(i);
        });
}

} // namespace tarnwell_test

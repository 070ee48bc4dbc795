#include "bench/SuiteTiming.h"

#include "bench/Process.h"
#include "catalogue/Catalogue.h"

#include <atomic>
#include <thread>
#include <vector>

namespace bench {

double singleRunSeconds(double seconds)
{
    catalogue::TestAllFunctions(); // the thread's first call prepares the fault guard
    const Clock::time_point start = Clock::now();
    uint64_t runs = 0;
    double elapsed = 0;
    do {
        for (int i = 0; i < 100; ++i)
            catalogue::TestAllFunctions();
        runs += 100;
        elapsed = secondsSince(start);
    } while (elapsed < seconds);
    return elapsed / static_cast<double>(runs);
}

Pressure bareThreadLoop(int threads, double seconds)
{
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> runs{0};
    std::vector<std::thread> workers;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                catalogue::TestAllFunctions();
                runs.fetch_add(1, std::memory_order_relaxed);
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    return {runs.load(), secondsSince(start)};
}

} // namespace bench

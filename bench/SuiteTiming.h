// Suite runs timed on one thread and on many: the reference figures that
// the stress figures are set against.
#pragma once

#include <cstdint>

namespace bench {

// The mean time of one TestAllFunctions run on the calling thread, over
// about `seconds` of back-to-back runs.
double singleRunSeconds(double seconds);

struct Pressure {
    uint64_t runs = 0;
    double seconds = 0;
    double runsPerSecond() const { return seconds > 0 ? static_cast<double>(runs) / seconds : 0; }
    // Runs per second times the single-thread time of one run: how many
    // runs were inside the library at the same moment, on average.
    double concurrency(double singleRun) const { return runsPerSecond() * singleRun; }
};

// `threads` threads loop TestAllFunctions for `seconds`, each completed run
// counted on one atomic counter; nothing else. Joined before it returns.
Pressure bareThreadLoop(int threads, double seconds);

} // namespace bench

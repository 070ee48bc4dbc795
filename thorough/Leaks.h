// Heap memory a routine keeps per call: the C library's own accounting of
// the bytes in use, read around batches of calls on this thread after a
// warm-up, so that per-thread result buffers that grow once do not count.
#pragma once

#include "thorough/Threaded.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace thorough {

// More than this many bytes kept per call on average is a leak.
inline constexpr double LeakBytesPerCall = 8;

struct LeakBudget {
    long long callsPerBatch = 4000;
    std::chrono::milliseconds time{150}; // a batch of a slow routine ends early
};

struct LeakFinding {
    std::string routine;
    long long calls = 0;       // the calls of the batches measured
    double bytesPerCall = 0;   // kept, on average; 0 when none
    std::string fault;         // a call that failed, empty when none
    bool leaks() const { return bytesPerCall > LeakBytesPerCall; }
};

// Bytes of heap in use in this process now.
long long heapInUse();

// Whether the process runs under a sanitizer, whose heap and speed are its own.
bool underSanitizer();

// Calls the routine over `inputs` (each twice as warm-up, then two batches
// cycling through them) and takes the smaller of the two batches' growth. A
// result the server would free (FREE_IT) is freed by the routine's frame.
LeakFinding measureLeak(const Callee& routine, const std::vector<Input>& inputs, const LeakBudget& budget);

// "lrTrim keeps about 4,096 bytes per call (2 batches of 4,000 calls)".
std::string describeLeak(const LeakFinding& finding);

} // namespace thorough

// The checks that need no reference, for one declared function, in this
// process: generated cases each called twice (a sound result, the arguments
// unchanged, the same answer both times), then heap kept per call, then
// varied inputs on many threads against the single-thread answers, then
// calls per second on one thread and on many.
#pragma once

#include "bindings/DynamicCall.h"
#include "declarations/Declarations.h"
#include "sql/DeclaredCalls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace declarations {

struct Budget {
    uint64_t seed = 1;
    int randomCases = 1000;  // after the edge cases
    int threads = 10;
    double threadSeconds = 0.3; // how long the threads call at once
    double speedSeconds = 0.1;  // each speed measurement
};

// A call to ask the engine too: its query and the direct call's answer in
// the engine's text form.
struct EngineSample {
    std::string call;     // "ABS(-1.5)"
    sqlcheck::EngineQuery query;
    std::string expected;
    bool null = false;
};

// How many of a function's cases are asked of the engine.
inline constexpr std::size_t EngineSamples = 8;

struct Finding {
    long cases = 0;
    std::string fault;                 // the first fault, with its input; empty when none
    std::vector<std::string> warnings;
    double callsPerSecond = 0;         // one thread
    double callsPerSecondThreads = 0;  // `threads` threads together
    double bytesKeptPerCall = 0;
    std::vector<EngineSample> samples; // none when the answers vary or a fault was found
    bool varies = false;               // not the same answer twice for the same arguments
};

// Told what is about to run: a call's text before each single-thread call,
// or the name of a part ("threads", "speed") before it begins.
using Progress = std::function<void(const std::string&)>;

Finding explore(const Declaration& declaration, const bindings::DynamicCall& function, const Budget& budget,
                const Progress& progress);

} // namespace declarations

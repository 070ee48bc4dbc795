// Calls per second of a routine on one thread and on N threads, measured
// beside the reference's in interleaved turns so that both meet the same
// load on the machine, and the warnings that compare them.
#pragma once

#include "thorough/HtmlReport.h"
#include "thorough/Threaded.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace thorough {

// A routine slower per call than the reference by more than this is warned of.
inline constexpr double SlowerThanReference = 100;

struct SpeedBudget {
    int threads = 10;
    int rounds = 2;                       // turns of all four measurements; the best of each is kept
    std::chrono::milliseconds slice{10};  // one measurement
};

struct SpeedFigures {
    std::string routine;
    int threads = 0;
    Throughput library;
    std::optional<Throughput> reference;
    std::string fault; // a call that failed while measured
    // Each turn's gain from more threads, the library's and the reference's,
    // from measurements made next to each other; empty when not measured.
    std::vector<std::pair<double, double>> gains;
};

// Measures `library` and, when given, `reference` (the same routine of the
// reference library) over the same inputs. Inputs whose call fails on
// either are left out.
SpeedFigures measureSpeed(const Callee& library, const std::optional<Callee>& reference, const std::vector<Input>& inputs,
                          const SpeedBudget& budget);

// The warnings the figures give, one line each: far slower per call than
// the reference, or no gain from more threads where the reference gains.
std::vector<std::string> speedWarnings(const SpeedFigures& figures);

} // namespace thorough

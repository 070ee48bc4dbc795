// How a text routine's time per call grows with the length of its texts:
// measured at a few lengths beside the reference, each figure the least of
// several turns that alternate library and reference, on the thread's
// processor time, so that neither a busy machine nor a burst of load can
// make a finding.
// A routine whose time grows markedly faster than the reference's is a
// fault (a long value is a denial of service waiting to happen); without a
// reference, growth faster than n log n is a warning.
#pragma once

#include "thorough/Calls.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace thorough {

// The text lengths measured, shortest first.
inline constexpr std::size_t GrowthLengths[] = {64, 1024, 16 * 1024, 64 * 1024};

struct GrowthFigures {
    std::string routine;
    std::vector<std::size_t> lengths;  // those measured (a call past the cost cap ends the list)
    std::vector<double> library;       // seconds per call at each length
    std::vector<double> reference;     // empty without a reference
};

// Whether `signature` takes a text whose length can be varied.
bool takesText(const bindings::Signature& signature);

// Measures `library` (and `reference`) with every text argument of each
// length and every other argument at its typical value. None when a call
// fails at some length: then the routine has no verdict here.
std::optional<GrowthFigures> measureGrowth(const Callee& library, const std::optional<Callee>& reference);

// The fault the figures show ("lTrim: 64x the length (1,024 to 65,536
// characters) costs 4,100x the time; the reference 63x"), or none.
std::optional<std::string> growthFault(const GrowthFigures& figures);
// Without a reference: growth faster than n log n, or none.
std::optional<std::string> growthWarning(const GrowthFigures& figures);

} // namespace thorough

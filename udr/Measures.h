// The measures of a routine with no finding of its own, each a load on the
// engine over inputs it has answered alone: varied inputs on N attachments
// at once against the answers on one (state shared between calls), the
// engine process's heap kept per call (a leak), and calls per second on 1
// and on N attachments.
#pragma once

#include "udr/EngineCalls.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace udr {

// An input and the engine's answer to it on one attachment.
using Answered = std::pair<thorough::Input, sqlcheck::EngineAnswer>;

struct MeasureSettings {
    int attachments = 10;
    double seconds = 1; // of each load
};

struct Measured {
    std::optional<std::string> fault;    // the first measure's finding, naming the routine and an input
    std::optional<thorough::Input> input; // the input it names, when one does
    std::vector<std::string> notes;      // "1,200 calls/s on 1 attachment, 4,100 on 10"
    uint64_t calls = 0;
};

// More than this many bytes of the engine's heap kept per call is a leak.
inline constexpr double LeakBytesPerCall = 8;

Measured measure(const Routine& routine, const EngineCalls& engine, const std::vector<Answered>& answered,
                 const MeasureSettings& settings);

} // namespace udr

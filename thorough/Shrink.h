// Shrinking a failing input: each argument made shorter and simpler while
// the routine still fails the same way. Texts lose halves, then pieces,
// then their characters become 'a'; integers move toward 0, doubles toward
// simple values, dates toward 1/1/2000 at midnight (keeping the month and
// day where that still fails, so a month end stays a month end).
#pragma once

#include "bindings/Signature.h"
#include "thorough/Inputs.h"
#include "thorough/Part.h"

#include <functional>
#include <optional>

namespace thorough {

// The candidates one step smaller than `value`, the boldest first.
std::vector<bindings::Value> smallerValues(const bindings::Value& value);

// The smallest input found from `input` for which `stillFails` holds, trying
// at most `attempts` candidates and stopping at `deadline`.
Input shrink(Input input, const std::function<bool(const Input&)>& stillFails, Clock::time_point deadline,
             int attempts = 4000);

// The same, each step's candidates (one argument made smaller in each way)
// handed over at once, for a routine whose calls cost most when made one by
// one: `firstFailing` gives the index of the first that still fails, none
// when none does. Every candidate handed over counts as an attempt.
Input shrinkInSteps(Input input, const std::function<std::optional<std::size_t>(const std::vector<Input>&)>& firstFailing,
                    Clock::time_point deadline, int attempts = 4000);

// The shortest sequence found from `calls` whose last call still shows the
// finding (`stillShows`, each try in a fresh process): the earlier calls
// cut to the last few that do it, then dropped in pieces and one by one,
// then each call's arguments shrunk. The last call stays last. At most
// `attempts` tries, none after `deadline`.
std::vector<Call> shrinkSequence(std::vector<Call> calls, const std::function<bool(const std::vector<Call>&)>& stillShows,
                                 Clock::time_point deadline, int attempts = 200);

} // namespace thorough

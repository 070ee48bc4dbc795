// The thorough run's parts on many threads: "threads" calls one routine
// from --threads threads at once, each with inputs of its own; "mixed"
// calls different routines at the same moment. Both compare every answer
// with the single-thread answer, so they need no reference.
#pragma once

#include "thorough/Part.h"
#include "thorough/Threaded.h"

#include <vector>

namespace thorough {

class ThreadedPart : public RoutinePart {
public:
    std::string_view name() const override { return "threads"; }
    PartOutcome run(const BoundRoutine& routine, PartContext& context) override;
};

class MixedPart : public WholeRunPart {
public:
    std::string_view name() const override { return "mixed"; }
    PartOutcome run(PartContext& context) override;
};

// Whether the parts on many threads call the routine: not the debug output
// routines, whose answers depend on what other calls did.
bool callsOnManyThreads(const bindings::Signature& signature);

// Random inputs of the routine, drawn for the parts of this file and the
// leak and speed parts, apart from the single-call checks' own.
std::vector<Input> loadInputs(const BoundRoutine& routine, uint64_t seed, std::size_t count);

// The time left before `deadline`, at most `cap` and at least `floor`.
std::chrono::milliseconds timeLeft(Clock::time_point deadline, std::chrono::milliseconds cap,
                                   std::chrono::milliseconds floor = std::chrono::milliseconds(5));

// "2,955 of 24,000 answers changed under 8 threads, e.g. Left('Hello
// world', 3) gave 'Hello w' instead of 'Hel'", then `why`.
std::string describeChanges(const bindings::Signature& signature, const ContentionFinding& finding,
                            const std::string& under, const std::string& why);

} // namespace thorough

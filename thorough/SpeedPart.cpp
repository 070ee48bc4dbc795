#include "thorough/SpeedPart.h"

#include "thorough/Speed.h"
#include "thorough/ThreadedPart.h"

#include <algorithm>

namespace thorough {

PartOutcome SpeedPart::run(const BoundRoutine& routine, PartContext& context)
{
    PartOutcome outcome;
    const bindings::Signature& signature = *routine.signature;
    if (!callsOnManyThreads(signature))
        return outcome;
    SpeedBudget budget;
    budget.threads = std::max(1, context.threads);
    // Four measurements a round, two rounds, and room for a measurement again.
    budget.slice = std::clamp(timeLeft(context.deadline, std::chrono::milliseconds(120)) / 12, std::chrono::milliseconds(2),
                              std::chrono::milliseconds(10));
    const SpeedFigures figures = measureSpeed(routine.libraryCallee(),
                                                routine.reference != nullptr ? std::optional(routine.referenceCallee()) : std::nullopt,
                                                loadInputs(signature, context.seed, 16), budget);
    if (!figures.fault.empty()) {
        outcome.fault = Finding{figures.fault + " while its speed was measured", std::nullopt};
        return outcome;
    }
    outcome.warnings = speedWarnings(figures);
    outcome.figures.emplace_back(figure::LibraryOneThread, figures.library.oneThread);
    outcome.figures.emplace_back(figure::LibraryManyThreads, figures.library.manyThreads);
    if (figures.reference) {
        outcome.figures.emplace_back(figure::ReferenceOneThread, figures.reference->oneThread);
        outcome.figures.emplace_back(figure::ReferenceManyThreads, figures.reference->manyThreads);
    }
    return outcome;
}

} // namespace thorough

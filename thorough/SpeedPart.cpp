#include "thorough/SpeedPart.h"

#include "thorough/Leaks.h"
#include "thorough/Speed.h"
#include "thorough/SpeedGrowth.h"
#include "thorough/ThreadedPart.h"

#include <algorithm>

namespace thorough {
namespace {

// The growth with the length of the texts, said only when three
// measurements in a row show it: one measurement on a busy machine is not
// enough to call a routine faulty. No verdict under a sanitizer, whose
// costs are its own.
constexpr int GrowthRounds = 3;

void checkGrowth(const BoundRoutine& routine, PartOutcome& outcome)
{
    if (!takesText(*routine.signature) || underSanitizer())
        return;
    const std::optional<Callee> reference = routine.reference != nullptr ? std::optional(routine.referenceCallee()) : std::nullopt;
    std::optional<std::string> finding;
    for (int round = 0; round < GrowthRounds; ++round) {
        const std::optional<GrowthFigures> figures = measureGrowth(routine.libraryCallee(), reference);
        finding = !figures ? std::nullopt : reference ? growthFault(*figures) : growthWarning(*figures);
        if (!finding)
            return;
    }
    if (reference)
        outcome.fault = Finding{*finding, std::nullopt};
    else
        outcome.warnings.push_back(*finding);
}

} // namespace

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
                                                loadInputs(routine, context.seed, 16), budget);
    if (!figures.fault.empty()) {
        outcome.fault = Finding{figures.fault + " while its speed was measured", std::nullopt};
        return outcome;
    }
    outcome.warnings = speedWarnings(figures);
    checkGrowth(routine, outcome);
    outcome.figures.emplace_back(figure::LibraryOneThread, figures.library.oneThread);
    outcome.figures.emplace_back(figure::LibraryManyThreads, figures.library.manyThreads);
    if (figures.reference && !figures.referenceIsMachine) {
        outcome.figures.emplace_back(figure::ReferenceOneThread, figures.reference->oneThread);
        outcome.figures.emplace_back(figure::ReferenceManyThreads, figures.reference->manyThreads);
    }
    return outcome;
}

} // namespace thorough

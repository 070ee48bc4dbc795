#include "thorough/LeaksPart.h"

#include "thorough/HtmlReport.h"
#include "thorough/Leaks.h"
#include "thorough/ThreadedPart.h"

namespace thorough {

PartOutcome LeaksPart::run(const BoundRoutine& routine, PartContext& context)
{
    PartOutcome outcome;
    const bindings::Signature& signature = *routine.signature;
    if (!callsOnManyThreads(signature))
        return outcome;
    // Warm-up and two batches share the time.
    const LeakBudget budget{4000, timeLeft(context.deadline, std::chrono::milliseconds(150)) / 3};
    const LeakFinding finding = measureLeak(routine.libraryCallee(), loadInputs(signature, context.seed, 32), budget);
    outcome.cases = static_cast<uint64_t>(finding.calls);
    if (!finding.fault.empty())
        outcome.fault = Finding{finding.fault + " while its heap was measured", std::nullopt};
    else if (finding.leaks())
        outcome.fault = Finding{describeLeak(finding), std::nullopt};
    if (finding.calls > 0)
        outcome.figures.emplace_back(figure::BytesKeptPerCall, finding.bytesPerCall);
    return outcome;
}

} // namespace thorough

#include "thorough/ThreadedPart.h"

#include "thorough/DebugOutput.h"
#include "thorough/ValueText.h"

#include <algorithm>

namespace thorough {
namespace {

// Inputs per thread: enough that neighbouring calls differ, few enough
// that the single-thread answers are quickly recorded.
constexpr std::size_t InputsPerThread = 24;
constexpr auto ContentionTime = std::chrono::milliseconds(250);
constexpr auto MixedTime = std::chrono::milliseconds(1500);
// The largest inputSize an edge input may have to be taken into a load.
constexpr std::size_t ShortInput = 40;
constexpr uint64_t LoadSeed = 0x7468726561647321; // apart from the single-call checks' inputs

} // namespace

bool callsOnManyThreads(const bindings::Signature& signature) { return !hasOwnOutputCheck(signature.name); }

// At most half of the inputs are edges, in the order the source gives them. For a count of 24, up
// to 12 edges of size 40 or less are taken and random inputs fill the rest, more of them when few
// edges are short.
std::vector<Input> loadInputs(const bindings::Signature& signature, uint64_t seed, std::size_t count)
{
    InputSource source(signature, seed ^ LoadSeed);
    std::vector<Input> inputs;
    inputs.reserve(count);
    // Short edge inputs make short examples; random ones the variety.
    for (const Input& edge : source.edges()) {
        if (inputs.size() >= count / 2)
            break;
        if (inputSize(edge) <= ShortInput)
            inputs.push_back(edge);
    }
    while (inputs.size() < count)
        inputs.push_back(source.random());
    return inputs;
}

// Past the deadline the difference is negative and the floor is returned, so a late part still
// runs briefly. Taking the larger of floor and cap keeps the bounds in order, which std::clamp
// requires.
std::chrono::milliseconds timeLeft(Clock::time_point deadline, std::chrono::milliseconds cap, std::chrono::milliseconds floor)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return std::clamp(left, floor, std::max(floor, cap));
}

std::string describeChanges(const bindings::Signature& signature, const ContentionFinding& finding,
                            const std::string& under, const std::string& why)
{
    std::string text = groupedCount(static_cast<uint64_t>(finding.changed)) + " of "
                       + groupedCount(static_cast<uint64_t>(finding.answers)) + " answers changed " + under;
    // Values are cut at 120 bytes here to keep the message readable. Without an example the text
    // goes straight on to the reason.
    if (finding.example)
        text += ", e.g. " + callText(signature, finding.example->input) + " gave "
                + valueText(finding.example->contended, signature.result.type, 120) + " instead of "
                + valueText(finding.example->alone, signature.result.type, 120);
    return text + ": " + why;
}

PartOutcome ThreadedPart::run(const BoundRoutine& routine, PartContext& context)
{
    PartOutcome outcome;
    const bindings::Signature& signature = *routine.signature;
    if (!callsOnManyThreads(signature))
        return outcome;
    const int threads = std::max(1, context.threads);
    const ContentionBudget budget{threads, 2400, timeLeft(context.deadline, ContentionTime)};
    const ContentionFinding finding = runContended(
        routine.libraryCallee(), loadInputs(signature, context.seed, InputsPerThread * static_cast<std::size_t>(threads)), budget);
    outcome.cases = static_cast<uint64_t>(finding.answers);
    const std::string under = "under " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    if (!finding.fault.empty())
        outcome.fault = Finding{finding.fault + " " + under, std::nullopt};
    else if (finding.changed > 0)
        outcome.fault = Finding{describeChanges(signature, finding, under, "results are shared between threads"), std::nullopt};
    return outcome;
}

PartOutcome MixedPart::run(PartContext& context)
{
    PartOutcome outcome;
    std::vector<MixedRoutine> routines;
    std::vector<const BoundRoutine*> chosen;
    if (context.selected != nullptr)
        chosen = *context.selected;
    else
        for (const BoundRoutine& routine : context.routines.all())
            chosen.push_back(&routine);
    for (const BoundRoutine* routine : chosen)
        if (callsOnManyThreads(*routine->signature))
            routines.push_back({routine->library, loadInputs(*routine->signature, context.seed, InputsPerThread), routine->shape});
    const int threads = std::max(1, context.threads);
    const std::vector<ContentionFinding> findings = runMixed(routines, threads, timeLeft(context.deadline, MixedTime));

    // One fault for the part: the first routine that changed or failed, with
    // the others named after it.
    std::vector<std::string> others;
    for (std::size_t r = 0; r < findings.size(); ++r) {
        const ContentionFinding& finding = findings[r];
        outcome.cases += static_cast<uint64_t>(finding.answers);
        if (finding.fault.empty() && finding.changed == 0)
            continue;
        if (outcome.fault) {
            others.push_back(finding.routine);
            outcome.fault->routines.push_back(finding.routine);
            continue;
        }
        const bindings::Signature& signature = routines[r].routine->signature();
        const std::string under = "while other routines ran on " + std::to_string(threads) + " threads";
        outcome.fault = Finding{finding.fault.empty()
                                    ? signature.name + ": " + describeChanges(signature, finding, under, "state is shared between routines")
                                    : signature.name + ": " + finding.fault + " " + under,
                                std::nullopt, {signature.name}};
    }
    if (!others.empty()) {
        std::string list;
        for (const std::string& name : others)
            list += (list.empty() ? "" : ", ") + name;
        outcome.fault->message += " (also changed: " + list + ")";
    }
    return outcome;
}

} // namespace thorough

#include "thorough/ColdStartPart.h"

#include "support/Failure.h"
#include "thorough/ThreadedPart.h"
#include "thorough/ValueText.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace thorough {
namespace {

constexpr uint64_t ColdSeed = 0x636f6c6473746172; // inputs apart from the other parts'

} // namespace

PartOutcome ColdStartPart::run(const BoundRoutine& routine, PartContext& context)
{
    PartOutcome outcome;
    const bindings::Signature& signature = *routine.signature;
    const int threads = context.threads;
    if (!callsOnManyThreads(signature) || threads < 2)
        return outcome;
    const std::size_t count = static_cast<std::size_t>(threads);
    // Random inputs: the edges' answers are often alike (empty, zero) whatever the state.
    SubjectInputs source(signature, routine.shape, context.seed ^ ColdSeed);
    std::vector<Input> inputs;
    for (std::size_t i = 0; i < count; ++i)
        inputs.push_back(source.random());
    // Laid out before the release: the first thing each thread does is its call.
    const Callee callee = routine.libraryCallee();
    std::vector<std::unique_ptr<Frame>> frames;
    for (const Input& input : inputs)
        frames.push_back(callee.prepared(input));
    std::vector<std::optional<bindings::Value>> cold(count);
    std::vector<std::string> faults(count);
    runTogether(threads, [&](int index) {
        const std::size_t i = static_cast<std::size_t>(index);
        try {
            cold[i] = frames[i]->call();
        } catch (const Failure& failure) {
            faults[i] = failure.what();
        }
    });
    outcome.cases = count;
    // A call on this thread, timed and named by the parent.
    const auto alone = [&](std::size_t i) {
        context.progress.starting(signature, inputs[i]);
        try {
            bindings::Value answer = frames[i]->call();
            context.progress.finished();
            return answer;
        } catch (...) {
            context.progress.finished();
            throw;
        }
    };
    const std::string under = "on the first calls of " + std::to_string(threads) + " threads at once";
    for (std::size_t i = 0; i < count; ++i) {
        if (faults[i].empty())
            continue;
        // A call that fails alone too is the values part's to shrink and report.
        try {
            (void)alone(i);
        } catch (const Failure&) {
            continue;
        }
        outcome.fault = Finding{callText(signature, inputs[i]) + " " + under + ": " + faults[i], std::nullopt};
        return outcome;
    }

    // The answers once warm, on this thread alone, each the same twice a
    // while apart (an answer that follows the clock cannot be compared).
    ContentionFinding finding{signature.name, threads, static_cast<long long>(count), 0, std::nullopt, {}};
    for (std::size_t i = 0; i < count; ++i) {
        if (!faults[i].empty())
            continue;
        bindings::Value warm;
        try {
            warm = alone(i);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!sameValue(warm, alone(i)))
                continue;
        } catch (const Failure&) {
            continue; // the values part reports a call that fails alone
        }
        if (sameValue(*cold[i], warm))
            continue;
        ++finding.changed;
        if (!finding.example || inputSize(inputs[i]) < inputSize(finding.example->input))
            finding.example = ChangedAnswer{inputs[i], *cold[i], warm};
    }
    if (finding.changed > 0)
        outcome.fault = Finding{describeChanges(signature, finding, under, "state is built on the first calls without a lock"),
                                std::nullopt};
    return outcome;
}

} // namespace thorough

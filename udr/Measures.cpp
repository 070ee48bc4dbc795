#include "udr/Measures.h"

#include "declarations/EngineQueries.h"
#include "thorough/HtmlReport.h"
#include "thorough/ValueText.h"
#include "udr/Findings.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace udr {
namespace {

constexpr long SharedStateRounds = 20;

std::vector<thorough::Input> inputsOf(const std::vector<Answered>& answered)
{
    std::vector<thorough::Input> inputs;
    for (const Answered& a : answered)
        inputs.push_back(a.first);
    return inputs;
}

std::string attachmentsText(int count) { return std::to_string(count) + (count == 1 ? " attachment" : " attachments"); }

std::optional<std::string> endedText(const sqlcheck::LoadRun& run, const std::string& during)
{
    if (!run.ended)
        return std::nullopt;
    switch (run.ended->end) {
    case sqlcheck::EngineEnd::Hung: return "hung " + during + ": " + run.ended->message;
    case sqlcheck::EngineEnd::Raised: return "raised " + during + ": " + run.ended->message;
    default: return "the engine's process died " + during + ": " + run.ended->message;
    }
}

// The first answer on many attachments that is not the one alone.
std::optional<std::pair<std::string, thorough::Input>> sharedState(const Routine& routine, const EngineCalls& engine,
                                                                   const std::vector<Answered>& answered, int attachments,
                                                                   double seconds)
{
    sqlcheck::EngineLoad load;
    load.attachments = attachments;
    load.seconds = seconds;
    // Enough calls at once for calls to meet, however busy the machine.
    load.rounds = SharedStateRounds;
    const sqlcheck::LoadRun run = engine.load(routine, inputsOf(answered), load);
    const std::string during = "on " + attachmentsText(attachments) + " at once";
    if (auto ended = endedText(run, during))
        return std::pair{*ended, thorough::Input{}};
    for (const auto& attachment : run.answers)
        for (std::size_t q = 0; q < attachment.size() && q < answered.size(); ++q)
            for (const sqlcheck::EngineAnswer& answer : attachment[q])
                if (!sameAnswer(answer, answered[q].second))
                    return std::pair{callOf(*routine.declaration, answered[q].first) + " gave "
                                         + (answer.end == sqlcheck::EngineEnd::Raised ? "an error (" + answer.message + ")"
                                                                                       : answerText(answer))
                                         + " " + during + "; alone it gives "
                                         + answerText(answered[q].second) + " (state shared between calls)",
                                     answered[q].first};
    return std::nullopt;
}

// The least growth per call of the batches, and the calls they made.
std::pair<double, long> keptPerCall(const sqlcheck::LoadRun& run)
{
    double least = INFINITY;
    long calls = 0;
    for (std::size_t i = 1; i < run.heap.size(); ++i) {
        const long made = run.heap[i].first - run.heap[i - 1].first;
        if (made <= 0)
            continue;
        least = std::min(least, static_cast<double>(run.heap[i].second - run.heap[i - 1].second) / static_cast<double>(made));
        calls += made;
    }
    return {std::isfinite(least) ? std::max(least, 0.0) : 0.0, calls};
}

std::optional<std::string> leak(const Routine& routine, const EngineCalls& engine, const std::vector<thorough::Input>& inputs,
                                double seconds, uint64_t& calls)
{
    sqlcheck::EngineLoad load;
    load.heap = true;
    load.seconds = seconds;
    const sqlcheck::LoadRun run = engine.load(routine, inputs, load);
    if (auto ended = endedText(run, "over many calls"))
        return ended;
    const auto [bytes, made] = keptPerCall(run);
    calls += static_cast<uint64_t>(made);
    if (bytes <= LeakBytesPerCall)
        return std::nullopt;
    return callOf(*routine.declaration, inputs.front()) + " keeps about " + thorough::groupedFigure(std::round(bytes))
           + " bytes of the engine's heap per call (" + thorough::groupedCount(static_cast<uint64_t>(made)) + " calls measured)";
}

double callsPerSecond(const Routine& routine, const EngineCalls& engine, const std::vector<thorough::Input>& inputs,
                      int attachments, double seconds, uint64_t& calls)
{
    sqlcheck::EngineLoad load;
    load.attachments = attachments;
    load.seconds = seconds;
    const sqlcheck::LoadRun run = engine.load(routine, inputs, load);
    const long made = std::accumulate(run.calls.begin(), run.calls.end(), 0L);
    calls += static_cast<uint64_t>(made);
    return run.seconds > 0 && !run.ended ? static_cast<double>(made) / run.seconds : 0;
}

} // namespace

Measured measure(const Routine& routine, const EngineCalls& engine, const std::vector<Answered>& answered,
                 const MeasureSettings& settings)
{
    Measured measured;
    if (answered.empty())
        return measured;
    if (auto shared = sharedState(routine, engine, answered, settings.attachments, settings.seconds)) {
        measured.fault = shared->first;
        if (!shared->second.empty())
            measured.input = shared->second;
        return measured;
    }
    const std::vector<thorough::Input> inputs = inputsOf(answered);
    if (auto kept = leak(routine, engine, inputs, settings.seconds, measured.calls)) {
        // Named by one input that leaks alone, when one does.
        const std::vector<thorough::Input> first{inputs.front()};
        uint64_t more = 0;
        if (leak(routine, engine, first, settings.seconds / 2, more))
            measured.input = inputs.front();
        measured.fault = *kept;
        return measured;
    }
    const double one = callsPerSecond(routine, engine, inputs, 1, settings.seconds / 2, measured.calls);
    const double many = callsPerSecond(routine, engine, inputs, settings.attachments, settings.seconds / 2, measured.calls);
    measured.notes.push_back(thorough::groupedFigure(std::round(one)) + " calls/s on 1 attachment, "
                             + thorough::groupedFigure(std::round(many)) + " on " + std::to_string(settings.attachments));
    return measured;
}

} // namespace udr

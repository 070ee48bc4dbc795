#include "udr/Run.h"

#include "declarations/Inputs.h"
#include "declarations/Subjects.h"
#include "support/CommandLine.h"
#include "thorough/Shrink.h"
#include "thorough/ValueText.h"
#include "udr/Findings.h"
#include "udr/Measures.h"

#include <algorithm>
#include <chrono>

namespace udr {
namespace {

using thorough::Clock;
using thorough::Input;

// Hangs cost the time limit each: few are tried when shrinking one.
constexpr int ShrinkAttempts = 200;
constexpr int HangShrinkAttempts = 6;
// The inputs the measures go over, of those answered alone, and the
// inputs the migration check goes over.
constexpr std::size_t MeasuredInputs = 64;
constexpr std::size_t PortInputs = 2000;

std::chrono::duration<double> seconds(double s) { return std::chrono::duration<double>(s); }

// The inputs of one routine, in the order they are asked: the edges, then
// random ones.
class Cases {
public:
    Cases(const declarations::Declaration& d, uint64_t seed, uint64_t randomCases)
        : declaration_(d), source_(d.signature, seed), chance_(seed ^ 0x5bd1e995), edges_(declarations::fittedEdges(d, source_.edges())),
          randomLeft_(randomCases)
    {
    }
    // Whether edge cases are left: they are all asked, whatever the time.
    bool edgesLeft() const { return edge_ < edges_.size(); }
    // Up to `count` more; empty at the end.
    std::vector<Input> next(std::size_t count)
    {
        std::vector<Input> batch;
        while (batch.size() < count && edge_ < edges_.size())
            batch.push_back(edges_[edge_++]);
        while (batch.size() < count && randomLeft_ > 0) {
            --randomLeft_;
            batch.push_back(declarations::fittedRandom(declaration_, source_.random(), chance_));
        }
        return batch;
    }

private:
    const declarations::Declaration& declaration_;
    thorough::InputSource source_;
    thorough::Random chance_;
    std::vector<Input> edges_;
    std::size_t edge_ = 0;
    uint64_t randomLeft_;
};

// What a batch of inputs showed: the first finding, if any, and how many
// inputs were passed before it. An error the engine gives for an argument
// on its own is no finding: that input cannot be passed at all.
struct BatchFindings {
    std::optional<Finding> first;
    std::optional<std::size_t> firstIndex;
    uint64_t passed = 0;
    uint64_t unpassable = 0;
    std::vector<Answered> answered; // the inputs passed before the finding, with their answers
};

BatchFindings findingsOf(const Routine& routine, const EngineCalls& engine, const std::vector<Input>& inputs)
{
    const auto answers = engine.callTwice(routine, inputs);
    std::vector<std::optional<Finding>> findings(inputs.size());
    std::vector<Input> raised;
    std::vector<std::size_t> raisedAt;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (answers[i] && (findings[i] = findingOf(*routine.declaration, inputs[i], *answers[i])) && findings[i]->kind == FindingKind::Raised) {
            raised.push_back(inputs[i]);
            raisedAt.push_back(i);
        }
    if (!raised.empty()) {
        const auto refused = engine.refusedArguments(routine, raised);
        for (std::size_t r = 0; r < raised.size(); ++r)
            if (refused[r])
                findings[raisedAt[r]].reset();
    }
    BatchFindings batch;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const bool passable = answers[i] && (findings[i] || std::find(raisedAt.begin(), raisedAt.end(), i) == raisedAt.end());
        (passable ? batch.passed : batch.unpassable) += 1;
        if (passable && !findings[i])
            batch.answered.emplace_back(inputs[i], answers[i]->first);
        if (findings[i]) {
            batch.first = std::move(findings[i]);
            batch.firstIndex = i;
            break;
        }
    }
    return batch;
}

Finding shrunk(const Routine& routine, const EngineCalls& engine, Finding finding, Clock::time_point deadline)
{
    const int attempts = finding.kind == FindingKind::Hung ? HangShrinkAttempts : ShrinkAttempts;
    const auto firstFailing = [&](const std::vector<Input>& candidates) -> std::optional<std::size_t> {
        // Each candidate alone: another fault of an earlier one does not hide a later one's.
        const BatchFindings batch = findingsOf(routine, engine, candidates);
        if (batch.first && sameFault(finding, *batch.first)) {
            finding = *batch.first;
            return batch.firstIndex;
        }
        return std::nullopt;
    };
    thorough::shrinkInSteps(finding.input, firstFailing, deadline, attempts);
    return finding;
}

thorough::RoutineReport checkRoutine(const Routine& routine, const EngineCalls& engine, const RunSettings& settings,
                                     Clock::time_point deadline)
{
    const auto started = Clock::now();
    const declarations::Declaration& d = *routine.declaration;
    thorough::RoutineReport report;
    report.name = d.signature.name;
    Cases cases(d, settings.seed, settings.cases);
    std::optional<Finding> finding;
    uint64_t unpassable = 0;
    std::vector<Answered> answered;
    std::string migrated; // what the migration check found, when it found no fault
    const auto valuesUntil = started + (deadline - started) / 2; // the measures get the other half
    try {
        // Batches grow, so that a routine that hangs on every input costs few limits.
        for (std::size_t size = 1;
             !finding && (cases.edgesLeft() || Clock::now() < (settings.measures ? valuesUntil : deadline));
             size = std::min<std::size_t>(size * 8, 512)) {
            const std::vector<Input> batch = cases.next(size);
            if (batch.empty())
                break;
            BatchFindings found = findingsOf(routine, engine, batch);
            report.cases += found.passed;
            unpassable += found.unpassable;
            finding = std::move(found.first);
            for (Answered& a : found.answered)
                if (answered.size() < PortInputs)
                    answered.push_back(std::move(a));
        }
        if (finding) {
            const auto shrinkUntil = std::min(deadline, Clock::now() + std::chrono::duration_cast<Clock::duration>(seconds(20)));
            finding = shrunk(routine, engine, *finding, std::max(shrinkUntil, Clock::now() + std::chrono::seconds(2)));
            report.fault = finding->message;
            report.reproduce = callCommand(settings, d, finding->input);
        } else if (const auto port = settings.ports.find(d.signature.name); port != settings.ports.end() && !answered.empty()) {
            try {
                if (auto differs = checkPort(routine, engine, port->second, answered, settings.timeout)) {
                    report.fault = differs->message;
                    report.reproduce = callCommand(settings, d, differs->input);
                } else {
                    migrated = "the same answers as the UDF " + port->second.udf->signature.name
                               + " on every input, called directly and through the engine";
                }
            } catch (const CreateRefused&) {
                throw;
            } catch (const Failure& failure) {
                report.warnings.push_back(std::string("not compared with the UDF: ") + failure.what());
            }
        }
        if (!report.fault && settings.measures && !answered.empty()) {
            answered.resize(std::min(answered.size(), MeasuredInputs));
            MeasureSettings measures;
            measures.attachments = settings.attachments;
            // Three loads of this, and one more of half.
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            measures.seconds = std::clamp(left / 4, 0.3, 3.0);
            Measured measured = measure(routine, engine, answered, measures);
            report.cases += measured.calls;
            report.notes = std::move(measured.notes);
            if (!migrated.empty())
                report.notes.insert(report.notes.begin(), migrated);
            if (measured.fault) {
                report.fault = *measured.fault;
                report.reproduce = runCommand(settings, d);
            }
        }
    } catch (const CreateRefused& refused) {
        report.fault = std::string("the engine refuses its CREATE FUNCTION: ") + refused.what();
    }
    if (unpassable > 0)
        report.notes.push_back(thorough::groupedCount(unpassable) + (unpassable == 1 ? " input" : " inputs")
                               + " the engine cannot be given (refused as an argument on its own) left out");
    report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return report;
}

} // namespace

std::string runCommand(const RunSettings& settings, const declarations::Declaration& declaration)
{
    std::vector<std::string> words{"udr", settings.script, "--library", settings.library, "--seed", std::to_string(settings.seed),
                                   "--threads", std::to_string(settings.attachments)};
    words.insert(words.end(), settings.timeoutWords.begin(), settings.timeoutWords.end());
    words.push_back(declaration.signature.name);
    return commandline::pasteable(words);
}

std::string callCommand(const RunSettings& settings, const declarations::Declaration& declaration, const Input& input)
{
    std::vector<std::string> words{"udr", settings.script, "--library", settings.library};
    words.insert(words.end(), settings.timeoutWords.begin(), settings.timeoutWords.end());
    if (settings.ports.count(declaration.signature.name) > 0)
        words.insert(words.end(), settings.againstWords.begin(), settings.againstWords.end());
    words.push_back("--call");
    words.push_back(declaration.signature.name);
    for (std::string& word : declarations::declaredArgumentWords(declaration, input))
        words.push_back(std::move(word));
    return commandline::pasteable(words);
}

std::vector<thorough::RoutineReport> runRoutines(const std::vector<Routine>& routines, const EngineCalls& engine,
                                                 const RunSettings& settings, thorough::RunWatcher& watcher)
{
    std::vector<thorough::RoutineReport> reports;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(seconds(settings.seconds));
    for (std::size_t i = 0; i < routines.size(); ++i) {
        // Each routine gets an equal share of what is left.
        const auto now = Clock::now();
        const auto share = (end > now ? end - now : Clock::duration{}) / static_cast<long>(routines.size() - i);
        reports.push_back(checkRoutine(routines[i], engine, settings, now + share));
        watcher.finished(reports.back(), i + 1, routines.size());
    }
    return reports;
}

} // namespace udr

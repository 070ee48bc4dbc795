#include "declarations/EnginePart.h"

#include "declarations/EngineQueries.h"
#include "declarations/Library.h"
#include "support/ClockControl.h"
#include "support/Failure.h"
#include "thorough/DebugOutput.h"
#include "thorough/Oracles.h"
#include "thorough/ValueText.h"

#include <cmath>
#include <ctime>
#include <filesystem>

namespace declarations {
namespace {

using thorough::BoundRoutine;
using thorough::Input;

// How many of a function's calls are asked of the engine, from how many generated.
constexpr std::size_t Samples = 8;
constexpr std::size_t Drawn = 48;

// A call to ask the engine too, and the direct call's answer.
struct Sample {
    const BoundRoutine* routine;
    const Declaration* declaration;
    Input input;
    bindings::Value answer;
    bool usable = false;
    std::size_t function = 0; // the index of its declaration among those asked
};

bool finite(const bindings::Value& value)
{
    return std::visit([](const auto& v) {
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>)
            return std::isfinite(v);
        else
            return true;
    }, value);
}

// A few of the routine's inputs that the engine can be given.
std::vector<Sample> samplesOf(const BoundRoutine& routine, const Declaration& declaration, uint64_t seed)
{
    thorough::SubjectInputs source(*routine.signature, routine.shape, seed);
    std::vector<Input> drawn = source.edges();
    while (drawn.size() < Drawn)
        drawn.push_back(source.random());
    std::vector<Sample> samples;
    for (std::size_t i = 0; i < drawn.size() && samples.size() < Samples; i += std::max<std::size_t>(1, drawn.size() / Samples))
        if (engineQuery(declaration, drawn[i]))
            samples.push_back({&routine, &declaration, drawn[i], {}, false});
    return samples;
}

// Whether the engine met one of the function's queries with a hang.
bool hungInEngine(const std::vector<Sample>& samples, const sqlcheck::EngineRun& run, std::size_t function)
{
    for (std::size_t q = 0; q < samples.size() && q < run.answers.size(); ++q)
        if (samples[q].function == function && run.answers[q].end == sqlcheck::EngineEnd::Hung)
            return true;
    return false;
}

// The direct answers, made only after the engine's copies of this process
// have gone their own way: what a function keeps at an address of its own
// must not sit at the same address in both. A sample whose answer is not
// the same twice (a function that cannot be compared), that reads the wall
// clock, that the engine cannot take (a NaN or an infinity), or whose call
// fails (the routine's own parts report it), is not compared. A function that hung in the engine
// is not called: its hang is the finding, and a direct hang would cost the
// part's whole run.
void answerDirectly(std::vector<Sample>& samples, const sqlcheck::EngineRun& run, thorough::PartContext& context)
{
    for (Sample& sample : samples) {
        if (hungInEngine(samples, run, sample.function))
            continue;
        const std::unique_ptr<thorough::Frame> frame = sample.routine->libraryCallee().frame(true);
        frame->place(sample.input);
        context.progress.starting(*sample.routine->signature, sample.input);
        try {
            // The clock read at the same instant as the real one: only to
            // tell a function that reads it, whose answer the engine's
            // copy, called at another time, cannot be held to.
            const clockcontrol::FixedNow now(std::time(nullptr));
            const uint64_t reads = clockcontrol::readsOfFixedClock();
            sample.answer = frame->call();
            sample.usable = thorough::sameValue(sample.answer, frame->call()) && finite(sample.answer)
                            && clockcontrol::readsOfFixedClock() == reads;
        } catch (const Failure&) {
            sample.usable = false;
        }
        context.progress.finished();
    }
}

// The differences found, the first one told in full.
class Differences {
public:
    void add(const std::string& function, const std::string& text)
    {
        if (first_.empty())
            first_ = function + ": " + text;
        else if (function != firstFunction_ && std::find(others_.begin(), others_.end(), function) == others_.end())
            others_.push_back(function);
        if (firstFunction_.empty())
            firstFunction_ = function;
    }
    bool any() const { return !first_.empty(); }
    std::vector<std::string> functions() const
    {
        std::vector<std::string> all = others_;
        if (!firstFunction_.empty())
            all.insert(all.begin(), firstFunction_);
        return all;
    }
    bool has(const std::string& function) const
    {
        return function == firstFunction_ || std::find(others_.begin(), others_.end(), function) != others_.end();
    }
    std::string text() const
    {
        std::string out = first_;
        for (std::size_t i = 0; i < others_.size(); ++i)
            out += (i == 0 ? " (also: " : ", ") + others_[i] + (i + 1 == others_.size() ? ")" : "");
        return out;
    }

private:
    std::string first_, firstFunction_;
    std::vector<std::string> others_;
};

// What the line says of a hung query's later ones of the same function.
std::string leftOutText(const std::vector<Sample>& samples, const sqlcheck::EngineRun& run, std::size_t hung)
{
    std::size_t left = 0;
    for (std::size_t q = hung + 1; q < samples.size() && q < run.answers.size(); ++q)
        left += samples[q].function == samples[hung].function && run.answers[q].end == sqlcheck::EngineEnd::NotAsked;
    if (left == 0)
        return {};
    return "; its " + std::to_string(left) + (left == 1 ? " other query was" : " other queries were") + " left out";
}

} // namespace

thorough::PartOutcome EnginePart::run(thorough::PartContext& context)
{
    namespace fs = std::filesystem;
    thorough::PartOutcome outcome;
    const std::vector<const BoundRoutine*> chosen = context.chosen();

    sqlcheck::EngineQuestion question;
    // The engine's own work on a query comes on top of the function's.
    question.queryLimit = context.callTimeout + 1;
    std::vector<std::string>& statements = question.declarations;
    std::vector<const Declaration*> declared;
    std::vector<Sample> samples;
    std::string& directory = question.udfDirectory;
    for (const BoundRoutine* routine : chosen) {
        // The bundled routines whose effect is outside their result, or whose
        // answer follows the process's environment, are checked their own way.
        if (thorough::hasOwnOutputCheck(routine->signature->name) && thorough::isTarnwellRoutine(*routine->signature))
            continue;
        const Declaration& declaration = subjects_.declarationOf(*routine);
        std::vector<Sample> mine = samplesOf(*routine, declaration, context.seed);
        if (mine.empty())
            continue;
        for (Sample& sample : mine)
            sample.function = declared.size();
        Declaration withPath = declaration;
        std::error_code error;
        const fs::path module = fs::absolute(modulePath(library_, declaration.moduleName), error);
        withPath.moduleName = module.string();
        if (directory.empty())
            directory = module.parent_path().string();
        statements.push_back(declarationSql(withPath));
        declared.push_back(&declaration);
        samples.insert(samples.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
    }
    if (samples.empty())
        return outcome;
    std::vector<sqlcheck::EngineQuery>& queries = question.queries;
    for (const Sample& sample : samples) {
        queries.push_back(*engineQuery(*sample.declaration, sample.input));
        question.functions.push_back(sample.function);
    }
    sqlcheck::EngineRun run;
    try {
        run = sqlcheck::askEngine(question);
    } catch (const Failure& failure) {
        outcome.warnings.push_back(std::string("not compared with the database engine: ") + failure.what());
        return outcome;
    }
    outcome.cases = queries.size();
    answerDirectly(samples, run, context);

    Differences differences;
    for (std::size_t i = 0; i < declared.size() && i < run.declarationErrors.size(); ++i)
        if (!run.declarationErrors[i].empty())
            differences.add(declared[i]->signature.name, "the database engine refuses the declaration: " + run.declarationErrors[i]);
    for (std::size_t q = 0; q < samples.size() && q < run.answers.size(); ++q) {
        const Sample& sample = samples[q];
        const Declaration& d = *sample.declaration;
        const sqlcheck::EngineAnswer& answer = run.answers[q];
        if (answer.end == sqlcheck::EngineEnd::NotAsked || differences.has(d.signature.name))
            continue;
        if (answer.end == sqlcheck::EngineEnd::Hung) {
            differences.add(d.signature.name, "through the database engine " + thorough::callText(d.signature, sample.input)
                                                  + " hangs: " + answer.message + leftOutText(samples, run, q));
            continue;
        }
        if (!sample.usable)
            continue;
        const bool null = std::holds_alternative<std::monostate>(sample.answer);
        const std::string expected = engineText(d, sample.answer);
        const std::string direct = null ? "NULL" : answer.number ? expected : "'" + expected + "'";
        const std::string call = thorough::callText(d.signature, sample.input);
        if (engineAgrees(d, expected, null, answer))
            continue;
        if (answer.end != sqlcheck::EngineEnd::Answered)
            differences.add(d.signature.name, "through the database engine " + call + " fails: " + answer.message
                                                  + "; the direct call gives " + direct);
        else
            differences.add(d.signature.name, "through the database engine " + call + " gives " + engineAnswerText(answer)
                                                  + "; the direct call gives " + direct);
    }
    if (differences.any())
        outcome.fault = thorough::Finding{differences.text(), std::nullopt, differences.functions()};
    return outcome;
}

} // namespace declarations

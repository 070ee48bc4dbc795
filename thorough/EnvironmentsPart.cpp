#include "thorough/EnvironmentsPart.h"

#include "support/Failure.h"
#include "supervisor/Supervisor.h"
#include "thorough/DebugOutput.h"
#include "thorough/Calls.h"
#include "thorough/Scratch.h"
#include "thorough/Shrink.h"
#include "thorough/ValueText.h"
#include "thorough/Wire.h"

#include <atomic>
#include <charconv>
#include <new>
#include <sstream>

#include <sys/mman.h>

namespace thorough {
namespace {

using clockcontrol::Seconds;

// Every environment calls at least these first inputs, whatever its share of
// the time: the edges are where a conversion goes wrong.
constexpr std::size_t LeastInputs = 48;
constexpr std::size_t MostInputs = 400;


// One call's answer: the value as a message shows it (whole, to compare;
// cut, to show), or the fault.
struct Answer {
    std::optional<bindings::Value> value;
    std::string whole;
    std::string shown;
    bool readClock = false;
};

bool same(const Answer& a, const Answer& b)
{
    return a.value && b.value ? sameValue(*a.value, *b.value) : a.whole == b.whole;
}

std::string under(const Environment& environment) { return "under " + environmentText(environment); }

// Calls of one routine in both libraries, the wall clock fixed at an instant.
class Caller {
public:
    Caller(const BoundRoutine& routine, PartContext& context)
        : signature_(*routine.signature), context_(context), library_(routine.libraryCallee().frame(true)),
          reference_(routine.reference != nullptr ? routine.referenceCallee().frame(true) : nullptr)
    {
    }

    Answer call(bool reference, const Input& input, Seconds at)
    {
        Frame& frame = reference ? *reference_ : *library_;
        if (!reference)
            context_.progress.starting(signature_, input);
        Answer answer;
        try {
            frame.place(input);
            bindings::Value value;
            {
                const clockcontrol::FixedNow fixed(at);
                const uint64_t before = clockcontrol::readsOfFixedClock();
                value = frame.call();
                answer.readClock = clockcontrol::readsOfFixedClock() != before;
            }
            answer.whole = valueText(value, signature_.result.type);
            answer.shown = valueText(value, signature_.result.type, 120);
            answer.value = std::move(value);
        } catch (const Failure& failure) {
            answer.whole = answer.shown = std::string("a fault (") + failure.what() + ")";
        }
        if (!reference)
            context_.progress.finished();
        return answer;
    }

private:
    const bindings::Signature& signature_;
    PartContext& context_;
    std::unique_ptr<Frame> library_;
    std::unique_ptr<Frame> reference_;
};

// What one environment's child hands back.
struct Answers {
    std::vector<std::string> whole;   // the library's answers at the first instant, per input
    std::vector<std::string> shown;
    std::vector<bool> readClock;      // whether either library read the clock on that input
    std::string finding;              // the first fault under this environment; empty for none
    std::size_t findingInput = 0;
    std::optional<Seconds> findingAt;
    std::string ended;                // the supervisor's line when the child died
    std::optional<std::size_t> endedOn; // the input it was calling then
    std::string follows;              // "$TMPDIR", "$HOME", both, or empty: what the answers follow
};

// The index of the input a child is calling, in memory shared with its
// parent: for a child that ends without its answers, the input it ended on.
class InputUnderWay {
public:
    InputUnderWay()
    {
        void* map = mmap(nullptr, sizeof(Index), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw Failure("cannot make the page the checking processes share");
        index_ = new (map) Index(None);
    }
    ~InputUnderWay() { munmap(index_, sizeof(Index)); }
    InputUnderWay(const InputUnderWay&) = delete;
    InputUnderWay& operator=(const InputUnderWay&) = delete;

    void set(std::size_t index) { index_->store(index, std::memory_order_relaxed); }
    void clear() { set(None); }
    std::optional<std::size_t> get() const
    {
        const std::size_t index = index_->load(std::memory_order_relaxed);
        return index == None ? std::nullopt : std::optional<std::size_t>(index);
    }

private:
    using Index = std::atomic<std::size_t>;
    static constexpr std::size_t None = SIZE_MAX;
    Index* index_ = nullptr;
};

constexpr std::string_view Marker = "\n\x1e" "environment-answers\x1f";

std::string encodeAnswers(const Answers& answers)
{
    std::vector<std::string> fields{answers.finding, std::to_string(answers.findingInput),
                                    answers.findingAt ? std::to_string(*answers.findingAt) : std::string(), answers.follows};
    for (std::size_t i = 0; i < answers.whole.size(); ++i) {
        fields.push_back(answers.whole[i]);
        fields.push_back(answers.shown[i]);
        fields.push_back(answers.readClock[i] ? "1" : "0");
    }
    const std::string body = encodeFields(fields);
    return std::string(Marker) + std::to_string(body.size()) + ":" + body;
}

std::optional<Answers> decodeAnswers(std::string_view text)
{
    const std::size_t at = text.rfind(Marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(at + Marker.size());
    std::size_t length = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc{} || stop == text.data() + text.size() || *stop != ':')
        return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
    if (text.size() < length)
        return std::nullopt;
    const auto fields = decodeFields(text.substr(0, length));
    if (!fields || fields->size() < 4 || (fields->size() - 4) % 3 != 0)
        return std::nullopt;
    Answers answers;
    answers.finding = (*fields)[0];
    const auto number = [](const std::string& text, auto& value) {
        return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
    };
    if (!number((*fields)[1], answers.findingInput))
        return std::nullopt;
    if (!(*fields)[2].empty() && !number((*fields)[2], answers.findingAt.emplace()))
        return std::nullopt;
    answers.follows = (*fields)[3];
    for (std::size_t i = 4; i < fields->size(); i += 3) {
        answers.whole.push_back((*fields)[i]);
        answers.shown.push_back((*fields)[i + 1]);
        answers.readClock.push_back((*fields)[i + 2] == "1");
    }
    return answers;
}

class EnvironmentRun {
public:
    EnvironmentRun(const BoundRoutine& routine, PartContext& context)
        : routine_(routine), signature_(*routine.signature), context_(context)
    {
    }

    // `inputs` under `environment`, in a child process, until `seconds` have
    // passed (and LeastInputs at least).
    Answers under(const Environment& environment, double seconds, const std::vector<Input>& inputs)
    {
        supervisor::Supervision how;
        how.command = "thorough";
        how.callLimit = context_.callTimeout;
        how.endByForwardedSignal = true;
        std::ostringstream collected;
        underWay_.clear();
        // A page of its own: this process's supervisor, not the one above
        // it, times the child's calls, and tells which input it ended on.
        supervisor::Whereabouts page;
        const supervisor::Outcome outcome = supervisor::runSupervised(page, how, [&](std::ostream& out, supervisor::Whereabouts&) {
            applyEnvironment(environment);
            out << encodeAnswers(answersHere(environment, seconds, inputs));
            return 0;
        }, collected);
        std::optional<Answers> answers = outcome.verdict ? decodeAnswers(collected.str()) : std::nullopt;
        if (!answers) {
            answers = Answers{};
            answers->ended = outcome.line.empty() ? "the checking process ended without its verdict" : outcome.line;
            // Written by the child the library runs in: only an index within bounds is taken.
            if (const auto on = underWay_.get(); on && *on < inputs.size())
                answers->endedOn = on;
        }
        return *answers;
    }

private:
    Answers answersHere(const Environment& environment, double seconds, const std::vector<Input>& inputs)
    {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        // Found when a routine first reads the clock: most never do.
        std::optional<std::vector<Instant>> instants;
        const Seconds firstInstant = FirstInstant;
        Caller caller(routine_, context_);
        const bool judged = routine_.reference != nullptr;
        Answers answers;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (i >= LeastInputs && Clock::now() > deadline)
                break;
            const Input& input = inputs[i];
            underWay_.set(i);
            const Answer got = caller.call(false, input, firstInstant);
            const std::optional<Answer> expected = judged ? std::optional<Answer>(caller.call(true, input, firstInstant)) : std::nullopt;
            const bool clock = got.readClock || (expected && expected->readClock);
            answers.whole.push_back(got.whole);
            answers.shown.push_back(got.shown);
            answers.readClock.push_back(clock);
            const std::string call = callText(signature_, input);
            if (expected && !same(got, *expected)) {
                answers.finding = call + " gave " + got.shown + " " + thorough::under(environment)
                                  + (clock ? " at " + instantText(firstInstant) : std::string()) + "; the reference gives " + expected->shown;
                answers.findingInput = i;
                answers.findingAt = clock ? std::optional<Seconds>(firstInstant) : std::nullopt;
                break;
            }
            if (clock && !instants)
                instants = instantsOfThisZone();
            if (clock && atEveryInstant(caller, input, call, environment, *instants, i, answers))
                break;
        }
        if (answers.finding.empty() && environment == baseEnvironment())
            answers.follows = variablesFollowed(caller, inputs, underWay_);
        return answers;
    }

    // Which of $TMPDIR and $HOME the answers follow when it changes between
    // calls: a few inputs, each called with both set to one private
    // directory, with the one changed to another, and with both as first.
    static std::string variablesFollowed(Caller& caller, const std::vector<Input>& inputs, InputUnderWay& underWay)
    {
        constexpr std::size_t Tried = 8;
        const ScratchDirectory first, second;
        const auto answerWith = [&](const Input& input, const char* changed) {
            const VariableAs tmpdir("TMPDIR", std::string(changed == std::string_view("TMPDIR") ? second.path() : first.path()) + "/");
            const VariableAs home("HOME", changed == std::string_view("HOME") ? second.path() : first.path());
            return caller.call(false, input, FirstInstant).whole;
        };
        std::string followed;
        for (const char* name : {"TMPDIR", "HOME"}) {
            for (std::size_t i = 0; i < inputs.size() && i < Tried; ++i) {
                underWay.set(i);
                const std::string before = answerWith(inputs[i], "");
                const std::string changed = answerWith(inputs[i], name);
                // An answer that changes by itself says nothing of the variable.
                if (changed != before && answerWith(inputs[i], "") == before) {
                    followed += (followed.empty() ? "$" : " and $") + std::string(name);
                    break;
                }
            }
        }
        return followed;
    }

    // A routine that reads the clock, called twice at each instant.
    bool atEveryInstant(Caller& caller, const Input& input, const std::string& call, const Environment& environment,
                        const std::vector<Instant>& instants, std::size_t index, Answers& answers)
    {
        for (const Instant& instant : instants) {
            const Answer got = caller.call(false, input, instant.seconds);
            const Answer again = caller.call(false, input, instant.seconds);
            const std::string at = " at " + instantText(instant.seconds) + " (" + instant.why + ")";
            std::string finding;
            if (!same(got, again))
                finding = call + " gave " + got.shown + " and then " + again.shown + " at the same instant, " + instantText(instant.seconds)
                          + ", " + thorough::under(environment);
            else if (routine_.reference != nullptr) {
                const Answer expected = caller.call(true, input, instant.seconds);
                if (!same(got, expected))
                    finding = call + " gave " + got.shown + " " + thorough::under(environment) + at + "; the reference gives " + expected.shown;
            }
            if (!finding.empty()) {
                answers.finding = finding;
                answers.findingInput = index;
                answers.findingAt = instant.seconds;
                return true;
            }
        }
        return false;
    }

    const BoundRoutine& routine_;
    const bindings::Signature& signature_;
    PartContext& context_;
    InputUnderWay underWay_;
};

std::vector<Input> inputsOf(const BoundRoutine& routine, uint64_t seed)
{
    SubjectInputs source(*routine.signature, routine.shape, seed);
    std::vector<Input> inputs;
    for (const Input& input : source.edges()) {
        if (inputs.size() >= MostInputs / 2)
            break;
        inputs.push_back(input);
    }
    while (inputs.size() < MostInputs)
        inputs.push_back(source.random());
    return inputs;
}

// Which of the two the answer follows: the time zone, the locale or both.
std::string dependence(EnvironmentRun& run, const Environment& environment, const Input& input, const std::string& changed,
                       const std::string& base)
{
    const Environment& plain = baseEnvironment();
    const bool zone = environment.timeZone != plain.timeZone;
    const bool locale = environment.locale != plain.locale;
    if (zone && locale) {
        const Answers zoneAlone = run.under(Environment{environment.timeZone, plain.locale}, 0, {input});
        if (zoneAlone.ended.empty() && !zoneAlone.whole.empty()) {
            if (zoneAlone.whole.front() == base)
                return "locale";
            if (zoneAlone.whole.front() == changed)
                return "time zone";
        }
        return "time zone and the locale";
    }
    return zone ? "time zone" : "locale";
}

std::string named(const Environment& environment, const std::string& dependence)
{
    if (dependence == "locale")
        return environment.locale == "C" ? "in C" : "under LC_ALL=" + environment.locale;
    if (dependence == "time zone")
        return "under TZ=" + environment.timeZone;
    return under(environment);
}

// What a look over the environments learned besides its fault.
struct Survey {
    uint64_t cases = 0;
    bool readsClock = false;
    std::string follows;     // what the answers follow ("$TMPDIR"), when they do
    std::string perProcess;  // an answer that changed from one process to the next, as a warning says it
};

// An input whose answer differed between the base and another environment,
// called alone in children of its own: under the base twice, so that an
// answer that changes from one process to the next (a process id, a seed
// drawn once) is not taken for the environment's doing.
struct Alone {
    bool answered = false; // each child answered, without reading the clock
    std::string base, again, other; // the whole answers
    std::string baseShown, againShown, otherShown;
};

// At most so many inputs are called alone under each environment: beyond,
// a routine whose answers differ only after other calls says no more.
constexpr int MostAlone = 8;

Alone alone(EnvironmentRun& run, const Environment& environment, const Input& input)
{
    Alone alone;
    const Answers base = run.under(baseEnvironment(), 0, {input});
    const Answers again = run.under(baseEnvironment(), 0, {input});
    const Answers other = run.under(environment, 0, {input});
    for (const Answers* answers : {&base, &again, &other})
        if (!answers->ended.empty() || answers->whole.size() != 1 || answers->readClock[0])
            return alone;
    alone.answered = true;
    alone.base = base.whole[0], alone.again = again.whole[0], alone.other = other.whole[0];
    alone.baseShown = base.shown[0], alone.againShown = again.shown[0], alone.otherShown = other.shown[0];
    return alone;
}

// A child that ended under `environment`: with the input it ended on when
// that input alone, in a fresh child, ends one too; else only the
// environment is known (the end needed the calls before it).
Finding ended(EnvironmentRun& run, const Environment& environment, const std::vector<Input>& inputs, const Answers& answers,
              const bindings::Signature& signature)
{
    Finding unknown{signature.name + " " + under(environment) + ": " + answers.ended, std::nullopt};
    if (!answers.endedOn)
        return unknown;
    const Input& input = inputs[*answers.endedOn];
    // One input was called alone already.
    const Answers alone = inputs.size() == 1 ? answers : run.under(environment, 0, {input});
    if (alone.ended.empty())
        return unknown;
    return Finding{.message = callText(signature, input) + " " + under(environment) + ": " + alone.ended,
                   .input = input,
                   .environment = environment,
                   .at = FirstInstant};
}

// The first fault of `inputs` under `environments` (the base first), each
// environment given `share` seconds. A finding carries its environment and
// instant, the base's too: its command must not run under the caller's.
std::optional<Finding> firstFault(EnvironmentRun& run, const BoundRoutine& routine, const std::vector<Environment>& environments,
                                  const std::vector<Input>& inputs, double share, Survey& survey)
{
    const bindings::Signature& signature = *routine.signature;
    std::optional<Answers> base;
    for (const Environment& environment : environments) {
        const Answers answers = run.under(environment, share, inputs);
        survey.cases += answers.whole.size();
        for (const bool clock : answers.readClock)
            survey.readsClock = survey.readsClock || clock;
        if (!answers.ended.empty())
            return ended(run, environment, inputs, answers, signature);
        if (!answers.finding.empty())
            return Finding{.message = answers.finding,
                           .input = answers.findingInput < inputs.size() ? std::optional<Input>(inputs[answers.findingInput]) : std::nullopt,
                           .environment = environment,
                           .at = answers.findingAt.value_or(FirstInstant)};
        if (!base) {
            base = answers;
            survey.follows = answers.follows;
            continue;
        }
        // Answers that change from one process to the next cannot be held to one another.
        if (routine.reference != nullptr || !survey.perProcess.empty())
            continue;
        // No reference: the same arguments, the same answer, unless the clock is read.
        const std::size_t both = std::min(base->whole.size(), answers.whole.size());
        int tried = 0;
        for (std::size_t i = 0; i < both && tried < MostAlone; ++i) {
            if (base->readClock[i] || answers.readClock[i] || base->whole[i] == answers.whole[i])
                continue;
            ++tried;
            const Alone called = alone(run, environment, inputs[i]);
            if (!called.answered)
                continue;
            if (called.again != called.base) {
                survey.perProcess = "gives another answer in another process: " + callText(signature, inputs[i]) + " gave "
                                    + called.baseShown + ", then " + called.againShown + ", each alone in a new process "
                                    + under(baseEnvironment());
                break;
            }
            // The same alone: what differed came of the calls before.
            if (called.other == called.base)
                continue;
            const std::string on = dependence(run, environment, inputs[i], called.other, called.base);
            return Finding{.message = "depends on the " + on + ": " + callText(signature, inputs[i]) + " gave " + called.otherShown
                                      + " " + named(environment, on) + " and " + called.baseShown + " " + named(baseEnvironment(), on),
                           .input = inputs[i],
                           .environment = environment,
                           .at = FirstInstant};
        }
    }
    return std::nullopt;
}

// Shrinking tries each candidate in new child processes: a few seconds at most.
constexpr auto ShrinkTime = std::chrono::seconds(3);
constexpr int ShrinkAttempts = 150;

} // namespace

PartOutcome EnvironmentsPart::run(const BoundRoutine& routine, PartContext& context)
{
    PartOutcome outcome;
    // The debug output's state outlives a call: it is checked in sequences of its own.
    if (hasOwnOutputCheck(routine, context.routines) && routine.signature->name != "IBTempPath")
        return outcome;
    const std::vector<Input> inputs = inputsOf(routine, context.seed ^ 0x656e76u);
    EnvironmentRun run(routine, context);
    const std::vector<Environment>& environments = context.environments;
    const double left = std::chrono::duration<double>(context.deadline - Clock::now()).count();
    const double share = std::max(0.0, left) / static_cast<double>(environments.size());
    Survey survey;
    outcome.fault = firstFault(run, routine, environments, inputs, share, survey);
    outcome.cases = survey.cases;
    if (survey.readsClock)
        outcome.marks.push_back("reads the clock");
    if (!survey.follows.empty())
        outcome.marks.push_back("its answers follow " + survey.follows);
    // The values part already warns of answers that change within one process.
    if (!survey.perProcess.empty() && !context.answersVary)
        outcome.warnings.push_back(survey.perProcess);
    if (!outcome.fault || !outcome.fault->input)
        return outcome;

    // Smaller inputs, under the base and the environment that showed it.
    std::vector<Environment> showing{baseEnvironment()};
    if (outcome.fault->environment && !(*outcome.fault->environment == baseEnvironment()))
        showing.push_back(*outcome.fault->environment);
    const auto faultOf = [&](const Input& candidate) {
        Survey ignored;
        return firstFault(run, routine, showing, {candidate}, 0, ignored);
    };
    const Input smallest = shrink(*outcome.fault->input, [&](const Input& candidate) { return faultOf(candidate).has_value(); },
                                  Clock::now() + ShrinkTime, ShrinkAttempts);
    if (const auto shrunk = faultOf(smallest); shrunk && shrunk->input)
        outcome.fault = shrunk;
    return outcome;
}

} // namespace thorough

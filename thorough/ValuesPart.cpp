#include "thorough/ValuesPart.h"

#include "support/Failure.h"
#include "thorough/CivilDates.h"
#include "thorough/DebugOutput.h"
#include "thorough/Oracles.h"
#include "thorough/ServerFrame.h"
#include "thorough/Shrink.h"
#include "thorough/ValueText.h"

#include <algorithm>

namespace thorough {
namespace {

using bindings::Type;
using bindings::Value;

// How a call went wrong; a shrunk input must still go wrong the same way.
enum class Wrong { No, Fault, Refused, ChangedArgument, Unsound, Disagrees, Untrue };

struct Verdict {
    Wrong wrong = Wrong::No;
    std::string message;
    std::optional<Value> answer = {}; // the library's, when it answered
};

// What the finding says to the replay through the engine.
Claim claimOf(Wrong wrong)
{
    switch (wrong) {
    case Wrong::Fault: return Claim::Ends;
    case Wrong::ChangedArgument: return Claim::SideEffect;
    case Wrong::Refused:
    case Wrong::Unsound: return Claim::Refused;
    default: return Claim::WrongAnswer;
    }
}

// The reference's arguments placed as the server places them, without the
// probes: for the table's routines, whose plain frames build their
// arguments anew for every input; a declared function's unguarded frame is
// such a frame already.
std::unique_ptr<Frame> quickFrame(const BoundRoutine& routine)
{
    return routine.declared() ? routine.referenceCallee().frame(false) : serverFrame(*routine.reference, {}, false);
}

// One routine's calls, each with its arguments placed before unreadable pages.
class Checker {
public:
    Checker(const BoundRoutine& routine, PartContext& context)
        : routine_(routine), signature_(*routine.signature), context_(context), library_(routine.libraryCallee().frame(true)),
          reference_(routine.reference != nullptr ? routine.referenceCallee().frame(true) : nullptr),
          quickReference_(routine.reference != nullptr ? quickFrame(routine) : nullptr),
          truth_(routine)
    {
    }

    Verdict check(const Input& input)
    {
        context_.progress.starting(signature_, input);
        Value got;
        try {
            library_->place(input);
            got = library_->call();
        } catch (const Refused& refused) {
            context_.progress.finished();
            if (!refused.callersShare())
                return {Wrong::Refused, callText(signature_, input) + ": " + refused.what()};
            // The call asked for a result the server cannot take: said once, not held against the routine.
            if (!askedTooMuch_)
                askedTooMuch_ = callText(signature_, input) + ": " + refused.what();
            return {};
        } catch (const Failure& failure) {
            context_.progress.finished();
            return {Wrong::Fault, callText(signature_, input) + ": " + failure.what()};
        }
        context_.progress.finished();
        if (const auto changed = library_->changed())
            return {Wrong::ChangedArgument, callText(signature_, input) + " changed its argument " + std::to_string(*changed + 1)
                                                + " to " + valueText(library_->now(*changed), signature_.parameters[*changed].type, 120), got};
        // The bundled library's dates keep to their day; the server itself
        // takes a declared function's date with any time word.
        if (const auto* date = std::get_if<ISC_QUAD>(&got); date && date->time >= TicksPerDay && !routine_.declared())
            return {Wrong::Unsound, callText(signature_, input) + " gave a date whose time word is " + std::to_string(date->time)
                                        + ", past the end of a day", got};
        const auto gave = [&] { return callText(signature_, input) + " gave " + valueText(got, signature_.result.type, 120); };
        if (!reference_) {
            // With nothing to compare with, an answer must at least stay the same.
            Value again;
            const Verdict second = callAgain(input, again);
            if (second.wrong != Wrong::No)
                return second;
            if (!sameValue(got, again) && !varies_)
                varies_ = "gives a new answer on every call: " + gave() + ", then " + valueText(again, signature_.result.type, 120);
        }
        if (reference_ && !referenceAgrees(input, got)) {
            Value expected;
            try {
                reference_->place(input);
                expected = reference_->call();
            } catch (const Failure& failure) {
                // The reference cannot judge this input; the other checks still can.
                referenceFailure_ = callText(signature_, input) + ": the reference failed: " + failure.what();
                expected = got;
            }
            if (!sameValue(got, expected))
                return {Wrong::Disagrees, gave() + "; the reference gives " + valueText(expected, signature_.result.type, 120), got};
        }
        if (!truth_.known())
            return {};
        if (const auto truth = truth_.untruth(input, got, context_.routines))
            return {Wrong::Untrue, gave() + "; " + *truth, got};
        return {};
    }

    // A call of the library alone, on the same frame, its verdict not taken.
    void plain(const Input& input)
    {
        context_.progress.starting(signature_, input);
        try {
            library_->place(input);
            (void)library_->call();
        } catch (const Failure&) {
            // A fault here is judged where it is the call shown.
        }
        context_.progress.finished();
    }

    const std::optional<std::string>& referenceFailure() const { return referenceFailure_; }
    const std::optional<std::string>& askedTooMuch() const { return askedTooMuch_; }
    const std::optional<std::string>& varies() const { return varies_; }

private:
    const BoundRoutine& routine_;
    const bindings::Signature& signature_;
    PartContext& context_;
    std::unique_ptr<Frame> library_;
    std::unique_ptr<Frame> reference_;
    std::unique_ptr<Frame> quickReference_; // not probed: asked first
    RoutineTruth truth_;
    std::optional<std::string> referenceFailure_;
    std::optional<std::string> askedTooMuch_;
    std::optional<std::string> varies_;
    // Whether one plain call of the reference gives the library's answer.
    // Only a disagreement needs the reference's own probes (its guard
    // pages, its two fillings): they tell a reference that cannot judge the
    // input from one that differs, and an answer the library's probes found
    // sound cannot be judged otherwise by them.
    bool referenceAgrees(const Input& input, const Value& got)
    {
        try {
            quickReference_->place(input);
            return sameValue(got, quickReference_->call());
        } catch (const Failure&) {
            return false;
        }
    }

    // The same input once more, placed again.
    Verdict callAgain(const Input& input, Value& answer)
    {
        library_->place(input);
        context_.progress.starting(signature_, input);
        try {
            answer = library_->call();
        } catch (const Failure& failure) {
            context_.progress.finished();
            return {Wrong::Fault, callText(signature_, input) + ", called again: " + failure.what()};
        }
        context_.progress.finished();
        return {};
    }
};

// Whether a time has passed, reading the clock only every few calls while
// calls are quick: a clock read costs as much as a short routine's call.
class Deadline {
public:
    explicit Deadline(Clock::time_point end) : end_(end) {}

    bool passed()
    {
        if (++since_ < stride_)
            return false;
        since_ = 0;
        const Clock::time_point now = Clock::now();
        stride_ = now - last_ < std::chrono::microseconds(100) ? std::min(stride_ * 2, MaxStride) : 1;
        last_ = now;
        return now >= end_;
    }

private:
    static constexpr int MaxStride = 16;
    Clock::time_point end_;
    Clock::time_point last_ = Clock::now();
    int stride_ = 1;
    int since_ = 0;
};

Finding findingOf(const Verdict& verdict, const Input& input)
{
    Finding finding{verdict.message, input};
    finding.claim = claimOf(verdict.wrong);
    finding.answer = verdict.answer;
    return finding;
}

// Shrinking gets a little time of its own past the part's deadline: a
// finding with a small input is worth the wait.
constexpr auto ShrinkTime = std::chrono::seconds(3);

} // namespace

PartOutcome ValuesPart::run(const BoundRoutine& routine, PartContext& context)
{
    if (hasOwnOutputCheck(routine, context.routines))
        return checkOutputRoutine(routine, context);
    if (routine.signature->name == "SetDebuggerOutput") {
        // Generated texts would be opened as files wherever they point.
        PartOutcome skipped;
        skipped.warnings.push_back("SetDebuggerOutput was not called: it needs Debug and CloseDebuggerOutput beside it");
        return skipped;
    }

    PartOutcome outcome;
    Checker checker(routine, context);
    SubjectInputs source(*routine.signature, routine.shape, context.seed);
    const auto tryInput = [&](const Input& input) {
        const Verdict verdict = checker.check(input);
        ++outcome.cases;
        if (verdict.wrong == Wrong::No)
            return false;
        const Input smallest = shrink(input, [&](const Input& candidate) {
            return checker.check(candidate).wrong == verdict.wrong;
        }, Clock::now() + ShrinkTime);
        const Verdict shrunk = checker.check(smallest);
        const Verdict& shown = shrunk.wrong == verdict.wrong ? shrunk : verdict;
        outcome.fault = findingOf(shown, shrunk.wrong == verdict.wrong ? smallest : input);
        return true;
    };
    // The edges are tried even past the deadline, within reason: they are
    // where most faults are.
    Deadline edgesEnd(std::max(context.deadline, Clock::now() + std::chrono::seconds(5)));
    for (const Input& input : source.edges()) {
        if (tryInput(input))
            return outcome;
        if (edgesEnd.passed())
            break;
    }
    Deadline end(context.deadline);
    for (uint64_t random = 0; random < context.randomCases && !end.passed(); ++random)
        if (tryInput(source.random()))
            return outcome;
    if (checker.referenceFailure())
        outcome.warnings.push_back(*checker.referenceFailure());
    if (checker.askedTooMuch())
        outcome.warnings.push_back(*checker.askedTooMuch());
    if (checker.varies()) {
        outcome.warnings.push_back(*checker.varies());
        outcome.varies = true;
    }
    return outcome;
}

std::optional<Finding> replayedFinding(const std::vector<Call>& calls, PartContext& context)
{
    if (calls.empty())
        return std::nullopt;
    const BoundRoutine* shown = context.routines.find(calls.back().signature->name);
    if (shown == nullptr)
        return std::nullopt;
    Checker checker(*shown, context);
    std::vector<std::pair<const BoundRoutine*, std::unique_ptr<Checker>>> others;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        const BoundRoutine* routine = context.routines.find(calls[i].signature->name);
        if (routine == nullptr)
            return std::nullopt;
        if (routine == shown) {
            checker.plain(calls[i].input);
            continue;
        }
        auto mine = std::find_if(others.begin(), others.end(), [&](const auto& other) { return other.first == routine; });
        if (mine == others.end())
            mine = others.insert(others.end(), {routine, std::make_unique<Checker>(*routine, context)});
        mine->second->plain(calls[i].input);
    }
    const Verdict verdict = checker.check(calls.back().input);
    if (verdict.wrong == Wrong::No)
        return std::nullopt;
    return findingOf(verdict, calls.back().input);
}

} // namespace thorough


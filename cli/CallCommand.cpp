// tarnwell-check call ROUTINE ARG... [-- ROUTINE ARG...]...: calls in
// order, each in the library under test and in the reference, with each
// argument read by the routine's kinds and placed as the thorough run
// places it, each routine's on one frame for all its calls (a routine that
// keeps something between calls sees what it would there); with
// --declarations SCRIPT, calls of declared functions as the udf run makes them.
#include "cli/Commands.h"

#include "bindings/FaultGuard.h"
#include "bindings/Signature.h"
#include "bindings/ibase.h"
#include "cli/UdfScript.h"
#include "declarations/Subjects.h"
#include "support/Failure.h"
#include "supervisor/Supervisor.h"
#include "thorough/CivilDates.h"
#include "thorough/Environments.h"
#include "thorough/Libraries.h"
#include "thorough/Oracles.h"
#include "thorough/ServerFrame.h"
#include "thorough/ValueText.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace cli {
namespace {

// "gave 'Hel'", or what went wrong; `sound` is false for an answer no
// server could take (an argument written through, a date past its day).
struct Answer {
    std::optional<bindings::Value> value;
    std::string text;
    bool sound = true;
};

// One guarded frame per function for the whole command, as the values part
// keeps one per routine.
class Frames {
public:
    thorough::Frame& of(const thorough::Callee& callee)
    {
        auto found = std::find_if(frames_.begin(), frames_.end(), [&](const auto& f) { return f.first == callee.function; });
        if (found == frames_.end())
            found = frames_.insert(frames_.end(), {callee.function, callee.frame(true)});
        return *found->second;
    }

private:
    std::vector<std::pair<const bindings::DynamicCall*, std::unique_ptr<thorough::Frame>>> frames_;
};

Answer answerOf(thorough::Frame& frame, const bindings::Signature& signature, const thorough::Input& input)
{
    bindings::Value value;
    try {
        frame.place(input);
        value = frame.call();
    } catch (const Failure& failure) {
        return {std::nullopt, std::string(": ") + failure.what(), false};
    }
    Answer answer{value, " gave " + thorough::valueText(value, signature.result.type)};
    if (const auto changed = frame.changed()) {
        answer.text += ", and changed its argument " + std::to_string(*changed + 1) + " to "
                       + thorough::valueText(frame.now(*changed), signature.parameters[*changed].type);
        answer.sound = false;
    }
    if (const auto* date = std::get_if<ISC_QUAD>(&value); date && date->time >= thorough::TicksPerDay) {
        answer.text += ", a date whose time word is past the end of a day";
        answer.sound = false;
    }
    return answer;
}

// The call named on the page of the runner's supervisor, for a library that
// ends, crashes or hangs this process.
void markCall(const std::string& call)
{
    if (supervisor::Whereabouts* where = supervisor::Whereabouts::current())
        where->setInput(call);
}

struct Verdict {
    bool agree = false; // both sides gave the same sound answer (the library alone one, with no reference)
    std::optional<bindings::Value> library;
};

// Both sides' lines and what they tell, under the environment and at the
// instant a finding names, as the run had them (set by the caller).
Verdict callBoth(const thorough::BoundRoutine& routine, const thorough::Input& input, const Options& options, Frames& frames,
                 std::ostream& out)
{
    const bindings::Signature& signature = *routine.signature;
    std::string call = thorough::callText(signature, input);
    if (options.at)
        call += " at " + thorough::instantText(*options.at);
    markCall(call);
    const Answer library = answerOf(frames.of(routine.libraryCallee()), signature, input);
    out << "library:   " << call << library.text << '\n' << std::flush;
    if (routine.reference == nullptr)
        return {library.value && library.sound, library.value};
    const Answer expected = answerOf(frames.of(routine.referenceCallee()), signature, input);
    out << "reference: " << call << expected.text << '\n';
    return {library.value && expected.value && library.sound && thorough::sameValue(*library.value, *expected.value)
                && library.text == expected.text,
            library.value};
}

// One call as given: the routine's name, then its argument words.
struct GivenCall {
    std::string name;
    std::vector<std::string> words;
};

// The calls of `words`: a routine, its arguments, then "--" before the
// next. `arity` tells how many words a routine takes (none for a name it
// does not know), so that an argument "--" stays an argument. Throws
// Failure for a "--" with no routine after it.
std::vector<GivenCall> givenCalls(const std::vector<std::string>& words,
                                  const std::function<std::optional<std::size_t>(const std::string&)>& arity)
{
    std::vector<GivenCall> calls;
    for (std::size_t at = 0; at < words.size();) {
        GivenCall& call = calls.emplace_back(GivenCall{words[at++], {}});
        const std::optional<std::size_t> wanted = arity(call.name);
        const std::size_t end = at + wanted.value_or(0);
        if (wanted && end <= words.size() && (end == words.size() || words[end] == "--")) {
            call.words.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.begin() + static_cast<std::ptrdiff_t>(end));
            at = end;
        } else {
            // Too few or too many: the words up to the next "--", for the caller to say so.
            for (; at < words.size() && words[at] != "--"; ++at)
                call.words.push_back(words[at]);
        }
        if (at < words.size() && ++at == words.size())
            throw Failure("'--' after " + call.name + "'s arguments needs the next call's routine after it");
    }
    return calls;
}

// Each of `calls` made in order: both sides' lines; 0 when every answer
// agrees and holds, 1 when one does not.
int callInOrder(const std::vector<std::pair<const thorough::BoundRoutine*, thorough::Input>>& calls,
                const thorough::BoundRoutines& routines, const Options& options, std::ostream& out)
{
    thorough::applyEnvironment(thorough::environmentOfProcess());
    const clockcontrol::FixedNow now(options.at);
    Frames frames;
    bool agree = true;
    for (const auto& [routine, input] : calls) {
        const Verdict verdict = callBoth(*routine, input, options, frames, out);
        agree = agree && verdict.agree;
        // The truth where one is known of the routine, held to the answer as the values part holds it.
        if (!verdict.library || !thorough::hasTruth(*routine))
            continue;
        if (const auto truth = thorough::untruth(*routine, input, *verdict.library, routines)) {
            out << "truth:     " << *truth << '\n';
            agree = false;
        }
    }
    return agree ? 0 : 1;
}

int tableCall(const Options& options, std::ostream& out, std::ostream& err)
{
    const std::vector<bindings::Signature>& table = bindings::tarnwellSignatures();
    std::vector<GivenCall> given;
    try {
        given = givenCalls(options.callWords, [&](const std::string& name) -> std::optional<std::size_t> {
            const bindings::Signature* signature = bindings::findSignature(table, name);
            return signature != nullptr ? std::optional(signature->parameters.size()) : std::nullopt;
        });
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    std::vector<std::pair<std::string, thorough::Input>> inputs;
    for (const GivenCall& call : given) {
        const std::string& name = call.name;
        const bindings::Signature* signature = bindings::findSignature(table, name);
        if (signature == nullptr) {
            err << "tarnwell-check: '" << name << "' is not a routine of the library\n";
            return 2;
        }
        if (call.words.size() != signature->parameters.size()) {
            err << "tarnwell-check: " << name << " takes " << signature->parameters.size() << " argument"
                << (signature->parameters.size() == 1 ? "" : "s") << " (" << declarations::argumentKinds(*signature) << "), not " << call.words.size() << '\n';
            return 2;
        }
        thorough::Input& input = inputs.emplace_back(name, thorough::Input{}).second;
        for (std::size_t i = 0; i < call.words.size(); ++i) {
            try {
                input.push_back(declarations::argumentOf(call.words[i], signature->parameters[i]));
            } catch (const Failure& failure) {
                err << "tarnwell-check: argument " << (i + 1) << " of " << name << ": " << failure.what() << '\n';
                return 2;
            }
        }
    }
    const std::string reference = options.reference.empty() ? thorough::bundledReference() : options.reference;
    const thorough::BoundLibraries libraries(table, options.library, reference);
    std::vector<std::pair<const thorough::BoundRoutine*, thorough::Input>> calls;
    for (auto& [name, input] : inputs)
        calls.emplace_back(libraries.find(name), std::move(input));
    return callInOrder(calls, libraries, options, out);
}

int declaredCall(const Options& options, std::ostream& out, std::ostream& err)
{
    const UdfScript script(options);
    const auto declarationOf = [&](const std::string& name) { return script.chosen({name}).front(); };
    // Dates are read by the client library's calendar.
    ibase::bindClientLibrary();
    std::vector<std::pair<const declarations::Declaration*, thorough::Input>> inputs;
    std::vector<const declarations::Declaration*> distinct;
    try {
        for (const GivenCall& call : givenCalls(options.callWords, [&](const std::string& name) -> std::optional<std::size_t> {
                 const declarations::Declaration& d = *declarationOf(name);
                 return d.signature.parameters.size() - (d.returnsParameter > 0 ? 1 : 0);
             })) {
            const declarations::Declaration* declaration = declarationOf(call.name);
            inputs.emplace_back(declaration, declarations::declaredArguments(*declaration, call.words));
            if (std::find(distinct.begin(), distinct.end(), declaration) == distinct.end())
                distinct.push_back(declaration);
        }
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    const declarations::DeclaredSubjects subjects(distinct, script.library(), options.reference);
    for (const declarations::Uncalled& uncalled : subjects.uncalled()) {
        err << "tarnwell-check: " << uncalled.declaration->signature.name << ": " << uncalled.why << '\n';
        return 2;
    }
    bindings::prepareFaultGuard();
    std::vector<std::pair<const thorough::BoundRoutine*, thorough::Input>> calls;
    for (auto& [declaration, input] : inputs)
        calls.emplace_back(subjects.find(declaration->signature.name), std::move(input));
    return callInOrder(calls, subjects, options, out);
}

} // namespace

int callCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    return options.declarations.empty() ? tableCall(options, out, err) : declaredCall(options, out, err);
}

} // namespace cli

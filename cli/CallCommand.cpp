// tarnwell-check call ROUTINE ARG...: one call, in the library under test
// and in the reference, with each argument read by the routine's kinds and
// placed as the thorough run places it; with --declarations SCRIPT, one
// call of a declared function as the udf run makes it.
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

Answer answerOf(const thorough::Callee& callee, const bindings::Signature& signature, const thorough::Input& input)
{
    const std::unique_ptr<thorough::Frame> frame = callee.prepared(input, true);
    bindings::Value value;
    try {
        value = frame->call();
    } catch (const Failure& failure) {
        return {std::nullopt, std::string(": ") + failure.what(), false};
    }
    Answer answer{value, " gave " + thorough::valueText(value, signature.result.type)};
    if (const auto changed = frame->changed()) {
        answer.text += ", and changed its argument " + std::to_string(*changed + 1) + " to "
                       + thorough::valueText(frame->now(*changed), signature.parameters[*changed].type);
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
// instant a finding names, as the run had them.
Verdict callBoth(const thorough::BoundRoutine& routine, const thorough::Input& input, const Options& options, std::ostream& out)
{
    const bindings::Signature& signature = *routine.signature;
    std::string call = thorough::callText(signature, input);
    thorough::applyEnvironment(thorough::environmentOfProcess());
    const clockcontrol::FixedNow now(options.at);
    if (options.at)
        call += " at " + thorough::instantText(*options.at);
    markCall(call);
    const Answer library = answerOf(routine.libraryCallee(), signature, input);
    out << "library:   " << call << library.text << '\n' << std::flush;
    if (routine.reference == nullptr)
        return {library.value && library.sound, library.value};
    const Answer expected = answerOf(routine.referenceCallee(), signature, input);
    out << "reference: " << call << expected.text << '\n';
    return {library.value && expected.value && library.sound && thorough::sameValue(*library.value, *expected.value)
                && library.text == expected.text,
            library.value};
}

// The call as callBoth makes it, and the truth where one is known of the
// routine, held to the answer as the values part holds it.
bool judged(const thorough::BoundRoutine& routine, const thorough::BoundRoutines& routines, const thorough::Input& input,
            const Options& options, std::ostream& out)
{
    const Verdict verdict = callBoth(routine, input, options, out);
    bool agree = verdict.agree;
    if (verdict.library && thorough::hasTruth(routine)) {
        if (const auto truth = thorough::untruth(routine, input, *verdict.library, routines)) {
            out << "truth:     " << *truth << '\n';
            agree = false;
        }
    }
    return agree;
}

int tableCall(const Options& options, std::ostream& out, std::ostream& err)
{
    const std::vector<bindings::Signature>& table = bindings::tarnwellSignatures();
    const std::string& name = options.callWords.front();
    const bindings::Signature* signature = bindings::findSignature(table, name);
    if (signature == nullptr) {
        err << "tarnwell-check: '" << name << "' is not a routine of the library\n";
        return 2;
    }
    const std::size_t given = options.callWords.size() - 1;
    if (given != signature->parameters.size()) {
        err << "tarnwell-check: " << name << " takes " << signature->parameters.size() << " argument"
            << (signature->parameters.size() == 1 ? "" : "s") << " (" << declarations::argumentKinds(*signature) << "), not " << given << '\n';
        return 2;
    }
    thorough::Input input;
    for (std::size_t i = 0; i < given; ++i) {
        try {
            input.push_back(declarations::argumentOf(options.callWords[i + 1], signature->parameters[i]));
        } catch (const Failure& failure) {
            err << "tarnwell-check: argument " << (i + 1) << " of " << name << ": " << failure.what() << '\n';
            return 2;
        }
    }
    const std::string reference = options.reference.empty() ? thorough::bundledReference() : options.reference;
    const thorough::BoundLibraries libraries(table, options.library, reference);
    const thorough::BoundRoutine* routine = libraries.find(name);
    return judged(*routine, libraries, input, options, out) ? 0 : 1;
}

int declaredCall(const Options& options, std::ostream& out, std::ostream& err)
{
    const UdfScript script(options);
    const declarations::Declaration& declaration = *script.chosen({options.callWords.front()}).front();
    // Dates are read by the client library's calendar.
    ibase::bindClientLibrary();
    thorough::Input input;
    try {
        input = declarations::declaredArguments(declaration, {options.callWords.begin() + 1, options.callWords.end()});
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    const declarations::DeclaredSubjects subjects({&declaration}, script.library(), options.reference);
    for (const declarations::Uncalled& uncalled : subjects.uncalled()) {
        err << "tarnwell-check: " << declaration.signature.name << ": " << uncalled.why << '\n';
        return 2;
    }
    bindings::prepareFaultGuard();
    return judged(subjects.all().front(), subjects, input, options, out) ? 0 : 1;
}

} // namespace

int callCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    return options.declarations.empty() ? tableCall(options, out, err) : declaredCall(options, out, err);
}

} // namespace cli

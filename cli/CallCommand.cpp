// tarnwell-check call ROUTINE ARG...: one call, in the library under test
// and in the reference, with each argument read by the routine's kinds and
// placed as the thorough run places it.
#include "cli/Commands.h"

#include "bindings/Signature.h"
#include "support/Failure.h"
#include "support/Supervisor.h"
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

std::string kindsOf(const bindings::Signature& signature)
{
    std::string kinds;
    for (const bindings::Parameter& parameter : signature.parameters) {
        if (!kinds.empty())
            kinds += ", ";
        kinds += bindings::kindOf(parameter.type);
    }
    return kinds.empty() ? "none" : kinds;
}

// "gave 'Hel'", or what went wrong.
struct Answer {
    std::optional<bindings::Value> value;
    std::string text;
};

Answer answerOf(const bindings::DynamicCall& call, const bindings::Signature& signature, const thorough::Input& input)
{
    thorough::ServerFrame arguments(signature);
    bindings::Value value;
    try {
        arguments.place(input);
        value = arguments.call(call);
    } catch (const Failure& failure) {
        return {std::nullopt, std::string(": ") + failure.what()};
    }
    std::string text = " gave " + thorough::valueText(value, signature.result.type);
    if (const auto changed = arguments.changed())
        text += ", and changed its argument " + std::to_string(*changed + 1) + " to "
                + thorough::valueText(arguments.now(*changed), signature.parameters[*changed].type);
    return {value, text};
}

} // namespace

int callCommand(const Options& options, std::ostream& out, std::ostream& err)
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
            << (signature->parameters.size() == 1 ? "" : "s") << " (" << kindsOf(*signature) << "), not " << given << '\n';
        return 2;
    }
    thorough::Input input;
    for (std::size_t i = 0; i < given; ++i) {
        try {
            input.push_back(thorough::parseArgument(options.callWords[i + 1], signature->parameters[i].type));
        } catch (const Failure& failure) {
            err << "tarnwell-check: argument " << (i + 1) << " of " << name << ": " << failure.what() << '\n';
            return 2;
        }
    }
    const std::string reference = options.reference.empty() ? thorough::bundledReference() : options.reference;
    const thorough::BoundLibraries libraries(table, options.library, reference);
    const thorough::BoundRoutine* routine = libraries.find(name);

    // The runner's supervisor watches this process: it names the call under
    // way if the library ends, crashes or hangs it.
    std::string call = thorough::callText(*signature, input);
    // The environment and the instant a finding names, as the run had them.
    thorough::applyEnvironment(thorough::environmentOfProcess());
    const clockcontrol::FixedNow now(options.at);
    if (options.at)
        call += " at " + thorough::instantText(*options.at);
    if (supervisor::Whereabouts* where = supervisor::Whereabouts::current())
        where->setInput(call);
    const Answer library = answerOf(*routine->library, *signature, input);
    out << "library:   " << call << library.text << '\n' << std::flush;
    const Answer expected = answerOf(*routine->reference, *signature, input);
    out << "reference: " << call << expected.text << '\n';
    bool agree = library.value && expected.value && thorough::sameValue(*library.value, *expected.value)
                 && library.text == expected.text;
    if (library.value) {
        if (const auto truth = thorough::untruth(*routine, input, *library.value, libraries)) {
            out << "truth:     " << *truth << '\n';
            agree = false;
        }
    }
    return agree ? 0 : 1;
}

} // namespace cli

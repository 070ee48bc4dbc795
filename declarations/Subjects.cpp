#include "declarations/Subjects.h"

#include "declarations/CallFrame.h"
#include "declarations/Inputs.h"
#include "declarations/Library.h"
#include "support/CommandLine.h"
#include "support/Failure.h"
#include "supervisor/Whereabouts.h"
#include "thorough/ServerFrame.h"
#include "thorough/ValueText.h"

#include <optional>

namespace declarations {
namespace {

// Binds in `modules`, the module's loading marked on the supervisor's page.
bindings::DynamicCall bindMarked(Library& modules, const std::string& library, const Declaration& declaration)
{
    supervisor::Whereabouts* where = supervisor::Whereabouts::current();
    if (where != nullptr)
        where->setLoading(modulePath(library, declaration.moduleName));
    try {
        bindings::DynamicCall call = modules.bind(declaration);
        if (where != nullptr)
            where->setLoading({});
        return call;
    } catch (...) {
        if (where != nullptr)
            where->setLoading({});
        throw;
    }
}

} // namespace

DeclaredShape::DeclaredShape(const Declaration& declaration) : declaration_(declaration), call_(declaredCallOf(declaration)) {}

std::unique_ptr<thorough::Frame> DeclaredShape::frame(const bindings::DynamicCall& function, bool guarded) const
{
    // Descriptors and RETURNS PARAMETER need the server's frame, hot loops too;
    // the guarded frame probes as the values part wants.
    return thorough::serverFrame(function, call_, guarded);
}

std::vector<thorough::Input> DeclaredShape::edges(const bindings::Signature&, const std::vector<thorough::Input>& generated) const
{
    return fittedEdges(declaration_, generated);
}

thorough::Input DeclaredShape::fitted(const bindings::Signature&, thorough::Input generated, thorough::Random& chance) const
{
    return fittedRandom(declaration_, std::move(generated), chance);
}

struct DeclaredSubjects::Bound {
    Bound(const Declaration& declaration, bindings::DynamicCall library, std::optional<bindings::DynamicCall> reference)
        : declaration(declaration), shape(declaration), library(std::move(library)), reference(std::move(reference))
    {
    }

    const Declaration& declaration;
    DeclaredShape shape;
    bindings::DynamicCall library;
    std::optional<bindings::DynamicCall> reference;
};

DeclaredSubjects::DeclaredSubjects(const std::vector<const Declaration*>& declarations, const std::string& library,
                                   const std::string& reference)
{
    Library modules(library);
    std::optional<Library> references;
    if (!reference.empty())
        references.emplace(reference);
    for (const Declaration* declaration : declarations) {
        if (!declaration->unsupported.empty()) {
            uncalled_.push_back({declaration, "not called: " + declaration->unsupported, false});
            continue;
        }
        try {
            bindings::DynamicCall call = bindMarked(modules, library, *declaration);
            std::optional<bindings::DynamicCall> theirs;
            if (references)
                theirs.emplace(bindMarked(*references, reference, *declaration));
            bound_.emplace_back(*declaration, std::move(call), std::move(theirs));
        } catch (const Unbindable& refused) {
            uncalled_.push_back({declaration, refused.what(), true, true});
        } catch (const Failure& failure) {
            uncalled_.push_back({declaration, failure.what(), true, false});
        }
    }
    for (const Bound& bound : bound_)
        routines_.push_back({&bound.declaration.signature, &bound.library, bound.reference ? &*bound.reference : nullptr,
                             &bound.shape});
}

DeclaredSubjects::~DeclaredSubjects() = default;

const Declaration& DeclaredSubjects::declarationOf(const thorough::BoundRoutine& routine) const
{
    for (const Bound& bound : bound_)
        if (&bound.library == routine.library)
            return bound.declaration;
    throw Failure("no declaration of " + routine.signature->name + " among the bound functions");
}

std::string declaredCallCommand(const std::string& library, const std::string& script, const std::string& reference,
                                std::optional<double> timeout, const std::vector<DeclaredCall>& calls)
{
    std::vector<std::string> words = thorough::callWords(library, script, reference, timeout);
    for (const DeclaredCall& call : calls) {
        if (&call != &calls.front())
            words.push_back("--");
        words.push_back(call.declaration->signature.name);
        for (std::string& word : declaredArgumentWords(*call.declaration, call.input))
            words.push_back(std::move(word));
    }
    return commandline::pasteable(words);
}

std::vector<std::string> declaredArgumentWords(const Declaration& declaration, const thorough::Input& input)
{
    std::vector<std::string> words;
    for (std::size_t i = 0; i < input.size() && i < declaration.signature.parameters.size(); ++i) {
        if (declaration.returnsParameter == static_cast<int>(i + 1))
            continue;
        const bool null = std::holds_alternative<std::monostate>(input[i]);
        words.push_back(null ? std::string("NULL") : thorough::argumentWord(input[i], declaration.signature.parameters[i].type));
    }
    return words;
}

std::string argumentKinds(const bindings::Signature& signature, int skipped)
{
    std::string kinds;
    for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
        if (static_cast<int>(i + 1) == skipped)
            continue;
        if (!kinds.empty())
            kinds += ", ";
        kinds += bindings::kindOf(signature.parameters[i].type);
    }
    return kinds.empty() ? "none" : kinds;
}

bindings::Value argumentOf(const std::string& word, const bindings::Parameter& parameter)
{
    bindings::Value value = thorough::parseArgument(word, parameter.type);
    if (const auto* text = std::get_if<std::string>(&value);
        text != nullptr && parameter.length > 0 && text->size() > static_cast<std::size_t>(parameter.length))
        throw Failure("a text of " + thorough::groupedCount(text->size()) + " characters, longer than its declared "
                      + thorough::declaredType(parameter) + ": the server passes no more");
    return value;
}

thorough::Input declaredArguments(const Declaration& d, const std::vector<std::string>& words)
{
    const auto& parameters = d.signature.parameters;
    const std::size_t wanted = parameters.size() - (d.returnsParameter > 0 ? 1 : 0);
    if (words.size() != wanted)
        throw Failure(d.signature.name + " takes " + std::to_string(wanted) + (wanted == 1 ? " argument" : " arguments") + " ("
                      + argumentKinds(d.signature, d.returnsParameter) + "), not " + std::to_string(words.size()));
    thorough::Input input;
    std::size_t word = 0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (d.returnsParameter == static_cast<int>(i + 1)) {
            input.emplace_back(std::monostate{});
            continue;
        }
        const std::string& text = words[word++];
        const bool nullable = d.arguments[i].nullAllowed || parameters[i].passing == bindings::Passing::Descriptor;
        if (nullable && text == "NULL") {
            input.emplace_back(std::monostate{});
            continue;
        }
        try {
            input.push_back(argumentOf(text, parameters[i]));
        } catch (const Failure& failure) {
            throw Failure("argument " + std::to_string(word) + " of " + d.signature.name + ": " + failure.what());
        }
    }
    return input;
}

} // namespace declarations

/*
 * Turns the thorough run's generic inputs into arguments that suit one declaration. Edge cases are
 * prepared once at construction and random ones on request, and both pass through the same fitting
 * before NULLs are put in.
 */
#include "declarations/Inputs.h"

#include <algorithm>
#include <string>

namespace declarations {

using bindings::Type;
using bindings::Value;

// The second generator decides only on NULLs; its seed is derived from the first, so one seed
// still repeats the whole run.
DeclaredInputs::DeclaredInputs(const Declaration& declaration, uint64_t seed)
    : declaration_(declaration), source_(declaration.signature, seed), chance_(seed ^ 0x6e756c6cu)
{
    // Texts cut to their declared length may meet: each case once.
    for (const Arguments& edge : source_.edges()) {
        Arguments fit = fitted(edge);
        if (std::none_of(edges_.begin(), edges_.end(), [&](const Arguments& seen) { return thorough::sameInput(seen, fit); }))
            edges_.push_back(std::move(fit));
    }
    if (edges_.empty())
        return;
    // One NULL at a time, the other arguments being those of the first edge case.
    for (std::size_t i = 0; i < declaration.arguments.size(); ++i)
        if (declaration.arguments[i].nullAllowed && declaration.returnsParameter != static_cast<int>(i + 1)) {
            Arguments withNull = edges_.front();
            withNull[i] = std::monostate{};
            edges_.push_back(std::move(withNull));
        }
}

// Fitting comes first, so a NULL put in here is final. About one in twenty of the arguments that
// allow NULL becomes one.
Arguments DeclaredInputs::random()
{
    Arguments arguments = fitted(source_.random());
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (declaration_.arguments[i].nullAllowed && chance_.chance(0.05))
            arguments[i] = std::monostate{};
    return arguments;
}

// Cuts by bytes and leaves shorter texts and NULLs as they are: 12 bytes for a declared length of
// 10 become 10.
Arguments DeclaredInputs::fitted(Arguments arguments) const
{
    const auto& parameters = declaration_.signature.parameters;
    for (std::size_t i = 0; i < arguments.size() && i < parameters.size(); ++i) {
        const Type type = parameters[i].type;
        auto* text = std::get_if<std::string>(&arguments[i]);
        if (text != nullptr && (type == Type::Text || type == Type::Char || type == Type::VarChar)
            && text->size() > static_cast<std::size_t>(parameters[i].length))
            text->resize(static_cast<std::size_t>(parameters[i].length));
        // What stands for the result's parameter is not passed.
        if (declaration_.returnsParameter == static_cast<int>(i + 1))
            arguments[i] = std::monostate{};
    }
    return arguments;
}

} // namespace declarations

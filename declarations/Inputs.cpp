#include "declarations/Inputs.h"

#include <algorithm>
#include <string>

namespace declarations {
namespace {

using bindings::Type;

bool isResult(const Declaration& declaration, std::size_t index)
{
    return declaration.returnsParameter == static_cast<int>(index + 1);
}

Arguments fitted(const Declaration& declaration, Arguments arguments)
{
    const auto& parameters = declaration.signature.parameters;
    for (std::size_t i = 0; i < arguments.size() && i < parameters.size(); ++i) {
        const Type type = parameters[i].type;
        auto* text = std::get_if<std::string>(&arguments[i]);
        if (text != nullptr && (type == Type::Text || type == Type::Char || type == Type::VarChar)
            && text->size() > static_cast<std::size_t>(parameters[i].length))
            text->resize(static_cast<std::size_t>(parameters[i].length));
        // What stands for the result's parameter is not passed.
        if (isResult(declaration, i))
            arguments[i] = std::monostate{};
    }
    return arguments;
}

} // namespace

std::vector<Arguments> fittedEdges(const Declaration& declaration, const std::vector<Arguments>& generated)
{
    // Texts cut to their declared length may meet: each case once.
    std::vector<Arguments> edges;
    for (const Arguments& edge : generated) {
        Arguments fit = fitted(declaration, edge);
        if (std::none_of(edges.begin(), edges.end(), [&](const Arguments& seen) { return thorough::sameInput(seen, fit); }))
            edges.push_back(std::move(fit));
    }
    if (edges.empty())
        return edges;
    for (std::size_t i = 0; i < declaration.arguments.size(); ++i)
        if (declaration.arguments[i].nullAllowed && !isResult(declaration, i)) {
            Arguments withNull = edges.front();
            withNull[i] = std::monostate{};
            edges.push_back(std::move(withNull));
        }
    return edges;
}

Arguments fittedRandom(const Declaration& declaration, Arguments generated, thorough::Random& chance)
{
    Arguments arguments = fitted(declaration, std::move(generated));
    for (std::size_t i = 0; i < arguments.size() && i < declaration.arguments.size(); ++i)
        if (declaration.arguments[i].nullAllowed && chance.chance(0.05))
            arguments[i] = std::monostate{};
    return arguments;
}

} // namespace declarations

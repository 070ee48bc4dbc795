#include "declarations/Inputs.h"

#include <algorithm>
#include <string>

namespace declarations {
namespace {

bool isResult(const Declaration& declaration, std::size_t index)
{
    return declaration.returnsParameter == static_cast<int>(index + 1);
}

Arguments fitted(const Declaration& declaration, Arguments arguments)
{
    arguments = thorough::fittedToDeclared(declaration.signature, std::move(arguments));
    // What stands for the result's parameter is not passed.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (isResult(declaration, i))
            arguments[i] = std::monostate{};
    return arguments;
}

} // namespace

std::vector<Arguments> fittedEdges(const Declaration& declaration, const std::vector<Arguments>& generated)
{
    // Texts cut to their declared length may meet: each case once.
    std::vector<Arguments> fit;
    for (const Arguments& edge : generated)
        fit.push_back(fitted(declaration, edge));
    std::vector<Arguments> edges = thorough::eachOnce(std::move(fit));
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

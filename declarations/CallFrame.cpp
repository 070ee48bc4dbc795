#include "declarations/CallFrame.h"

#include "bindings/FaultGuard.h"
#include "bindings/ibase.h"
#include "support/Failure.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace declarations {

using bindings::Parameter;
using bindings::Passing;
using bindings::Type;
using bindings::Value;
using thorough::DeclaredCall;

DeclaredCall declaredCallOf(const Declaration& d)
{
    DeclaredCall shape;
    for (const Declared& declared : d.arguments)
        shape.scales.push_back(declared.scale);
    shape.resultScale = d.result.scale;
    shape.returnsParameter = d.returnsParameter;
    shape.freeIt = d.freeIt;
    return shape;
}

CallFrame::CallFrame(const Declaration& declaration, const std::vector<Value>& arguments, thorough::Fit fit)
    : declaration_(declaration), arguments_(arguments), fit_(fit), frame_(declaration.signature, declaredCallOf(declaration))
{
    const auto& parameters = declaration.signature.parameters;
    if (arguments.size() != parameters.size())
        throw Failure(declaration.signature.name + " takes " + std::to_string(parameters.size()) + " arguments, not "
                      + std::to_string(arguments.size()));
    frame_.place(arguments_, fit_);
}

// Defined here, where Slot is complete; the header only declares it, and unique_ptr needs the full
// type to delete it.
CallFrame::~CallFrame() = default;

void CallFrame::fillWith(unsigned char pattern)
{
    frame_.fillWith(pattern);
    frame_.place(arguments_, fit_);
}

Answer CallFrame::call(const bindings::DynamicCall& function, bool freeResult)
{
    Answer answer;
    try {
        answer.value = frame_.call(function, freeResult);
    } catch (const thorough::Refused& refused) {
        (refused.callersShare() ? answer.warning : answer.fault) = refused.what();
    } catch (const Failure& failure) {
        answer.fault = failure.what();
    }
    return answer;
}

std::string CallFrame::changedArguments() const
{
    const auto changed = frame_.changed();
    if (!changed)
        return {};
    return "argument " + std::to_string(*changed + 1) + " ("
           + typeText(declaration_.signature.parameters[*changed], declaration_.arguments[*changed]) + ")";
}


std::string valueText(const Value& value, const Parameter& parameter, const Declared& declared)
{
    return thorough::sqlText(value, parameter.type, declared.scale);
}

std::string callText(const Declaration& declaration, const std::vector<Value>& arguments)
{
    std::string text = declaration.signature.name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += ", ";
        // The value given for this argument is ignored by the call, so a placeholder is shown in
        // its stead.
        if (declaration.returnsParameter == static_cast<int>(i + 1))
            text += "<result>";
        else
            text += valueText(arguments[i], declaration.signature.parameters[i], declaration.arguments[i]);
    }
    return text + ")";
}

} // namespace declarations

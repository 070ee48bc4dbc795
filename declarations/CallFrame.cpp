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

namespace {

std::string quoted(const std::string& text)
{
    std::string shown = "'";
    if (text.size() > 40)
        return quoted(text.substr(0, 20)) + "... (" + std::to_string(text.size()) + " bytes)";
    for (unsigned char c : text) {
        if (c == '\'') {
            shown += "''";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "'";
}

std::string timeText(uint32_t ticks)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%04u", ticks / 36000000u, ticks / 600000u % 60u, ticks / 10000u % 60u,
                  ticks % 10000u);
    return text;
}

std::string dateText(ISC_QUAD date, bool withTime)
{
    std::tm tm{};
    ibase::isc_decode_date(&date, &tm);
    std::string text = std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" + std::to_string(tm.tm_year + 1900);
    if (withTime && date.time != 0)
        text += " " + timeText(date.time);
    return text;
}

} // namespace

std::string valueText(const Value& value, const Parameter& parameter, const Declared& declared)
{
    return std::visit([&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            return "NULL";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return quoted(v);
        } else if constexpr (std::is_same_v<T, ISC_QUAD>) {
            return dateText(v, true);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", static_cast<double>(v));
            return text;
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            return parameter.type == Type::SqlTime ? timeText(v) : std::to_string(v);
        } else {
            if (parameter.type == Type::SqlDate)
                return dateText(ISC_QUAD{static_cast<int32_t>(v), 0}, false);
            return decimalText(static_cast<int64_t>(v), declared.scale);
        }
    }, value);
}

std::string callText(const Declaration& declaration, const std::vector<Value>& arguments)
{
    std::string text = declaration.signature.name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += ", ";
        if (declaration.returnsParameter == static_cast<int>(i + 1))
            text += "<result>";
        else
            text += valueText(arguments[i], declaration.signature.parameters[i], declaration.arguments[i]);
    }
    return text + ")";
}

} // namespace declarations

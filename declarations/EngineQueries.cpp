#include "declarations/EngineQueries.h"

#include "bindings/ibase.h"
#include "declarations/CallFrame.h"
#include "thorough/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace declarations {

using bindings::Parameter;
using bindings::Type;
using bindings::Value;

namespace {

std::string number(double value, int digits)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// The SQL type a value is cast to: a CSTRING travels as a VARCHAR, of at
// most the longest VARCHAR.
std::string sqlType(const Parameter& p, const Declared& declared)
{
    if (p.type == Type::Text)
        return "VARCHAR(" + std::to_string(std::min(p.length, 32765)) + ")";
    return typeText(p, declared);
}

// "1.2300" as "1.23", "0.0000" as "0".
std::string withoutTrailingZeros(std::string number)
{
    if (number.find('.') == std::string::npos)
        return number;
    while (number.ends_with("0"))
        number.pop_back();
    if (number.ends_with("."))
        number.pop_back();
    return number == "-0" ? "0" : number;
}

bool floating(Type type) { return type == Type::Double || type == Type::Float; }

} // namespace

std::string engineText(const Declaration& d, const Value& answer)
{
    const bool parameter = d.returnsParameter > 0;
    const Parameter& p = parameter ? d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)] : d.signature.result;
    const Declared& declared = parameter ? d.arguments[static_cast<std::size_t>(d.returnsParameter - 1)] : d.result;
    return thorough::engineText(answer, p.type, declared.scale);
}

std::optional<sqlcheck::EngineQuery> engineQuery(const Declaration& d, const thorough::Input& arguments)
{
    sqlcheck::EngineQuery query;
    std::string call = "\"";
    for (char c : d.signature.name)
        call += c == '"' ? std::string("\"\"") : std::string(1, c);
    call += "\"(";
    bool first = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (d.returnsParameter == static_cast<int>(i + 1))
            continue;
        const Parameter& p = d.signature.parameters[i];
        const Declared& declared = d.arguments[i];
        const Value& value = arguments[i];
        if (std::holds_alternative<std::monostate>(value)) {
            call += (first ? "" : ", ") + std::string("CAST(NULL AS ") + sqlType(p, declared) + ")";
            first = false;
            continue;
        }
        if (const auto* text = std::get_if<std::string>(&value)) {
            query.parameters.emplace_back(*text);
        } else if (const auto* x = std::get_if<double>(&value)) {
            if (!std::isfinite(*x))
                return std::nullopt;
            query.parameters.emplace_back(*x);
        } else if (const auto* f = std::get_if<float>(&value)) {
            if (!std::isfinite(*f))
                return std::nullopt;
            query.parameters.emplace_back(static_cast<double>(*f));
        } else if (const auto* date = std::get_if<ISC_QUAD>(&value)) {
            query.parameters.emplace_back(thorough::engineText(*date, Type::Date));
        } else if (p.type == Type::Integer && declared.scale == 0) {
            query.parameters.emplace_back(std::get<int32_t>(value));
        } else {
            // Other whole numbers, days and times: as the engine writes them.
            Declaration shape;
            shape.signature.result = p;
            shape.result = declared;
            query.parameters.emplace_back(engineText(shape, value));
        }
        call += (first ? "" : ", ") + std::string("CAST(? AS ") + sqlType(p, declared) + ")";
        first = false;
    }
    call += ")";
    const Type result = d.returnsParameter > 0 ? d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)].type
                                               : d.signature.result.type;
    query.sql = "SELECT CAST(" + call + (floating(result) ? " AS DOUBLE PRECISION)" : " AS VARCHAR(32765))")
                + " FROM RDB$DATABASE";
    return query;
}

bool engineAgrees(const Declaration& d, const std::string& direct, bool directNull, const sqlcheck::EngineAnswer& engine)
{
    if (engine.null || directNull)
        return engine.null == directNull;
    if (engine.number)
        return std::strtod(direct.c_str(), nullptr) == *engine.number;
    const Declared& declared = d.returnsParameter > 0 ? d.arguments[static_cast<std::size_t>(d.returnsParameter - 1)] : d.result;
    if (declared.precision > 0)
        return withoutTrailingZeros(direct) == withoutTrailingZeros(engine.text);
    return direct == engine.text;
}

std::string engineAnswerText(const sqlcheck::EngineAnswer& engine)
{
    if (engine.null)
        return "NULL";
    if (engine.number)
        return number(*engine.number, 17);
    return "'" + engine.text + "'";
}

} // namespace declarations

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

// `digits` counts significant digits. The callers pass 17, enough for a double to be read back
// unchanged.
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
    // A CSTRING may be declared up to 32767, more than a VARCHAR can hold, so the longer ones are
    // cut to the limit.
    if (p.type == Type::Text)
        return "VARCHAR(" + std::to_string(std::min(p.length, 32765)) + ")";
    return typeText(p, declared);
}

// "1.2300" as "1.23", "0.0000" as "0".
std::string withoutTrailingZeros(std::string number)
{
    // Without a point the zeros are part of the number, so "100" must stay as it is.
    if (number.find('.') == std::string::npos)
        return number;
    while (number.ends_with("0"))
        number.pop_back();
    if (number.ends_with("."))
        number.pop_back();
    // "-0.00" shrinks to "-0", which has to equal "0".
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

namespace {

// An argument's value as a parameter of its cast; none for a value the
// engine cannot be handed (NaN, infinity).
std::optional<sqlcheck::QueryValue> parameterOf(const Parameter& p, const Declared& declared, const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* x = std::get_if<double>(&value))
        return std::isfinite(*x) ? std::optional<sqlcheck::QueryValue>(*x) : std::nullopt;
    if (const auto* f = std::get_if<float>(&value))
        return std::isfinite(*f) ? std::optional<sqlcheck::QueryValue>(static_cast<double>(*f)) : std::nullopt;
    if (const auto* date = std::get_if<ISC_QUAD>(&value))
        return thorough::engineText(*date, Type::Date);
    if (p.type == Type::Integer && declared.scale == 0)
        return std::get<int32_t>(value);
    // Other whole numbers, days and times: as the engine writes them.
    return thorough::engineText(value, p.type, declared.scale);
}

const char* const FromOneRow = " FROM RDB$DATABASE";

} // namespace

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
        call += first ? "" : ", ";
        first = false;
        if (std::holds_alternative<std::monostate>(value)) {
            call += "CAST(NULL AS " + sqlType(p, declared) + ")";
            continue;
        }
        auto parameter = parameterOf(p, declared, value);
        if (!parameter)
            return std::nullopt;
        query.parameters.push_back(std::move(*parameter));
        call += "CAST(? AS " + sqlType(p, declared) + ")";
    }
    call += ")";
    const Type result = d.returnsParameter > 0 ? d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)].type
                                               : d.signature.result.type;
    // A text comes as it is (a cast could be refused where the result is
    // not); other types as the engine writes them, a floating one as a double.
    query.sql = "SELECT " + (textual(result) ? call : "CAST(" + call + (floating(result) ? " AS DOUBLE PRECISION)" : " AS VARCHAR(32765))"))
                + FromOneRow;
    return query;
}

std::optional<sqlcheck::EngineQuery> argumentQuery(const Declaration& d, const thorough::Input& arguments, std::size_t index)
{
    const Parameter& p = d.signature.parameters.at(index);
    auto parameter = parameterOf(p, d.arguments.at(index), arguments.at(index));
    if (!parameter)
        return std::nullopt;
    return sqlcheck::EngineQuery{"SELECT CAST(CAST(? AS " + sqlType(p, d.arguments[index]) + ") AS VARCHAR(32765))" + FromOneRow,
                                 {std::move(*parameter)}};
}

const Parameter& resultParameter(const Declaration& d)
{
    return d.returnsParameter > 0 ? d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)] : d.signature.result;
}

bool textual(Type type) { return type == Type::Text || type == Type::Char || type == Type::VarChar; }

std::optional<std::string> serverText(const Declaration& d, const std::string& direct)
{
    const Parameter& result = resultParameter(d);
    if (!textual(result.type) || result.length <= 0)
        return direct;
    // A CSTRING's length is counted to its zero byte; a VARCHAR's field
    // holds 16 bits already.
    const std::size_t counted = result.type == Type::Text ? direct.size() % 65536 : direct.size();
    if (counted > static_cast<std::size_t>(result.length))
        return std::nullopt;
    return direct.substr(0, counted);
}

bool engineAgrees(const Declaration& d, const std::string& direct, bool directNull, const sqlcheck::EngineAnswer& engine)
{
    const std::optional<std::string> served = directNull ? std::optional<std::string>() : serverText(d, direct);
    if (engine.end == sqlcheck::EngineEnd::Raised)
        return !directNull && !served && engine.message.find("string right truncation") != std::string::npos;
    if (engine.end != sqlcheck::EngineEnd::Answered)
        return false;
    if (engine.null || directNull)
        return engine.null == directNull;
    if (!served)
        return false;
    if (engine.number)
        return std::strtod(served->c_str(), nullptr) == *engine.number;
    const Declared& declared = d.returnsParameter > 0 ? d.arguments[static_cast<std::size_t>(d.returnsParameter - 1)] : d.result;
    if (declared.precision > 0)
        return withoutTrailingZeros(*served) == withoutTrailingZeros(engine.text);
    return *served == engine.text;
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

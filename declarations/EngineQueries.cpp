/*
 * Has the engine itself call a declared function and compares its answer with that of a direct
 * call. engineQuery builds a SELECT with one bound value per placeholder, and engineText writes
 * the direct answer the way the engine would as text. engineAgrees then compares the two, as
 * numbers where the engine gave a number and as text otherwise, so the formats written here have
 * to match the engine's exactly.
 */
#include "declarations/EngineQueries.h"

#include "bindings/ibase.h"
#include "declarations/CallFrame.h"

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

std::string isoDay(int32_t day)
{
    ISC_QUAD date{day, 0};
    // isc_decode_date fills a std::tm, whose years count from 1900 and whose months count from 0;
    // hence the two additions below.
    std::tm tm{};
    ibase::isc_decode_date(&date, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

// A tick is a ten-thousandth of a second, so an hour has 36000000. 456781234 ticks give 12 hours,
// 41 minutes, 18 seconds and 1234 ticks: "12:41:18.1234".
std::string isoTime(uint32_t ticks)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", ticks / 36000000u, ticks / 600000u % 60u,
                  ticks / 10000u % 60u, ticks % 10000u);
    return text;
}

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
    // With RETURNS PARAMETER n the answer has the type and scale of that argument, not of the Void
    // result.
    const bool parameter = d.returnsParameter > 0;
    const Parameter& p = parameter ? d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)] : d.signature.result;
    const Declared& declared = parameter ? d.arguments[static_cast<std::size_t>(d.returnsParameter - 1)] : d.result;
    return std::visit([&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            // Null has no text of its own; engineAgrees is told of it by a separate flag.
            return "";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return v;
        } else if constexpr (std::is_same_v<T, ISC_QUAD>) {
            return isoDay(v.date) + " " + isoTime(v.time);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            return number(static_cast<double>(v), 17);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            return p.type == Type::SqlTime ? isoTime(v) : std::to_string(v);
        } else {
            if (p.type == Type::SqlDate)
                return isoDay(static_cast<int32_t>(v));
            return decimalText(static_cast<int64_t>(v), declared.scale);
        }
    }, answer);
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
        // The argument that carries the answer is not passed in SQL. As it may be the first one,
        // the commas follow `first` and not the index.
        if (d.returnsParameter == static_cast<int>(i + 1))
            continue;
        const Parameter& p = d.signature.parameters[i];
        const Declared& declared = d.arguments[i];
        const Value& value = arguments[i];
        if (std::holds_alternative<std::monostate>(value)) {
            // A null is written into the statement and binds nothing, which keeps the parameters
            // in step with the question marks.
            call += (first ? "" : ", ") + std::string("CAST(NULL AS ") + sqlType(p, declared) + ")";
            first = false;
            continue;
        }
        if (const auto* text = std::get_if<std::string>(&value)) {
            query.parameters.emplace_back(*text);
        } else if (const auto* x = std::get_if<double>(&value)) {
            // An infinity or NaN is not sent to the engine; without a query there is nothing to
            // compare.
            if (!std::isfinite(*x))
                return std::nullopt;
            query.parameters.emplace_back(*x);
        } else if (const auto* f = std::get_if<float>(&value)) {
            if (!std::isfinite(*f))
                return std::nullopt;
            query.parameters.emplace_back(static_cast<double>(*f));
        } else if (const auto* date = std::get_if<ISC_QUAD>(&value)) {
            query.parameters.emplace_back(isoDay(date->date) + " " + isoTime(date->time));
        } else if (p.type == Type::Integer && declared.scale == 0) {
            query.parameters.emplace_back(std::get<int32_t>(value));
        } else {
            // Other whole numbers, days and times: as the engine writes them.
            Declaration shape;
            // returnsParameter is 0 in this helper, so engineText takes type and scale from the
            // result set here. A NUMERIC(9,2) comes this way, although it is stored as an Integer.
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
    // Floating results come back as numbers, because their text form could differ for equal
    // values. RDB$DATABASE has exactly one row, so the function is called for one row.
    query.sql = "SELECT CAST(" + call + (floating(result) ? " AS DOUBLE PRECISION)" : " AS VARCHAR(32765))")
                + " FROM RDB$DATABASE";
    return query;
}

bool engineAgrees(const Declaration& d, const std::string& direct, bool directNull, const sqlcheck::EngineAnswer& engine)
{
    // If either side is null, both must be; the texts no longer matter.
    if (engine.null || directNull)
        return engine.null == directNull;
    // Exact equality works because the direct text carries 17 digits.
    if (engine.number)
        return std::strtod(direct.c_str(), nullptr) == *engine.number;
    const Declared& declared = d.returnsParameter > 0 ? d.arguments[static_cast<std::size_t>(d.returnsParameter - 1)] : d.result;
    // The two sides may write a different number of zeros after the point: "1.50" and "1.5" agree.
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

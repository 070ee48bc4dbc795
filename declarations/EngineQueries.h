// A declared function's call as a query of the database engine, and the
// direct call's answer in the form the engine gives it, so that the two can
// be compared: a declaration that does not match what the library really
// takes or gives shows up as a difference.
#pragma once

#include "declarations/Declarations.h"
#include "sql/DeclaredCalls.h"
#include "thorough/Inputs.h"

#include <optional>
#include <string>

namespace declarations {

// "SELECT CAST(F(CAST(? AS INTEGER), ...) AS VARCHAR(32765)) FROM RDB$DATABASE"
// with each argument a parameter cast to its declared type (the argument
// RETURNS PARAMETER names is left out, as SQL calls the function); a
// floating result is fetched as a double, a text as it comes. None when
// the engine cannot be given these arguments (NaN, infinity).
std::optional<sqlcheck::EngineQuery> engineQuery(const Declaration& declaration, const thorough::Input& arguments);

// "SELECT CAST(CAST(? AS INTEGER) AS VARCHAR(32765)) FROM RDB$DATABASE":
// argument `index` handed to the engine alone, as the call's query hands
// it. None when it cannot be (NaN, infinity); for a non-null argument.
std::optional<sqlcheck::EngineQuery> argumentQuery(const Declaration& declaration, const thorough::Input& arguments,
                                                   std::size_t index);

// The value the function hands back: its result, or the argument RETURNS
// PARAMETER names; and whether that is a text of some kind.
const bindings::Parameter& resultParameter(const Declaration& declaration);
bool textual(bindings::Type type);

// The direct call's answer as the engine writes the result as text; "" for NULL.
std::string engineText(const Declaration& declaration, const bindings::Value& answer);

// What the server makes of a text result of the function: the engine keeps
// a text's length in 16 bits, so a CSTRING read to its zero byte counts
// its length modulo 65536; a text whose length so counted is longer than
// declared is refused ("string right truncation"), which is none here.
// Else the text the engine gives, cut to that length.
std::optional<std::string> serverText(const Declaration& declaration, const std::string& direct);

// Whether the engine's answer is what the server makes of the direct
// answer, given as engineText gives it (null: NULL): a text as serverText
// says, refused when it refuses it; a NUMERIC or DECIMAL as a number,
// whatever its trailing zeros.
bool engineAgrees(const Declaration& declaration, const std::string& direct, bool directNull,
                  const sqlcheck::EngineAnswer& engine);

// The engine's answer as a report shows it.
std::string engineAnswerText(const sqlcheck::EngineAnswer& engine);

} // namespace declarations

// Calls and values as the user reads them, `Left('Hello world', 3)`, and
// the arguments of the `call` command read back by the routine's kinds.
#pragma once

#include "bindings/Signature.h"
#include "support/CommandLine.h"
#include "thorough/Inputs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <string_view>

namespace thorough {

// A value for a message: integers and doubles as numbers (the shortest
// digits that read back, "nan", "inf", "-0"), dates as m/d/yyyy with the
// time when it is not midnight ("1/31/1998 23:59:59.9999"), texts in single
// quotes with quote, backslash, control and non-ASCII bytes escaped ("\t",
// "\x01"). A text longer than `limit` bytes (0: no limit) is cut there and
// its length given. Null is "null".
std::string valueText(const bindings::Value& value, bindings::Type type, std::size_t limit = 0);

// The SQL style, as a declared function's call is shown: NULL, texts in SQL
// quotes ('it''s') with other bytes as \xNN and one over 40 bytes cut at
// 20, dates as m/d/y with the time to the tick when it is not midnight
// ("2/28/2000 12:00:00.0000"), a double with 17 digits, a whole number
// with `scale` digits after the point.
std::string sqlText(const bindings::Value& value, bindings::Type type, int scale = 0);

// "-12.3400": a whole number of `scale` digits after the point.
std::string decimalText(int64_t raw, int scale);

// A value as the engine writes it when it is cast to a text: dates as
// "yyyy-mm-dd hh:mm:ss.ffff" (every day word the engine can be handed,
// those outside the years 1 to 9999 too, as the engine writes them:
// "-92700--04--10"), days and times alike, a whole number with `scale`
// digits after the point ("-12.3400"), a double with 17 digits, a text as
// it stands, null as "".
std::string engineText(const bindings::Value& value, bindings::Type type, int scale = 0);

// "Left('Hello world', 3)", each text cut at `limit` bytes.
std::string callText(const bindings::Signature& signature, const Input& input, std::size_t limit = 120);

// An argument of the `call` command for `type`: a date as m/d/yyyy with an
// optional h:mm[:ss[.ffff]] (the year as written, 1 to 9999), a whole
// number, a finite number ("2.5", "-0"), or a text taken as it
// stands. Throws Failure saying what the text should have been.
bindings::Value parseArgument(const std::string& text, bindings::Type type);

// The inverse of parseArgument: the word the `call` command reads back as
// `value` (a text as it stands, unquoted).
std::string argumentWord(const bindings::Value& value, bindings::Type type);

using commandline::shellQuoted;

// "0.5": seconds as an option's value.
std::string secondsWord(double seconds);

// "--library LIB call [--declarations SCRIPT] [--reference PATH] [--timeout S]":
// the words of a reproducing command before the routine's name.
std::vector<std::string> callWords(const std::string& library, const std::string& declarations, const std::string& reference,
                                   std::optional<double> timeout);

// "'/abs/tarnwell-check' --library /abs/libtarnwell.so call AddMonth 1/31/1998 1"
// (the running program first), each call after the first behind "--",
// with "--reference PATH" when the run was given one and "--timeout S"
// when its calls had a limit other than call's own.
std::string reproducingCommand(const std::string& library, const std::string& reference, const std::vector<Call>& calls,
                               std::optional<double> timeout = std::nullopt);

// "AddMonth(1/1/2000, 0)", "Left('a', 1) and Left('b', 2)", or "7 calls"
// for more than three: the calls before a finding, as its line says them.
std::string earlierCallsText(const std::vector<Call>& earlier);

// "4,120".
std::string groupedCount(uint64_t count);

} // namespace thorough

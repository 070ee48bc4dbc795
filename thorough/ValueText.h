// Calls and values as the user reads them, `Left('Hello world', 3)`, and
// the arguments of the `call` command read back by the routine's kinds.
#pragma once

#include "bindings/Signature.h"
#include "thorough/Environments.h"
#include "thorough/Inputs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace thorough {

// A value for a message: integers and doubles as numbers (the shortest
// digits that read back, "nan", "inf", "-0"), dates as m/d/yyyy with the
// time when it is not midnight ("1/31/1998 23:59:59.9999"), texts in single
// quotes with quote, backslash, control and non-ASCII bytes escaped ("\t",
// "\x01"). A text longer than `limit` bytes (0: no limit) is cut there and
// its length given. Null is "null".
std::string valueText(const bindings::Value& value, bindings::Type type, std::size_t limit = 0);

// "Left('Hello world', 3)", each text cut at `limit` bytes.
std::string callText(const bindings::Signature& signature, const Input& input, std::size_t limit = 120);

// An argument of the `call` command for `type`: a date as m/d/yyyy with an
// optional h:mm[:ss[.ffff]] (the year as written, 1 to 9999), a whole
// number, a number ("2.5", "-0", "nan", "inf"), or a text taken as it
// stands. Throws Failure saying what the text should have been.
bindings::Value parseArgument(const std::string& text, bindings::Type type);

// The inverse of parseArgument: the word the `call` command reads back as
// `value` (a text as it stands, unquoted).
std::string argumentWord(const bindings::Value& value, bindings::Type type);

// `text` as one word for a POSIX shell: unquoted when safe, in single
// quotes, or as $'...' when it holds control or non-ASCII bytes.
std::string shellQuoted(std::string_view text);

// "tarnwell-check --library /abs/libtarnwell.so call AddMonth 1/31/1998 1",
// with "--reference PATH" when the run was given one; under `env TZ=...
// LC_ALL=...` and with "--at INSTANT" when the call needs them.
std::string reproducingCommand(const std::string& library, const std::string& reference,
                               const bindings::Signature& signature, const Input& input,
                               const std::optional<Environment>& environment = std::nullopt,
                               std::optional<clockcontrol::Seconds> at = std::nullopt);

// "4,120".
std::string groupedCount(uint64_t count);

} // namespace thorough

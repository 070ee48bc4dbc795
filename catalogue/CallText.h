// A catalogue call as the user reads it when its check fails:
// "CDOWLong(1/1/1998) gave 'Thursday'; the check wants 'Saturday'".
#pragma once

#include "bindings/ibase.h"
#include "catalogue/Catalogue.h"

#include <string>
#include <string_view>

namespace catalogue {

// "m/d/yyyy", with " h:mm:ss" when the time of day is not midnight.
std::string dateText(const ISC_QUAD& date);

// In single quotes, bytes outside printable ASCII as \xNN, cut after 200.
std::string quotedText(std::string_view text);

// "CDOWLong(1/1/1998)", "Left('Hello world', 5)".
std::string callText(const Call& call);

// What the check wants, in the same forms: "'Saturday'", "14", "1/1/1998",
// "a text starting with 'A'".
std::string wantedText(const Expectation& expected);

// The words for what a call gave: an integer, a double, a text (a null
// address reads as the empty text), a date (none for a null address).
std::string resultText(int32_t result);
std::string resultText(double result);
std::string resultText(const char* result);
std::string resultText(const ISC_QUAD* result);

// An argument as the call passes it.
std::string argumentText(const Arg& arg);

} // namespace catalogue

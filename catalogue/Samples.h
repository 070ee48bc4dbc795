// The longer inputs of the catalogue checks, shared by every way of running
// them (direct calls and queries through the database engine).
#pragma once

#include <string_view>

namespace catalogue::samples {

constexpr std::string_view Padded = "   Hello world   "; // three blanks each side

// Every backslash here is one backslash character.
constexpr std::string_view NameFormat = R"(\\ \P\\ \F\\. \M\\\L\, \\S)";
static_assert(NameFormat.size() == 26);

constexpr std::string_view Expression = R"(d1 = {12/1/97} and s1 = "hello world" and n1 = 15)";
constexpr std::string_view Variables = "d1 {12/1/97} s1 'hello world' n1 15";
static_assert(Expression.size() == 49 && Variables.size() == 35);

// The two settings of the password check: a word of five small letters and
// what the library's password encoding gives for it.
constexpr std::string_view SamplePassword = "hello";
constexpr std::string_view ExpectedPassword = "ffKRlekn0Ic";
static_assert(SamplePassword.size() == 5 && ExpectedPassword.size() == 11);

// Only where the first line is cut matters: just before "world".
constexpr std::string_view WrapSample =
    "This is the way the world ends. The lights went out one by one. "
    "Nobody in the town had noticed. Only the old dog barked twice.";
static_assert(WrapSample.size() == 126);

} // namespace catalogue::samples

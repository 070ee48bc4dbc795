// ValidateRegularExpression and ValidateStringInRE on one text and one
// pattern. Bounded time is left to libFuzzer's -timeout.
#include "Expect.h"
#include "FuzzInput.h"
#include "tarnwell.h"

#include <algorithm>
#include <string>

namespace {

// An empty pattern counts as literal too, since all_of holds on an empty range; it must then match
// only an empty text.
bool isLiteral(const std::string& pattern)
{
    return std::all_of(pattern.begin(), pattern.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    });
}

// Both rules can apply at once. If a literal pattern equal to s were called invalid, match would
// have to be 0 and 1, so one of the two expectations fails.
void checkMatch(const std::string& s, const std::string& pattern, int32_t valid)
{
    const int32_t match = ValidateStringInRE(s.c_str(), pattern.c_str());
    expect(match == 0 || match == 1, "ValidateStringInRE", "neither 0 nor 1");
    if (!valid)
        expect(match == 0, "ValidateStringInRE", "an invalid pattern matched");
    // Matching covers the whole text: "ab" must match "ab" but not "abc".
    if (isLiteral(pattern))
        expect(match == (s == pattern), "ValidateStringInRE", "a literal pattern does not match exactly itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const std::string s = in.text();
    const std::string pattern = in.text();

    const int32_t valid = ValidateRegularExpression(pattern.c_str());
    expect(valid == 0 || valid == 1, "ValidateRegularExpression", "neither 0 nor 1");
    checkMatch(s, pattern, valid);

    // The text quoted as a pattern matches the text itself, and only the whole of it.
    if (s.find("\\E") == std::string::npos) {
        // The text must not contain \E, which would end the quoting early and leave its tail to be
        // read as pattern syntax. For "a.c" the pattern is \Qa.c\E, where the dot stands for
        // itself.
        const std::string quoted = "\\Q" + s + "\\E";
        expect(ValidateStringInRE(s.c_str(), quoted.c_str()) == 1, "ValidateStringInRE",
               "a quoted text does not match itself");
        const std::string longer = s + "x";
        expect(ValidateStringInRE(longer.c_str(), quoted.c_str()) == 0, "ValidateStringInRE",
               "matched only a prefix of the text");
    }
    return 0;
}

// Reading UTF-8 one character at a time, for the writers that show text
// (reports, the terminal) and must tell a character from stray bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace utf8 {

struct Character {
    char32_t code;
    std::size_t length; // bytes, 1 to 4
};

// The character whose well-formed sequence begins at text[at]: not
// overlong, no surrogate, at most U+10FFFF, whole before the text ends.
// None for anything else.
std::optional<Character> characterAt(std::string_view text, std::size_t at);

// How many bytes the sequence a lead byte begins takes; 0 for a byte that
// begins none (a continuation byte, C0, C1, F5 to FF).
std::size_t sequenceLength(unsigned char lead);

} // namespace utf8

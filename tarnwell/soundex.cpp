#include "results.h"

using namespace tarnwell;

namespace {

// American Soundex digit of a capital letter: '0' for the vowels and Y,
// which separate letters coded alike, and 0 for H and W, which do not.
char soundexCode(char letter)
{
    switch (letter) {
    case 'B': case 'F': case 'P': case 'V':
        return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
        return '2';
    case 'D': case 'T':
        return '3';
    case 'L':
        return '4';
    case 'M': case 'N':
        return '5';
    case 'R':
        return '6';
    case 'H': case 'W':
        return 0;
    default:
        return '0';
    }
}

std::string soundex(std::string_view surname)
{
    constexpr std::size_t Digits = 4;
    std::string index;
    char previous = 0;
    for (const char c : surname) {
        const char letter = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (letter < 'A' || letter > 'Z')
            continue; // not a letter: ignored, separates nothing
        const char code = soundexCode(letter);
        if (index.empty())
            index += letter;
        else if (code != 0 && code != '0' && code != previous)
            index += code;
        if (index.size() == Digits + 1)
            break;
        if (code != 0)
            previous = code;
    }
    if (!index.empty())
        index.resize(Digits + 1, '0');
    return index;
}

} // namespace

// Empty text when the surname holds no letter.
TARNWELL_API const char* GenerateSndxIndex(const char* surname)
{
    static thread_local std::string slot;
    return guarded([&] { return keep(slot, soundex(textArg(surname))); }, "");
}

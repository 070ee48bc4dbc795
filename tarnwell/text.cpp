#include "results.h"

#include <algorithm>
#include <array>
#include <limits>

using namespace tarnwell;

namespace {

constexpr char Blank = ' ';

// Positions and lengths handed back as int32; longer texts saturate.
int32_t toInt32(std::size_t v)
{
    return static_cast<int32_t>(std::min<std::size_t>(v, std::numeric_limits<int32_t>::max()));
}

// A count argument as a length: negative counts are no characters.
std::size_t toCount(int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

std::string_view trimmed(std::string_view s, bool left, bool right)
{
    if (left)
        s.remove_prefix(std::min(s.find_first_not_of(Blank), s.size()));
    if (right) {
        const std::size_t last = s.find_last_not_of(Blank);
        s = last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
    }
    return s;
}

// `s` filled to `width` with `pad` repeated and cut to fit, on one side.
std::string padded(std::string_view s, std::string_view pad, int32_t width, bool onLeft)
{
    const std::size_t target = toCount(width);
    if (pad.empty() || s.size() >= target)
        return std::string(s);
    std::string fill;
    fill.reserve(target - s.size());
    while (fill.size() < target - s.size())
        fill.append(pad.substr(0, target - s.size() - fill.size()));
    return onLeft ? fill.append(s) : std::string(s).append(fill);
}

// The first non-blank at or after `pos`, or npos when there is none or
// `pos` lies outside `s`.
std::size_t wordStart(std::string_view s, int32_t pos)
{
    if (pos < 0 || static_cast<std::size_t>(pos) >= s.size())
        return std::string_view::npos;
    return s.find_first_not_of(Blank, static_cast<std::size_t>(pos));
}

// Letters are ASCII only, so the result never depends on the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <class Compute>
const char* textResult(std::string& slot, Compute&& compute) noexcept
{
    return guarded([&] { return keep(slot, std::string(compute())); }, "");
}

} // namespace

TARNWELL_API const char* Character(const int32_t* code)
{
    static thread_local std::string slot;
    const int32_t c = intArg(code);
    return textResult(slot, [&] { return c >= 1 && c <= 255 ? std::string(1, static_cast<char>(c)) : std::string(); });
}

TARNWELL_API const char* CRLF() { return "\r\n"; }

TARNWELL_API int32_t FindWordIndex(const char* s, const int32_t* pos)
{
    const std::size_t start = wordStart(textArg(s), intArg(pos));
    return start == std::string_view::npos ? -1 : toInt32(start);
}

TARNWELL_API const char* FindWord(const char* s, const int32_t* pos)
{
    static thread_local std::string slot;
    return textResult(slot, [&] {
        const std::string_view text = textArg(s);
        const std::size_t start = wordStart(text, intArg(pos));
        if (start == std::string_view::npos)
            return std::string_view();
        const std::size_t end = std::min(text.find(Blank, start), text.size());
        return text.substr(start, end - start);
    });
}

TARNWELL_API const char* Left(const char* s, const int32_t* n)
{
    static thread_local std::string slot;
    return textResult(slot, [&] { return textArg(s).substr(0, toCount(intArg(n))); });
}

TARNWELL_API const char* Right(const char* s, const int32_t* n)
{
    static thread_local std::string slot;
    return textResult(slot, [&] {
        const std::string_view text = textArg(s);
        return text.substr(text.size() - std::min(text.size(), toCount(intArg(n))));
    });
}

// A negative start counts from the beginning of the text.
TARNWELL_API const char* Mid(const char* s, const int32_t* start, const int32_t* len)
{
    static thread_local std::string slot;
    return textResult(slot, [&] {
        const std::string_view text = textArg(s);
        const std::size_t from = std::min(toCount(intArg(start)), text.size());
        return text.substr(from, toCount(intArg(len)));
    });
}

TARNWELL_API const char* lTrim(const char* s)
{
    static thread_local std::string slot;
    return textResult(slot, [&] { return trimmed(textArg(s), true, false); });
}

TARNWELL_API const char* rTrim(const char* s)
{
    static thread_local std::string slot;
    return textResult(slot, [&] { return trimmed(textArg(s), false, true); });
}

TARNWELL_API const char* lrTrim(const char* s)
{
    static thread_local std::string slot;
    return textResult(slot, [&] { return trimmed(textArg(s), true, true); });
}

TARNWELL_API const char* PadLeft(const char* s, const char* pad, const int32_t* width)
{
    static thread_local std::string slot;
    return textResult(slot, [&] { return padded(textArg(s), textArg(pad), intArg(width), true); });
}

TARNWELL_API const char* PadRight(const char* s, const char* pad, const int32_t* width)
{
    static thread_local std::string slot;
    return textResult(slot, [&] { return padded(textArg(s), textArg(pad), intArg(width), false); });
}

// A word is a run of non-blank characters; only its first character is
// raised, so "o'neil" gives "O'neil" and "3rd" stays "3rd".
TARNWELL_API const char* ProperCase(const char* s)
{
    static thread_local std::string slot;
    return textResult(slot, [&] {
        std::string text(textArg(s));
        bool atWordStart = true;
        for (char& c : text) {
            c = atWordStart ? upper(c) : lower(c);
            atWordStart = c == Blank;
        }
        return text;
    });
}

TARNWELL_API int32_t StringLength(const char* s) { return toInt32(textArg(s).size()); }

TARNWELL_API const char* StripString(const char* s, const char* chars)
{
    static thread_local std::string slot;
    return textResult(slot, [&] {
        std::array<bool, 256> removed{};
        for (const char c : textArg(chars))
            removed[static_cast<unsigned char>(c)] = true;
        std::string text(textArg(s));
        std::erase_if(text, [&](char c) { return removed[static_cast<unsigned char>(c)]; });
        return text;
    });
}

// The empty text occurs at position 0 of every text.
TARNWELL_API int32_t SubStr(const char* sub, const char* s)
{
    const std::size_t at = textArg(s).find(textArg(sub));
    return at == std::string_view::npos ? -1 : toInt32(at);
}

// The next line from `start`: the rest when it fits in `width`, else cut
// after the last blank within `width` characters (the blank kept), else cut
// hard at `width`. A negative start counts from the beginning.
TARNWELL_API const char* LineWrap(const char* s, const int32_t* start, const int32_t* width)
{
    static thread_local std::string slot;
    return textResult(slot, [&] {
        std::string_view rest = textArg(s);
        rest.remove_prefix(std::min(toCount(intArg(start)), rest.size()));
        const std::size_t limit = toCount(intArg(width));
        if (rest.size() <= limit)
            return rest;
        const std::size_t lastBlank = rest.substr(0, limit).rfind(Blank);
        return rest.substr(0, lastBlank == std::string_view::npos ? limit : lastBlank + 1);
    });
}

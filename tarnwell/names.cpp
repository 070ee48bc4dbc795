#include "ascii.h"
#include "results.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace tarnwell;

namespace {

// The name format, one backslash being one character:
//
//   format  := ( literal | group )*
//   group   := cond* field
//   field   := '\' ( 'P' | 'F' | 'M' | 'L' | 'S' )   capitals only
//   cond    := after | before
//   after   := '\\' text          text runs up to the next '\', which stays
//   before  := '\' text '\'       text starts with neither a letter nor '\';
//                                 the closing '\' is consumed
//   literal := any character but '\'
//
// A conditional text belongs to the field that ends its group, and is written
// only when that field is not empty: `before` texts ahead of it, `after`
// texts behind it, each kind in the order written. So `\\ \P` writes the
// prefix and a blank, and `\, \\S` writes ", " and the suffix.

enum class Field { Prefix, First, Middle, Last, Suffix };
constexpr size_t FieldCount = 5;

struct Group {
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    Field field;
};

// A literal run, or a field with its conditional texts.
struct Piece {
    std::string_view literal;
    std::optional<Group> group;
};

std::optional<Field> fieldOf(char c)
{
    switch (c) {
    case 'P': return Field::Prefix;
    case 'F': return Field::First;
    case 'M': return Field::Middle;
    case 'L': return Field::Last;
    case 'S': return Field::Suffix;
    default: return std::nullopt;
    }
}

// The whole format as pieces, or nothing when any part of it does not parse.
std::optional<std::vector<Piece>> parseNameFormat(std::string_view format)
{
    std::vector<Piece> pieces;
    std::vector<std::string_view> before;
    std::vector<std::string_view> after;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '\\') {
            if (!before.empty() || !after.empty())
                return std::nullopt; // a conditional text must lead straight to its field
            const size_t end = std::min(format.find('\\', i), format.size());
            pieces.push_back({format.substr(i, end - i), std::nullopt});
            i = end;
            continue;
        }
        if (i + 1 == format.size())
            return std::nullopt; // lone trailing backslash
        const char c = format[i + 1];
        if (c == '\\') {
            const size_t start = i + 2;
            const size_t end = format.find('\\', start);
            if (end == std::string_view::npos)
                return std::nullopt; // no field follows
            after.push_back(format.substr(start, end - start));
            i = end;
        } else if (isAsciiLetter(c)) {
            const std::optional<Field> field = fieldOf(c);
            if (!field)
                return std::nullopt;
            pieces.push_back({{}, Group{std::move(before), std::move(after), *field}});
            before.clear();
            after.clear();
            i += 2;
        } else {
            const size_t start = i + 1;
            const size_t end = format.find('\\', start);
            if (end == std::string_view::npos)
                return std::nullopt; // unclosed
            before.push_back(format.substr(start, end - start));
            i = end + 1;
        }
    }
    if (!before.empty() || !after.empty())
        return std::nullopt;
    return pieces;
}

std::string render(const std::vector<Piece>& pieces, const std::array<std::string_view, FieldCount>& fields)
{
    std::string out;
    for (const Piece& piece : pieces) {
        if (!piece.group) {
            out += piece.literal;
            continue;
        }
        const std::string_view value = fields[static_cast<size_t>(piece.group->field)];
        if (value.empty())
            continue;
        for (std::string_view text : piece.group->before)
            out += text;
        out += value;
        for (std::string_view text : piece.group->after)
            out += text;
    }
    return out;
}

} // namespace

TARNWELL_API const char* GenerateFormattedName(const char* format, const char* prefix, const char* first,
                                               const char* middle, const char* last, const char* suffix)
{
    static thread_local std::string slot;
    return guarded(
        [&] {
            const auto pieces = parseNameFormat(textArg(format));
            if (!pieces)
                return keep(slot, {});
            return keep(slot, render(*pieces, {textArg(prefix), textArg(first), textArg(middle), textArg(last),
                                               textArg(suffix)}));
        },
        "");
}

TARNWELL_API int32_t ValidateNameFormat(const char* format)
{
    return guarded([&] { return parseNameFormat(textArg(format)) ? 1 : 0; }, 0);
}

#include "declarations/ScriptEncoding.h"

#include <algorithm>

namespace declarations {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

// Which of a text's first bytes are NUL, at even and at odd offsets: the
// mark of UTF-16 text (mostly ASCII) written without a byte-order mark.
const char* unmarkedUtf16(std::string_view script)
{
    const std::size_t pairs = std::min<std::size_t>(script.size(), 1024) / 2;
    if (pairs == 0)
        return nullptr;
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        evenZeros += script[2 * i] == '\0';
        oddZeros += script[2 * i + 1] == '\0';
    }
    const auto most = [pairs](std::size_t zeros) { return zeros * 4 >= pairs * 3; };
    const auto few = [pairs](std::size_t zeros) { return zeros * 20 <= pairs; };
    if (most(oddZeros) && few(evenZeros))
        return "UTF-16LE";
    if (most(evenZeros) && few(oddZeros))
        return "UTF-16BE";
    return nullptr;
}

const char* otherEncoding(std::string_view script)
{
    if (script.starts_with(std::string_view("\xFF\xFE\0\0", 4)) || script.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
        return "UTF-32";
    if (script.starts_with("\xFF\xFE"))
        return "UTF-16LE";
    if (script.starts_with("\xFE\xFF"))
        return "UTF-16BE";
    return unmarkedUtf16(script);
}

} // namespace

ScriptText scriptText(std::string_view script)
{
    if (script.starts_with(Utf8Mark))
        return {script.substr(Utf8Mark.size()), std::nullopt};
    if (const char* encoding = otherEncoding(script))
        return {script, Problem{0, std::string("the script is ") + encoding + " text; save it as UTF-8 to have it read",
                                ProblemKind::Encoding}};
    return {script, std::nullopt};
}

} // namespace declarations

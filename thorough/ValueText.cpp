#include "thorough/ValueText.h"

#include "support/Failure.h"
#include "thorough/CivilDates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace thorough {
namespace {

using bindings::Type;
using bindings::Value;

// std::to_chars without a precision gives the fewest digits that read back as the same T, so a
// float 0.1 prints as 0.1 and not as its longer double value. Nan and infinity are handled first
// to give them fixed spellings.
template <class T>
std::string shortest(T value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string twoDigits(unsigned value)
{
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// Seconds appear only when they or the fraction are not zero, and the fraction always has four
// digits: 1:05, 1:05:09 or 1:05:00.0250.
std::string timeText(uint32_t time)
{
    const uint32_t seconds = time / TicksPerSecond;
    const uint32_t fraction = time % TicksPerSecond;
    std::string text = std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60);
    if (seconds % 60 != 0 || fraction != 0)
        text += ":" + twoDigits(seconds % 60);
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, ".%04u", fraction);
        text += digits;
    }
    return text;
}

std::string dayText(int32_t day)
{
    const Civil civil = civilOf({day, 0});
    char year[16];
    // Padding to four digits keeps an early year recognisable as one: year 33 prints as 0033.
    std::snprintf(year, sizeof year, "%04d", civil.year);
    return std::to_string(civil.month) + "/" + std::to_string(civil.day) + "/" + year;
}

std::string dateText(const ISC_QUAD& date)
{
    std::string text = dayText(date.date);
    if (date.time != 0)
        text += " " + timeText(date.time);
    return text;
}

// The engine writes each field as printf's "%.Nd" does: at least N
// digits after the sign, so a day word outside the calendar's years still
// reads back field by field.
std::string engineField(int value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.*d", digits, value);
    return text;
}

std::string engineDay(int32_t day)
{
    const Civil civil = civilOf({day, 0});
    return engineField(civil.year, 4) + "-" + engineField(civil.month, 2) + "-" + engineField(civil.day, 2);
}

std::string engineTime(uint32_t time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", time / TicksPerSecond / 3600, time / TicksPerSecond / 60 % 60,
                  time / TicksPerSecond % 60, time % TicksPerSecond);
    return text;
}

// The SQL style's pieces: a text in SQL quotes ('it''s'), other bytes as
// \xNN, one over 40 bytes cut at 20; a day as m/d/y, a time to the tick.
std::string sqlQuoted(const std::string& text)
{
    if (text.size() > 40)
        return sqlQuoted(text.substr(0, 20)) + "... (" + std::to_string(text.size()) + " bytes)";
    std::string shown = "'";
    for (const unsigned char c : text) {
        if (c == '\'') {
            shown += "''";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "'";
}

std::string sqlTime(uint32_t ticks)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%04u", ticks / TicksPerSecond / 3600, ticks / TicksPerSecond / 60 % 60,
                  ticks / TicksPerSecond % 60, ticks % TicksPerSecond);
    return text;
}

std::string sqlDay(int32_t day)
{
    const Civil civil = civilOf({day, 0});
    return std::to_string(civil.month) + "/" + std::to_string(civil.day) + "/" + std::to_string(civil.year);
}

std::string quotedText(const std::string& text, std::size_t limit)
{
    // A limit of 0 means no limit. The limit counts bytes before escaping, so the quoted result
    // can be longer than it.
    const std::size_t shown = limit != 0 && text.size() > limit ? limit : text.size();
    std::string quoted = "'";
    for (std::size_t i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\'': quoted += "\\'"; break;
        case '\\': quoted += "\\\\"; break;
        case '\t': quoted += "\\t"; break;
        case '\r': quoted += "\\r"; break;
        case '\n': quoted += "\\n"; break;
        default:
            // Bytes outside printable ASCII are escaped one by one, so a multi-byte character
            // shows as several escapes.
            if (c < 0x20 || c >= 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", c);
                quoted += escape;
            } else {
                quoted += static_cast<char>(c);
            }
        }
    }
    quoted += "'";
    if (shown < text.size())
        quoted += "... (" + groupedCount(text.size()) + " characters)";
    return quoted;
}

[[noreturn]] void notA(const std::string& text, const char* what)
{
    throw Failure("'" + text + "' is not " + what);
}

// The whole of `text` as a T (an optional "+" first), or notA(what).
template <class T>
T numberOf(const std::string& text, const char* what)
{
    // std::from_chars does not accept a leading plus, so it is taken off here.
    std::string_view digits = text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    T value{};
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must reach the end of the word: 12x stops early and is refused, and 40000 as an
    // int16_t is refused as out of range.
    if (digits.empty() || error != std::errc{} || stop != digits.data() + digits.size())
        notA(text, what);
    return value;
}

constexpr const char* ANumber = "a number (like 2.5, -0 or 1e300; the server passes no NaN and no infinity)";

// A finite floating number, as the server passes no other.
template <class T>
T finiteOf(const std::string& text)
{
    const T value = numberOf<T>(text, ANumber);
    if (!std::isfinite(value))
        notA(text, ANumber);
    return value;
}

// Reads digits at `at` into `value`; false when there are none or too many.
bool digitsAt(std::string_view text, std::size_t& at, int& value, std::size_t most)
{
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && at - start < most && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    // A digit right after the last one read means there were too many: 123 with most 2 stops
    // before the 3 and fails.
    return at > start && (at >= text.size() || text[at] < '0' || text[at] > '9');
}

// Steps past c only when it is there, so callers can also use it to test for an optional part.
bool expect(std::string_view text, std::size_t& at, char c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

// h:mm[:ss[.ffff]] from `at` to the end.
bool parseTime(std::string_view text, std::size_t at, uint32_t& time)
{
    int hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (!digitsAt(text, at, hours, 2) || !expect(text, at, ':') || !digitsAt(text, at, minutes, 2))
        return false;
    if (expect(text, at, ':')) {
        if (!digitsAt(text, at, seconds, 2))
            return false;
        if (expect(text, at, '.')) {
            const std::size_t start = at;
            if (!digitsAt(text, at, fraction, 4))
                return false;
            // Missing digits count as zeros on the right: .5 reads as 5 and becomes 5000, .05
            // becomes 500, and .0250 stays 250.
            for (std::size_t n = at - start; n < 4; ++n)
                fraction *= 10;
        }
    }
    if (at != text.size() || hours > 23 || minutes > 59 || seconds > 59)
        return false;
    time = static_cast<uint32_t>(((hours * 60 + minutes) * 60 + seconds)) * TicksPerSecond + static_cast<uint32_t>(fraction);
    return true;
}

bool parseDay(std::string_view text, int& year, int& month, int& day)
{
    std::size_t at = 0;
    // The calendar check comes last, so that it sees only fields that were fully read.
    return digitsAt(text, at, month, 2) && expect(text, at, '/') && digitsAt(text, at, day, 2) && expect(text, at, '/')
           && digitsAt(text, at, year, 4) && at == text.size() && isCalendarDay(year, month, day);
}

ISC_QUAD parseDate(const std::string& text)
{
    const std::string_view whole = text;
    // Without a blank, substr takes the whole word as the day. With one, a time must follow, so a
    // trailing blank alone is refused.
    const std::size_t blank = whole.find(' ');
    int year = 0, month = 0, day = 0;
    uint32_t time = 0;
    if (!parseDay(whole.substr(0, blank), year, month, day)
        || (blank != std::string_view::npos && !parseTime(whole.substr(blank + 1), 0, time)))
        notA(text, "a date (m/d/yyyy of the years 1 to 9999, with an optional time h:mm[:ss[.ffff]])");
    return dateOf(year, month, day, time);
}

} // namespace

std::string groupedCount(uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string valueText(const Value& value, Type type, std::size_t limit)
{
    if (std::holds_alternative<std::monostate>(value))
        return "null";
    if (const auto* text = std::get_if<std::string>(&value))
        return quotedText(*text, limit);
    if (const auto* date = std::get_if<ISC_QUAD>(&value))
        return dateText(*date);
    if (const auto* number = std::get_if<double>(&value))
        return shortest(*number);
    if (const auto* number = std::get_if<float>(&value))
        return shortest(*number);
    // Only the type tells a day or a time from a plain number; with any other type these fall
    // through to the integer case below.
    if (const auto* day = std::get_if<int32_t>(&value); day && type == Type::SqlDate)
        return dayText(*day);
    if (const auto* time = std::get_if<uint32_t>(&value); time && type == Type::SqlTime)
        return timeText(*time);
    return std::visit([](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_integral_v<T>)
            return std::to_string(v);
        else
            return "?";
    }, value);
}

std::string decimalText(int64_t raw, int scale)
{
    if (scale <= 0)
        return std::to_string(raw);
    const bool negative = raw < 0;
    std::string digits = std::to_string(raw);
    if (negative)
        digits.erase(0, 1);
    if (digits.size() <= static_cast<std::size_t>(scale))
        digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(scale), ".");
    return (negative ? "-" : "") + digits;
}

std::string sqlText(const Value& value, Type type, int scale)
{
    return std::visit([&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            return "NULL";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return sqlQuoted(v);
        } else if constexpr (std::is_same_v<T, ISC_QUAD>) {
            return sqlDay(v.date) + (v.time != 0 ? " " + sqlTime(v.time) : std::string());
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", static_cast<double>(v));
            return text;
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            return type == Type::SqlTime ? sqlTime(v) : std::to_string(v);
        } else {
            if (type == Type::SqlDate)
                return sqlDay(static_cast<int32_t>(v));
            return decimalText(static_cast<int64_t>(v), scale);
        }
    }, value);
}

std::string engineText(const Value& value, Type type, int scale)
{
    return std::visit([&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            return "";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return v;
        } else if constexpr (std::is_same_v<T, ISC_QUAD>) {
            return engineDay(v.date) + " " + engineTime(v.time);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            char text[48];
            std::snprintf(text, sizeof text, "%.17g", static_cast<double>(v));
            return text;
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            return type == Type::SqlTime ? engineTime(v) : std::to_string(v);
        } else {
            if (type == Type::SqlDate)
                return engineDay(static_cast<int32_t>(v));
            return decimalText(static_cast<int64_t>(v), scale);
        }
    }, value);
}

std::string callText(const bindings::Signature& signature, const Input& input, std::size_t limit)
{
    std::string text = signature.name + "(";
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (i > 0)
            text += ", ";
        // Values beyond the signature's parameters are still shown, treated as text, so a call
        // with too many arguments can be described.
        const Type type = i < signature.parameters.size() ? signature.parameters[i].type : Type::Text;
        text += valueText(input[i], type, limit);
    }
    return text + ")";
}

Value parseArgument(const std::string& text, Type type)
{
    switch (type) {
    case Type::Integer: return numberOf<int32_t>(text, "a whole number from -2147483648 to 2147483647");
    case Type::SmallInt: return numberOf<int16_t>(text, "a whole number from -32768 to 32767");
    case Type::BigInt: return numberOf<int64_t>(text, "a 64-bit whole number");
    case Type::Double: return finiteOf<double>(text);
    case Type::Float: return finiteOf<float>(text);
    // As valueText writes a null date: the bundled library reads one as day 0.
    case Type::Date: return text == "null" ? Value{std::monostate{}} : parseDate(text);
    case Type::SqlDate: {
        int year = 0, month = 0, day = 0;
        if (!parseDay(text, year, month, day))
            notA(text, "a date (m/d/yyyy of the years 1 to 9999)");
        return dateOf(year, month, day).date;
    }
    case Type::SqlTime: {
        uint32_t time = 0;
        if (!parseTime(text, 0, time))
            notA(text, "a time of day (h:mm[:ss[.ffff]])");
        return time;
    }
    case Type::Text: case Type::Char: case Type::VarChar: return text;
    case Type::Void: case Type::Blob: break;
    }
    throw Failure("an argument cannot be of no type");
}

std::string argumentWord(const Value& value, Type type)
{
    // Text goes out without quotes or escapes, since parseArgument takes it literally and
    // shellQuoted does the quoting.
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return valueText(value, type);
}

std::string secondsWord(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::vector<std::string> callWords(const std::string& library, const std::string& declarations, const std::string& reference,
                                   std::optional<double> timeout)
{
    std::vector<std::string> words = {"--library", library, "call"};
    if (!declarations.empty())
        words.insert(words.end(), {"--declarations", declarations});
    if (!reference.empty())
        words.insert(words.end(), {"--reference", reference});
    if (timeout)
        words.insert(words.end(), {"--timeout", secondsWord(*timeout)});
    return words;
}

std::string reproducingCommand(const std::string& library, const std::string& reference, const std::vector<Call>& calls,
                               std::optional<double> timeout)
{
    std::vector<std::string> words = callWords(library, {}, reference, timeout);
    for (const Call& call : calls) {
        if (&call != &calls.front())
            words.push_back("--");
        words.push_back(call.signature->name);
        for (std::size_t i = 0; i < call.input.size(); ++i)
            words.push_back(argumentWord(call.input[i], call.signature->parameters[i].type));
    }
    return commandline::pasteable(words);
}

std::string earlierCallsText(const std::vector<Call>& earlier)
{
    if (earlier.size() > 3)
        return std::to_string(earlier.size()) + " calls";
    std::ostringstream text;
    for (std::size_t i = 0; i < earlier.size(); ++i)
        text << (i == 0 ? "" : i + 1 == earlier.size() ? " and " : ", ") << callText(*earlier[i].signature, earlier[i].input, 40);
    return text.str();
}

} // namespace thorough

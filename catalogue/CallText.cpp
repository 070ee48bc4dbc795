#include "catalogue/CallText.h"

#include "catalogue/Fixtures.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace catalogue {
namespace {

constexpr std::size_t LongestShown = 200;

std::string numberText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc{} ? std::string(buffer, end) : std::string("?");
}

const ISC_QUAD& fixture(Fixture which) { return which == Fixture::Date98 ? fixtures().Date98 : fixtures().Date97; }

} // namespace

std::string dateText(const ISC_QUAD& date)
{
    std::tm tm{};
    ibase::isc_decode_date(&date, &tm);
    std::string text = std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/"
                       + std::to_string(tm.tm_year + 1900);
    if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) {
        char clock[32];
        std::snprintf(clock, sizeof clock, " %d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        text += clock;
    }
    return text;
}

std::string quotedText(std::string_view text)
{
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size() && i < LongestShown; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += static_cast<char>(byte);
        }
    }
    if (text.size() > LongestShown)
        quoted += "...";
    return quoted + "'";
}

std::string argumentText(const Arg& arg)
{
    if (const auto* integer = std::get_if<int32_t>(&arg))
        return std::to_string(*integer);
    if (const auto* number = std::get_if<double>(&arg))
        return numberText(*number);
    if (const auto* text = std::get_if<const char*>(&arg))
        return quotedText(*text);
    return dateText(fixture(std::get<Fixture>(arg)));
}

std::string callText(const Call& call)
{
    std::string text(bindings::routineName(call.routine));
    text += '(';
    for (std::size_t i = 0; i < call.args.size(); ++i)
        text += (i == 0 ? "" : ", ") + argumentText(call.args[i]);
    return text + ')';
}

std::string wantedText(const Expectation& expected)
{
    if (const auto* integer = std::get_if<expect::Integer>(&expected))
        return std::to_string(integer->value);
    if (const auto* number = std::get_if<expect::Double>(&expected))
        return numberText(number->value);
    if (const auto* text = std::get_if<expect::Text>(&expected))
        return quotedText(text->value);
    if (const auto* first = std::get_if<expect::FirstChar>(&expected))
        return "a text starting with " + quotedText(std::string_view(&first->value, 1));
    if (std::holds_alternative<expect::TempPath>(expected))
        return quotedText(fixtures().TempPath);
    if (const auto* day = std::get_if<expect::Day>(&expected))
        return std::to_string(day->mon + 1) + "/" + std::to_string(day->mday) + "/" + std::to_string(day->year + 1900);
    if (const auto* equals = std::get_if<expect::Equals>(&expected))
        return dateText(fixture(equals->fixture));
    return "any answer";
}

std::string resultText(int32_t result) { return std::to_string(result); }

std::string resultText(double result) { return numberText(result); }

std::string resultText(const char* result) { return quotedText(result != nullptr ? result : ""); }

std::string resultText(const ISC_QUAD* result) { return result != nullptr ? dateText(*result) : "no date"; }

} // namespace catalogue

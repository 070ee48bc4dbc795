#include "cli/JUnitReport.h"

#include "support/Utf8.h"

#include <charconv>

namespace cli {
namespace {

// Length of the UTF-8 sequence at text[at] when it encodes a character
// that XML 1.0 allows, else 0.
std::size_t xmlCharLength(std::string_view text, std::size_t at)
{
    const unsigned lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    const auto character = utf8::characterAt(text, at);
    return character && character->code != 0xFFFE && character->code != 0xFFFF ? character->length : 0;
}

std::string secondsText(double seconds)
{
    char buffer[32];
    // to_chars ignores the locale, so the decimal sign stays a point: 1.5 becomes "1.500", a
    // negative time "0.000".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds < 0 ? 0.0 : seconds,
                                std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string xmlEscaped(std::string_view text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        switch (c) {
        case '&': out += "&amp;"; ++at; continue;
        case '<': out += "&lt;"; ++at; continue;
        case '>': out += "&gt;"; ++at; continue;
        case '"': out += "&quot;"; ++at; continue;
        case '\'': out += "&apos;"; ++at; continue;
        // As references, so that attribute values keep them.
        case '\t': out += "&#9;"; ++at; continue;
        case '\n': out += "&#10;"; ++at; continue;
        case '\r': out += "&#13;"; ++at; continue;
        default: break;
        }
        if (std::size_t length = xmlCharLength(text, at)) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // Spends this one byte only, so that a valid character right after it is still
            // recognised; byte 1B comes out as \x1B.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
            ++at;
        }
    }
    return out;
}

std::string junitXml(std::string_view suite, const std::vector<TestCase>& cases)
{
    std::size_t failures = 0;
    double total = 0;
    for (const TestCase& c : cases) {
        failures += c.failure ? 1 : 0;
        total += c.seconds;
    }
    // Both elements share these counts, as there is one suite.
    const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\""
        + std::to_string(failures) + "\" errors=\"0\"";
    const std::string name = xmlEscaped(suite);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"tarnwell-check\"" + counts + " time=\"" + secondsText(total) + "\">\n";
    xml += "  <testsuite name=\"" + name + "\"" + counts + " skipped=\"0\" time=\"" + secondsText(total) + "\">\n";
    for (const TestCase& c : cases) {
        // name is escaped already and must not be escaped again.
        xml += "    <testcase name=\"" + xmlEscaped(c.name) + "\" classname=\"tarnwell-check." + name
            + "\" time=\"" + secondsText(c.seconds) + "\"";
        if (!c.failure && c.output.empty()) {
            xml += "/>\n";
            continue;
        }
        xml += ">\n";
        if (c.failure) {
            const std::string message = xmlEscaped(*c.failure);
            xml += "      <failure message=\"" + message + "\" type=\"" + xmlEscaped(c.failureType) + "\">"
                + message + "</failure>\n";
        }
        if (!c.output.empty())
            xml += "      <system-out>" + xmlEscaped(c.output) + "</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

} // namespace cli

namespace cli {

ReportFile::ReportFile(const std::string& path, std::string suite) : suite_(std::move(suite))
{
    if (!path.empty())
        pending_.emplace(path);
}

void ReportFile::add(TestCase testCase)
{
    if (pending_)
        cases_.push_back(std::move(testCase));
}

int ReportFile::finish(int code, std::ostream& err)
{
    if (!pending_)
        return code;
    return commitReport(*pending_, junitXml(suite_, cases_), err) ? code : 2;
}

} // namespace cli

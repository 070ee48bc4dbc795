#include "cli/JUnitReport.h"

#include "support/Failure.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

// Length of the UTF-8 sequence at text[at] when it encodes a character
// that XML 1.0 allows, else 0.
std::size_t xmlCharLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;

    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) { length = 2; code = lead & 0x1F; lowest = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { length = 3; code = lead & 0x0F; lowest = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { length = 4; code = lead & 0x07; lowest = 0x10000; }
    else return 0;
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool allowed = code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
        && code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

std::string secondsText(double seconds)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds < 0 ? 0.0 : seconds,
                                std::chars_format::fixed, 3);
    return std::string(buffer, result.ptr);
}

std::string errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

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
    const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\""
        + std::to_string(failures) + "\" errors=\"0\"";
    const std::string name = xmlEscaped(suite);

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"tarnwell-check\"" + counts + " time=\"" + secondsText(total) + "\">\n";
    xml += "  <testsuite name=\"" + name + "\"" + counts + " skipped=\"0\" time=\"" + secondsText(total) + "\">\n";
    for (const TestCase& c : cases) {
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

PendingReport::PendingReport(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)), tempPath_(path_ + ".XXXXXX")
{
    {
        // Registered as soon as it exists: a supervisor removes it if this
        // process does not live to.
        const supervisor::InterruptsHeld held;
        fd_ = mkstemp(tempPath_.data());
        if (fd_ >= 0)
            registration_.emplace(tempPath_);
    }
    if (fd_ < 0) {
        const int error = errno;
        tempPath_.clear();
        throw Failure("Cannot write the " + what_ + " \"" + path_ + "\": " + errorText(error));
    }
    // mkstemp makes the file private; a report is as readable as any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

PendingReport::~PendingReport()
{
    if (fd_ >= 0)
        close(fd_);
    if (!tempPath_.empty())
        unlink(tempPath_.c_str());
}

void PendingReport::commit(const std::string& text)
{
    const auto fail = [this](int error) {
        throw Failure("Cannot write the " + what_ + " \"" + path_ + "\": " + errorText(error));
    };
    if (fd_ < 0)
        fail(EBADF);
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = write(fd_, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (fsync(fd_) != 0)
        fail(errno);
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0)
        fail(errno);
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0)
        fail(errno);
    tempPath_.clear();
    registration_.reset();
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
    try {
        pending_->commit(junitXml(suite_, cases_));
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    return code;
}

} // namespace cli

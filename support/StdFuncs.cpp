/*
 * Finds the temporary directory, creates files in it, and converts dates between m/d/yyyy text and
 * day counts. parseDate trims blanks, walks the text with small readers that share one position,
 * checks the calendar date and lets dateValue count the days; formatDate goes back through
 * splitDate.
 */
#include "support/StdFuncs.h"

#include "support/Failure.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace stdfuncs {

using namespace std::chrono;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads 1 to `maxDigits` decimal digits at `pos`; false when there are none
// or too many.
bool readNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, int& value, std::size_t& digits)
{
    const std::size_t start = pos;
    value = 0;
    // Takes one digit more than allowed, so that an overlong number is noticed: "123" with a limit
    // of 2 gives digits 3 and false. The cap also keeps value from overflowing.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < maxDigits + 1) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    digits = pos - start;
    return digits >= 1 && digits <= maxDigits;
}

bool readSeparator(std::string_view text, std::size_t& pos)
{
    if (pos < text.size() && text[pos] == '/') {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

std::string readTempPath()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    // The path is not empty here, as an empty TMPDIR was replaced above, so back() is valid.
    if (path.back() != '/')
        path += '/';
    return path;
}

std::string MakeTempFileName(const std::string& dir, const std::string& prefix)
{
    // No separator is inserted, so dir must already end in "/", as readTempPath's result does.
    const std::string pattern = dir + prefix + "XXXXXX";
    // mkstemp overwrites the X's in place and needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return {};
    close(fd);
    return name.data();
}

double dateValue(int32_t y, int32_t m, int32_t d)
{
    // Does not check the date; parseDate does so before calling. Example: 1 January 1900 gives 2,
    // two days after the epoch.
    const sys_days civil{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
    return static_cast<double>((civil - detail::Epoch).count());
}

// c_encoding counts from Sunday as 0, hence the 1 added; value 0, a Saturday, gives 7.
int32_t dayOfWeek(double value) { return static_cast<int32_t>(weekday{detail::dayOf(value)}.c_encoding()) + 1; }

double parseDate(const std::string& text)
{
    std::string_view rest = text;
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && isBlank(rest.back()))
        rest.remove_suffix(1);

    std::size_t pos = 0, digits = 0;
    int m = 0, d = 0, y = 0;
    // Each reader runs only if the one before succeeded, so when parsed is true, digits holds the
    // length of the year.
    const bool parsed = readNumber(rest, pos, 2, m, digits) && readSeparator(rest, pos)
        && readNumber(rest, pos, 2, d, digits) && readSeparator(rest, pos)
        && readNumber(rest, pos, 4, y, digits) && pos == rest.size();
    // Goes by digits typed, not by value: "49" becomes 2049 and "50" 1950, but "0050" stays year
    // 50.
    if (parsed && digits <= 2)
        y += y < 50 ? 2000 : 1900;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // Comes after the century is added, so "00" passes as 2000 while "0000" is refused; ok()
    // rejects days such as 2/30.
    if (!parsed || y < 1 || !ymd.ok())
        throw Failure("'" + text + "' is not a valid date");
    return dateValue(y, m, d);
}

std::string formatDate(double value)
{
    const CivilDate date = splitDate(value);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d/%04d", date.month, date.day, date.year);
    return text;
}

} // namespace stdfuncs

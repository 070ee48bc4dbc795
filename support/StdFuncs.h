// Host services: the temporary directory, temporary files, and the host
// date-time value with its m/d/yyyy text form.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace stdfuncs {

// $TMPDIR when set and not empty, else "/tmp", with one trailing "/" added
// when missing. The routine library's IBTempPath follows the same rule.
std::string readTempPath();

// Creates a new empty file in `dir` whose name begins with `prefix`
// (mkstemp) and returns its full path; the file is closed again at once.
// Returns the empty text when the file cannot be made.
std::string MakeTempFileName(const std::string& dir, const std::string& prefix);

// Host date-time value: whole days since 30 December 1899 in the proleptic
// Gregorian calendar (negative before it); the fraction is the time of day.
struct CivilDate {
    int32_t year;
    int32_t month; // 1-12
    int32_t day;   // 1-31
};

double dateValue(int32_t year, int32_t month, int32_t day);
// splitDate(value): the day of floor(value); DateYear(value): its year.
// Both are defined below.
int32_t dayOfWeek(double value);              // 1 Sunday - 7 Saturday

// "m/d/yyyy": month, day and year in that order, "/" between them. A year of
// one or two digits is taken as 2000-2049 (00-49) or 1950-1999 (50-99).
// Throws Failure "'<text>' is not a valid date" for anything else.
double parseDate(const std::string& text);
// The short date text: month and day without leading zeros, four-digit year.
std::string formatDate(double value);

namespace detail {

inline constexpr std::chrono::sys_days Epoch{std::chrono::year{1899} / std::chrono::December / 30};

// floor(value) in whole days, without a library call: the week sweep splits
// a date for every day it tests.
inline std::chrono::sys_days dayOf(double value)
{
    auto whole = static_cast<int64_t>(value);
    if (static_cast<double>(whole) > value)
        --whole;
    return Epoch + std::chrono::days{whole};
}

} // namespace detail

inline CivilDate splitDate(double value)
{
    const std::chrono::year_month_day ymd{detail::dayOf(value)};
    return {static_cast<int32_t>(int{ymd.year()}), static_cast<int32_t>(unsigned{ymd.month()}),
            static_cast<int32_t>(unsigned{ymd.day()})};
}

inline int32_t DateYear(double value) { return splitDate(value).year; }

// The day after `date`: splitDate(value + 1) from splitDate(value), for a
// walk over many days that splits each one.
inline CivilDate nextDay(CivilDate date)
{
    using namespace std::chrono;
    const year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                             day{static_cast<unsigned>(date.day)}};
    if (unsigned{ymd.day()} < unsigned{year_month_day_last{ymd.year(), month_day_last{ymd.month()}}.day()})
        return {date.year, date.month, date.day + 1};
    if (date.month < 12)
        return {date.year, date.month + 1, 1};
    return {date.year + 1, 1, 1};
}

} // namespace stdfuncs

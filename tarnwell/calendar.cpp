/*
 * Converts Gregorian dates to day numbers and back through 400-year eras whose years begin in
 * March. The weekday comes straight from the day number, while day-of-year and week results
 * combine it with the two conversions. No state is kept between calls.
 */
#include "calendar.h"

namespace tarnwell {

namespace {

// Day 0 (17 November 1858) counted from 1 March of year 0, the origin the
// era arithmetic below works from.
constexpr int64_t EpochShift = 678881;
constexpr int64_t DaysPerEra = 146097; // 400 Gregorian years

// Rounds down where C++ division truncates toward zero: -1 over 400 gives -1, not 0, so yearOfEra
// stays within 0-399 for negative years too.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

} // namespace

bool isLeapYear(int64_t year)
{
    return floorMod(year, 4) == 0 && (floorMod(year, 100) != 0 || floorMod(year, 400) == 0);
}

int32_t daysInMonth(int64_t year, int32_t month)
{
    static constexpr int32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year))
        return 29;
    // The month indexes the table unchecked, so it must be 1-12.
    return lengths[month - 1];
}

// Years are counted from March so that the leap day ends the year.
int64_t dayNumber(int64_t year, int32_t month, int32_t day)
{
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = floorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;
    const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    // The fraction yields the days before each month counted from March: 0, 31, 61 and so on.
    const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * DaysPerEra + dayOfEra - EpochShift;
}

CivilDate civilDate(int64_t dayNumber)
{
    const int64_t z = dayNumber + EpochShift;
    const int64_t era = floorDiv(z, DaysPerEra);
    const int64_t dayOfEra = z - era * DaysPerEra;
    // Takes out the leap days before dividing. The era's last day, 146096, becomes 145999 and
    // gives year 399; plain division would give 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const auto month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Day 0 was a Wednesday.
int32_t dayOfWeek(int64_t dayNumber) { return static_cast<int32_t>(floorMod(dayNumber + 3, 7)) + 1; }

int32_t dayOfYear(int64_t dayNumber)
{
    const CivilDate date = civilDate(dayNumber);
    // The parameter hides the function of the same name, hence the qualified call.
    return static_cast<int32_t>(dayNumber - tarnwell::dayNumber(date.year, 1, 1)) + 1;
}

namespace {

// The week's Wednesday decides its year; week 1's Wednesday falls on 1-7 January.
int64_t wednesdayOfWeek(int64_t dayNumber) { return dayNumber - (dayOfWeek(dayNumber) - 1) + 3; }

} // namespace

int32_t weekOfYear(int64_t dayNumber) { return (dayOfYear(wednesdayOfWeek(dayNumber)) - 1) / 7 + 1; }

// Saturday 1 January 2022 has its Wednesday on 29 December 2021, so it gives 2021.
int64_t weekYear(int64_t dayNumber) { return civilDate(wednesdayOfWeek(dayNumber)).year; }

} // namespace tarnwell

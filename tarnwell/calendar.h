// Proleptic Gregorian calendar arithmetic on the ISC_QUAD day number
// (days since 17 November 1858). Valid far beyond years 1 to 9999.
#pragma once

#include <cstdint>

namespace tarnwell {

struct CivilDate {
    int64_t year;
    int32_t month; // 1-12
    int32_t day;   // 1-31
};

bool isLeapYear(int64_t year);
int32_t daysInMonth(int64_t year, int32_t month);
int64_t dayNumber(int64_t year, int32_t month, int32_t day); // month and day must be valid
CivilDate civilDate(int64_t dayNumber);
int32_t dayOfWeek(int64_t dayNumber);  // 1 Sunday - 7 Saturday
int32_t dayOfYear(int64_t dayNumber);  // 1-366
int32_t weekOfYear(int64_t dayNumber); // Sunday-based weeks, a week belongs to the year of its Wednesday
int64_t weekYear(int64_t dayNumber);   // that year

inline constexpr uint32_t TicksPerDay = 864000000u; // 1/10,000 s

} // namespace tarnwell

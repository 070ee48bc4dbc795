// Calendar dates and the library's date value, both ways, through the
// client library's conversions: the harness never computes a date value.
#pragma once

#include "bindings/ibase.h"

#include <cstdint>

namespace thorough {

// The time word counts 1/10,000 s.
inline constexpr uint32_t TicksPerSecond = 10000;
inline constexpr uint32_t TicksPerDay = 24u * 3600u * TicksPerSecond;
inline constexpr uint32_t Noon = TicksPerDay / 2;
inline constexpr uint32_t LastTick = TicksPerDay - 1;

struct Civil {
    int year;
    int month;   // 1-12
    int day;     // 1-31
    int weekDay; // 0 Sunday - 6 Saturday
    int yearDay; // 0-365
};

// The client library's encoding of the day, with `time` as the time word.
ISC_QUAD dateOf(int year, int month, int day, uint32_t time = 0);
// The client library's decoding of the day word.
Civil civilOf(ISC_QUAD date);

// Whether the calendar has this day (proleptic Gregorian, years 1-9999).
bool isCalendarDay(int year, int month, int day);
int daysInMonth(int year, int month);

} // namespace thorough

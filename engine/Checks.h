// The check tables of the catalogue, one per area, and the helpers their rows
// share. Internal to the engine.
//
// A check keeps all its working values in its own call (the suite runs on
// many threads at once with no lock), copies a text or date result before it
// calls anything else, and raises nothing of its own.
#pragma once

#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "engine/Fixtures.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace engine::checks {

using Check = bool (*)();

extern const std::array<Check, 25> DateChecks;  // entries 0-24
extern const std::array<Check, 21> TextChecks;  // entries 25-45
extern const std::array<Check, 21> OtherChecks; // entries 46-66

using bindings::lib;

inline const ISC_QUAD* date98() { return &fixtures().Date98; }
inline const ISC_QUAD* date97() { return &fixtures().Date97; }

// A check whose entry names no bound routine.
inline bool noCall() { return true; }

// The routine's result for the fixture 1 January 1998.
template <class Routine>
auto onDate98(const Routine& routine) { return routine(date98()); }

// The returned text, copied; a null address reads as the empty text.
inline std::string textOf(const char* result) { return result != nullptr ? std::string(result) : std::string(); }

inline bool textIs(const char* result, std::string_view expected) { return textOf(result) == expected; }

// A date result compared word by word with a fixture; null fails unread.
inline bool dateIs(const ISC_QUAD* result, const ISC_QUAD& expected)
{
    if (result == nullptr)
        return false;
    const ISC_QUAD copy = *result;
    return copy.date == expected.date && copy.time == expected.time;
}

// A date result decoded; tm_mon counts from 0, tm_year from 1900.
inline bool decodedIs(const ISC_QUAD* result, int mday, int mon, int year)
{
    if (result == nullptr)
        return false;
    const ISC_QUAD copy = *result;
    std::tm tm{};
    ibase::isc_decode_date(&copy, &tm);
    return tm.tm_mon == mon && tm.tm_mday == mday && tm.tm_year == year;
}

// The two age routines' shapes: the earlier date first.
template <class Routine>
int32_t ageOf(const Routine& routine) { return routine(date97(), date98()); }

template <class Routine>
int32_t thresholdAgeOf(const Routine& routine)
{
    const int32_t minimum = 0, useMinimum = 0, maximum = 6, useMaximum = 1;
    return routine(date97(), date98(), &minimum, &useMinimum, &maximum, &useMaximum);
}

} // namespace engine::checks

/*
 * Exports date functions that take their arguments by pointer, work on whole day numbers through
 * the calendar functions, and return numbers, names or dates. Ages and month moves are computed in
 * 64 bits and narrowed by saturation only at the end. Functions that return a date, and the one
 * that builds a text, each own a thread-local slot for the result, so neither threads nor
 * different functions share one.
 */
#include "calendar.h"
#include "results.h"

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace tarnwell;

namespace {

// Sunday must stay first: the tables are indexed by dayOfWeek() - 1, and the month tables by month
// - 1.
constexpr const char* DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* DayNamesShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
constexpr const char* MonthNamesShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int32_t clampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Drops the time of day, so 23:59 to 00:01 the next day counts as one day of age. Widening to 64
// bits keeps the difference of two days from overflowing.
int64_t dayOf(const ISC_QUAD* d) { return dateArg(d).date; }

// Moves a day by whole months, clamping the day of the month to the target
// month's length. A result beyond the day word's range saturates.
int64_t addMonths(int64_t day, int64_t months)
{
    const CivilDate c = civilDate(day);
    // Months counted from January of year 0, so that a move across years is one addition.
    const int64_t monthIndex = c.year * 12 + (c.month - 1) + months;
    // Rounds down for negative indexes as well: -1 gives year -1 and month 12, while plain
    // division would give year 0 and month 0.
    const int64_t year = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const auto month = static_cast<int32_t>(monthIndex - year * 12 + 1);
    // 31 January 2023 plus one month is 28 February. Moving back from there gives 28 January, so a
    // move is not always reversible.
    return dayNumber(year, month, std::min(c.day, daysInMonth(year, month)));
}

const ISC_QUAD* movedByMonths(ISC_QUAD& slot, const ISC_QUAD* d, int64_t months)
{
    // The copy is taken before the slot is written, so d may point to this function's own earlier
    // result.
    const ISC_QUAD date = dateArg(d);
    return keep(slot, {clampToInt32(addMonths(date.date, months)), date.time});
}

// Completed months from the earlier day to the later one, in step with
// AddMonth: Jan 31 to Feb 28 is one month. Swapping the days flips the sign.
int64_t completedMonths(int64_t from, int64_t to)
{
    // Recurses once at most, since the swapped days are in order. Negative ages therefore follow
    // the same clamping rule as positive ones.
    if (to < from)
        return -completedMonths(to, from);
    const CivilDate a = civilDate(from);
    const CivilDate b = civilDate(to);
    // Counts calendar months first, then takes one off if that many months from the start would
    // pass the end: 15 January to 14 February starts as 1 and becomes 0.
    int64_t months = (b.year - a.year) * 12 + (b.month - a.month);
    if (addMonths(from, months) > to)
        --months;
    return months;
}

int64_t ageInDays(const ISC_QUAD* from, const ISC_QUAD* to) { return dayOf(to) - dayOf(from); }
// Truncates toward zero, so only full weeks count in either direction: 13 days is 1 week and -6
// days is 0.
int64_t ageInWeeks(const ISC_QUAD* from, const ISC_QUAD* to) { return ageInDays(from, to) / 7; }
int64_t ageInMonths(const ISC_QUAD* from, const ISC_QUAD* to) { return completedMonths(dayOf(from), dayOf(to)); }

// The lower bound is applied first, so an upper bound below it wins.
int32_t thresholded(int64_t age, const int32_t* min, const int32_t* useMin, const int32_t* max, const int32_t* useMax)
{
    // A bound is read only when its flag is non-zero. With both on, min 10 and max 5, an age of 7
    // goes up to 10 and then down to 5.
    if (intArg(useMin) != 0)
        age = std::max<int64_t>(age, intArg(min));
    if (intArg(useMax) != 0)
        age = std::min<int64_t>(age, intArg(max));
    return clampToInt32(age);
}

// Time decides only between equal days. The comparison is strict, so equal values are not later
// than each other.
bool isLater(const ISC_QUAD& a, const ISC_QUAD& b) { return a.date != b.date ? a.date > b.date : a.time > b.time; }

} // namespace

TARNWELL_API const ISC_QUAD* AddMonth(const ISC_QUAD* d, const int32_t* n)
{
    static thread_local ISC_QUAD slot;
    return movedByMonths(slot, d, intArg(n));
}

TARNWELL_API const ISC_QUAD* AddYear(const ISC_QUAD* d, const int32_t* n)
{
    static thread_local ISC_QUAD slot;
    // Widened before multiplying, as twelve times a large year count overflows 32 bits. Going
    // through months turns 29 February 2024 plus one year into 28 February 2025.
    return movedByMonths(slot, d, int64_t{intArg(n)} * 12);
}

TARNWELL_API int32_t AgeInDays(const ISC_QUAD* from, const ISC_QUAD* to) { return clampToInt32(ageInDays(from, to)); }

// The limits are in the unit of the age, here days; the month and week versions take theirs in
// months and weeks.
TARNWELL_API int32_t AgeInDaysThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                        const int32_t* useMin, const int32_t* max, const int32_t* useMax)
{
    return thresholded(ageInDays(from, to), min, useMin, max, useMax);
}

TARNWELL_API int32_t AgeInMonths(const ISC_QUAD* from, const ISC_QUAD* to)
{
    return clampToInt32(ageInMonths(from, to));
}

TARNWELL_API int32_t AgeInMonthsThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                          const int32_t* useMin, const int32_t* max, const int32_t* useMax)
{
    return thresholded(ageInMonths(from, to), min, useMin, max, useMax);
}

TARNWELL_API int32_t AgeInWeeks(const ISC_QUAD* from, const ISC_QUAD* to) { return clampToInt32(ageInWeeks(from, to)); }

TARNWELL_API int32_t AgeInWeeksThreshold(const ISC_QUAD* from, const ISC_QUAD* to, const int32_t* min,
                                         const int32_t* useMin, const int32_t* max, const int32_t* useMax)
{
    return thresholded(ageInWeeks(from, to), min, useMin, max, useMax);
}

// Names are constant texts, so no per-thread slot is needed for them.
TARNWELL_API const char* CDOWLong(const ISC_QUAD* d) { return DayNames[dayOfWeek(dayOf(d)) - 1]; }

TARNWELL_API const char* CDOWShort(const ISC_QUAD* d) { return DayNamesShort[dayOfWeek(dayOf(d)) - 1]; }

TARNWELL_API const char* CMonthLong(const ISC_QUAD* d) { return MonthNames[civilDate(dayOf(d)).month - 1]; }

TARNWELL_API const char* CMonthShort(const ISC_QUAD* d) { return MonthNamesShort[civilDate(dayOf(d)).month - 1]; }

TARNWELL_API int32_t DayOfMonth(const ISC_QUAD* d) { return civilDate(dayOf(d)).day; }

TARNWELL_API int32_t DayOfWeek(const ISC_QUAD* d) { return dayOfWeek(dayOf(d)); }

TARNWELL_API int32_t DayOfYear(const ISC_QUAD* d) { return dayOfYear(dayOf(d)); }

TARNWELL_API const ISC_QUAD* MaxDate(const ISC_QUAD* a, const ISC_QUAD* b)
{
    static thread_local ISC_QUAD slot;
    // Both inputs are copied before the slot is written, so either may be the result of an earlier
    // call.
    const ISC_QUAD x = dateArg(a), y = dateArg(b);
    return keep(slot, isLater(y, x) ? y : x);
}

TARNWELL_API const ISC_QUAD* MinDate(const ISC_QUAD* a, const ISC_QUAD* b)
{
    static thread_local ISC_QUAD slot;
    const ISC_QUAD x = dateArg(a), y = dateArg(b);
    return keep(slot, isLater(x, y) ? y : x);
}

TARNWELL_API int32_t Month(const ISC_QUAD* d) { return civilDate(dayOf(d)).month; }

// Maps months 1-3 to 1, 4-6 to 2 and so on.
TARNWELL_API int32_t Quarter(const ISC_QUAD* d) { return (Month(d) - 1) / 3 + 1; }

// Keeps the time and sets the day to 0, which is 17 November 1858, so that results compare by time
// alone.
TARNWELL_API const ISC_QUAD* StripDate(const ISC_QUAD* d)
{
    static thread_local ISC_QUAD slot;
    return keep(slot, {0, dateArg(d).time});
}

TARNWELL_API const ISC_QUAD* StripTime(const ISC_QUAD* d)
{
    static thread_local ISC_QUAD slot;
    return keep(slot, {dateArg(d).date, 0});
}

// Tuesday 31 December 2024 is in week 1, because that week's Wednesday is 1 January 2025.
TARNWELL_API int32_t WeekOfYear(const ISC_QUAD* d) { return weekOfYear(dayOf(d)); }

TARNWELL_API const char* WOY(const ISC_QUAD* d)
{
    static thread_local std::string slot;
    return guarded(
        [&] {
            // A 32-bit day number keeps the year within seven digits and a sign, so the text fits.
            char text[32];
            // Pairs the week with weekYear(), not the civil year: 1 January 2022 gives "202152".
            // Zero padding keeps years 0 to 9999 at six characters, so such texts sort in date
            // order.
            std::snprintf(text, sizeof text, "%04lld%02d", static_cast<long long>(weekYear(dayOf(d))),
                          weekOfYear(dayOf(d)));
            return keep(slot, text);
        },
        "");
}

TARNWELL_API int32_t Year(const ISC_QUAD* d) { return clampToInt32(civilDate(dayOf(d)).year); }

// Differs from Year() only around New Year: 31 December 2024 gives 2025 here. Pair this one with
// WeekOfYear().
TARNWELL_API int32_t YearOfYear(const ISC_QUAD* d) { return clampToInt32(weekYear(dayOf(d))); }

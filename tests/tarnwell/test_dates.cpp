// Date routines: month arithmetic, ages and their bounds, names, parts of a
// date and week numbers.
#include "calendar.h"
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace {

// Calendar form of a day word, so that the tables below can be read and their failures show dates
// instead of day numbers.
struct Ymd {
    int64_t year;
    int32_t month, day;
    bool operator==(const Ymd&) const = default;
};

// googletest uses this both for failed comparisons and for testing::PrintToString, which labels
// the traces of several loops below.
std::ostream& operator<<(std::ostream& out, const Ymd& d) { return out << d.year << "-" << d.month << "-" << d.day; }

ISC_QUAD at(Ymd d, uint32_t time = 0) { return {static_cast<int32_t>(tarnwell::dayNumber(d.year, d.month, d.day)), time}; }

// Reads the day word only, so tests that care about the time compare that word separately.
Ymd ymdOf(const ISC_QUAD* q)
{
    const tarnwell::CivilDate c = tarnwell::civilDate(q->date);
    return {c.year, c.month, c.day};
}

// A time other than 0, so that a routine which drops or changes the time word is noticed.
constexpr uint32_t Noon = tarnwell::TicksPerDay / 2;

TEST(AddMonthYear, ClampsTheDayToTheTargetMonthAndKeepsTheTime)
{
    // The routine is part of the row because AddMonth and AddYear share a signature. When the
    // target month is too short, the day falls back to its last day: 31 December 2000 plus 2
    // months is 28 February 2001. Adding 96 years to 29 February 2004 gives 28 February 2100,
    // because 2100 is not a leap year. Counting back from year 1 reaches year 0, with no gap
    // between them.
    const struct {
        const char* name;
        const ISC_QUAD* (*routine)(const ISC_QUAD*, const int32_t*);
        Ymd from;
        int32_t n;
        Ymd expected;
    } cases[] = {
        {"plain month", AddMonth, {1998, 1, 1}, 1, {1998, 2, 1}},
        {"31 Jan + 1 month", AddMonth, {2001, 1, 31}, 1, {2001, 2, 28}},
        {"31 Jan + 1 month, leap", AddMonth, {2004, 1, 31}, 1, {2004, 2, 29}},
        {"31 Mar - 1 month", AddMonth, {2000, 3, 31}, -1, {2000, 2, 29}},
        {"31 Dec + 2 months", AddMonth, {2000, 12, 31}, 2, {2001, 2, 28}},
        {"back across years", AddMonth, {1998, 1, 15}, -13, {1996, 12, 15}},
        {"back to January", AddMonth, {1998, 3, 15}, -2, {1998, 1, 15}},
        {"zero months", AddMonth, {1999, 5, 31}, 0, {1999, 5, 31}},
        {"before year 1", AddMonth, {1, 1, 31}, -2, {0, 11, 30}},
        {"plain year", AddYear, {1998, 1, 1}, 1, {1999, 1, 1}},
        {"29 Feb + 1 year", AddYear, {2004, 2, 29}, 1, {2005, 2, 28}},
        {"29 Feb + 4 years", AddYear, {2004, 2, 29}, 4, {2008, 2, 29}},
        {"29 Feb - 1 year", AddYear, {2004, 2, 29}, -1, {2003, 2, 28}},
        {"29 Feb + 96 years to 2100", AddYear, {2004, 2, 29}, 96, {2100, 2, 28}},
        {"1900 to 2000", AddYear, {1900, 2, 28}, 100, {2000, 2, 28}},
        {"negative years", AddYear, {2000, 7, 4}, -1000, {1000, 7, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ISC_QUAD from = at(c.from, Noon);
        const ISC_QUAD* result = c.routine(&from, &c.n);
        // The next lines dereference the result, so a null pointer has to end the test here.
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(ymdOf(result), c.expected);
        EXPECT_EQ(result->time, Noon);
    }
}

TEST(AddMonthYear, HugeCountsSaturateTheDayWord)
{
    const ISC_QUAD from = at({1998, 1, 1});
    // Named variables because the routines take the count by pointer. Either count, in months or
    // in years, moves the date by billions of days, far outside a 32-bit day word, so the result
    // must stop at the limit and not wrap.
    const int32_t up = INT32_MAX, down = INT32_MIN;
    EXPECT_EQ(AddYear(&from, &up)->date, INT32_MAX);
    EXPECT_EQ(AddYear(&from, &down)->date, INT32_MIN);
    EXPECT_EQ(AddMonth(&from, &up)->date, INT32_MAX);
    EXPECT_EQ(AddMonth(&from, &down)->date, INT32_MIN);
}

TEST(AddMonthYear, NullArgumentsReadAsDayZeroAndNoMonths)
{
    const ISC_QUAD* result = AddMonth(nullptr, nullptr);
    EXPECT_EQ(result->date, 0);
    EXPECT_EQ(result->time, 0u);
    // A null count leaves even 29 February where it is. The odd time of 7 is not checked.
    const ISC_QUAD from = at({2004, 2, 29}, 7);
    EXPECT_EQ(ymdOf(AddYear(&from, nullptr)), (Ymd{2004, 2, 29}));
}

TEST(DateResults, EachRoutineKeepsItsOwnResult)
{
    const ISC_QUAD d = at({2001, 1, 31});
    const int32_t one = 1;
    // The pointers are kept and read only after the later calls. If the routines shared one result
    // buffer, both would show what the last call wrote.
    const ISC_QUAD* month = AddMonth(&d, &one);
    const ISC_QUAD* year = AddYear(&d, &one);
    // The result is dropped on purpose. The call is here to disturb the two earlier results.
    StripTime(&d);
    EXPECT_EQ(ymdOf(month), (Ymd{2001, 2, 28}));
    EXPECT_EQ(ymdOf(year), (Ymd{2002, 1, 31}));
}

// Ages count day words only; the time of day does not matter.
TEST(Ages, DaysWeeksAndCompletedMonthsBothWays)
{
    // Weeks and months are cut towards zero in both directions: -365 days is -52 weeks, and six
    // days back is 0 weeks, not -1. Months follow the clamped day, so 31 January to 28 February
    // 2001 counts as one although it is only 28 days.
    const struct {
        const char* name;
        Ymd from, to;
        int32_t days, weeks, months;
    } cases[] = {
        {"one year", {1997, 1, 1}, {1998, 1, 1}, 365, 52, 12},
        {"one year back", {1998, 1, 1}, {1997, 1, 1}, -365, -52, -12},
        {"same day", {1998, 1, 1}, {1998, 1, 1}, 0, 0, 0},
        {"month end to shorter month end", {2001, 1, 31}, {2001, 2, 28}, 28, 4, 1},
        {"one day short of a month", {2001, 2, 28}, {2001, 3, 27}, 27, 3, 0},
        {"exactly two months", {2000, 1, 15}, {2000, 3, 15}, 60, 8, 2},
        {"a day short of two months", {2000, 1, 15}, {2000, 3, 14}, 59, 8, 1},
        {"leap day to next year", {2000, 2, 29}, {2001, 2, 28}, 365, 52, 12},
        {"six days back: no whole week", {1998, 1, 1}, {1997, 12, 26}, -6, 0, 0},
        {"eight days back", {1998, 1, 1}, {1997, 12, 24}, -8, -1, 0},
        {"back a month and a day", {1998, 3, 2}, {1998, 2, 1}, -29, -4, -1},
        {"centuries", {1000, 1, 1}, {3000, 1, 1}, 730485, 104355, 24000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The start is at noon and the end at time 0, half a day less than the dates suggest. An
        // age that counted the time would come out one day short in the forward rows.
        const ISC_QUAD from = at(c.from, Noon), to = at(c.to);
        EXPECT_EQ(AgeInDays(&from, &to), c.days);
        EXPECT_EQ(AgeInWeeks(&from, &to), c.weeks);
        EXPECT_EQ(AgeInMonths(&from, &to), c.months);
    }
}

TEST(Ages, ExtremeDayWordsSaturate)
{
    const ISC_QUAD lo{INT32_MIN, 0}, hi{INT32_MAX, 0};
    // The true difference is 4294967295 days, about twice what the 32-bit result can hold, so it
    // stops at the limit.
    EXPECT_EQ(AgeInDays(&lo, &hi), INT32_MAX);
    EXPECT_EQ(AgeInDays(&hi, &lo), INT32_MIN);
    // Null reads as day 0, so this age equals INT32_MAX exactly and fits without being cut.
    EXPECT_EQ(AgeInDays(nullptr, &hi), INT32_MAX);
    EXPECT_EQ(AgeInMonths(nullptr, nullptr), 0);
}

TEST(Ages, ThresholdsRaiseToMinAndLowerToMaxOnlyWhenSwitchedOn)
{
    using Threshold = int32_t (*)(const ISC_QUAD*, const ISC_QUAD*, const int32_t*, const int32_t*, const int32_t*,
                                  const int32_t*);
    // The three routines run through the same rows. The limits in those rows are therefore chosen
    // to lie on the same side of 365, 52 and 12: a limit of 6 is below each plain age, and 400 and
    // 500 are above each.
    const struct {
        const char* name;
        Threshold routine;
        int32_t plainAge; // of 1 January 1997 to 1 January 1998
    } routines[] = {{"days", AgeInDaysThreshold, 365}, {"weeks", AgeInWeeksThreshold, 52},
                    {"months", AgeInMonthsThreshold, 12}};
    const struct {
        const char* name;
        bool reversed;
        // A limit counts only when its switch is non-zero, and -7 works as well as 1. The minimum
        // is applied before the maximum, so with minimum 1000 and maximum 5 the result is 5.
        int32_t min, useMin, max, useMax;
        int32_t expected; // -1: the plain age, -2: its negation
    } cases[] = {
        {"max on, age above", false, 0, 0, 6, 1, 6},
        {"max off", false, 0, 0, 6, 0, -1},
        {"max on, age below", false, 0, 0, 400, 1, -1},
        {"min on, age below", false, 500, 1, 0, 0, 500},
        {"min off", false, 500, 0, 0, 0, -1},
        {"min on, age above", false, 3, 1, 0, 0, -1},
        {"any non-zero switches on", false, 0, 0, 6, -7, 6},
        {"negative age raised to min", true, 0, 1, 0, 0, 0},
        {"negative age, min off", true, 0, 0, 0, 0, -2},
        {"both on, inside", false, 1, 1, 1000, 1, -1},
        {"both on, max below min: max wins", false, 1000, 1, 5, 1, 5},
    };
    const ISC_QUAD d97 = at({1997, 1, 1}), d98 = at({1998, 1, 1});
    for (const auto& r : routines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(r.name) + ": " + c.name);
            // The markers -1 and -2 are free for this use because no row expects them as real
            // ages. For days they become 365 and -365.
            const int32_t expected = c.expected == -1 ? r.plainAge : c.expected == -2 ? -r.plainAge : c.expected;
            const ISC_QUAD* from = c.reversed ? &d98 : &d97;
            const ISC_QUAD* to = c.reversed ? &d97 : &d98;
            EXPECT_EQ(r.routine(from, to, &c.min, &c.useMin, &c.max, &c.useMax), expected);
        }
    }
}

TEST(DateNames, DaysOfTheWeekInEnglish)
{
    const struct {
        int32_t day; // of January 1998; the 4th is a Sunday
        const char *longName, *shortName;
        int32_t number;
    } cases[] = {{4, "Sunday", "Sun", 1},   {5, "Monday", "Mon", 2},   {6, "Tuesday", "Tue", 3},
                 {7, "Wednesday", "Wed", 4}, {1, "Thursday", "Thu", 5}, {9, "Friday", "Fri", 6},
                 {10, "Saturday", "Sat", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longName);
        const ISC_QUAD d = at({1998, 1, c.day}, Noon);
        EXPECT_STREQ(CDOWLong(&d), c.longName);
        EXPECT_STREQ(CDOWShort(&d), c.shortName);
        EXPECT_EQ(DayOfWeek(&d), c.number);
    }
    // A negative day word must still map to a weekday. In C++ -1 % 7 is -1, so a plain remainder
    // would not do as an index.
    const ISC_QUAD beforeDayZero{-1, 0}; // 16 November 1858, a Tuesday
    EXPECT_STREQ(CDOWLong(&beforeDayZero), "Tuesday");
    // Null reads as day 0, the day after the one above.
    EXPECT_STREQ(CDOWLong(nullptr), "Wednesday");
}

TEST(DateNames, MonthsQuartersAndParts)
{
    const struct {
        int32_t month;
        const char *longName, *shortName;
        int32_t quarter;
    } cases[] = {{1, "January", "Jan", 1},  {2, "February", "Feb", 1}, {3, "March", "Mar", 1},
                 {4, "April", "Apr", 2},    {5, "May", "May", 2},      {6, "June", "Jun", 2},
                 {7, "July", "Jul", 3},     {8, "August", "Aug", 3},   {9, "September", "Sep", 3},
                 {10, "October", "Oct", 4}, {11, "November", "Nov", 4}, {12, "December", "Dec", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longName);
        // Day 28 exists in each month, so one day serves the whole table.
        const ISC_QUAD d = at({1999, c.month, 28});
        EXPECT_STREQ(CMonthLong(&d), c.longName);
        EXPECT_STREQ(CMonthShort(&d), c.shortName);
        EXPECT_EQ(Month(&d), c.month);
        EXPECT_EQ(Quarter(&d), c.quarter);
        EXPECT_EQ(DayOfMonth(&d), 28);
        EXPECT_EQ(Year(&d), 1999);
    }
}

TEST(Parts, DayOfYearCountsLeapDays)
{
    // 1 March is day 61 in 2000 (31 + 29 + 1) but day 60 in 1900, which is not a leap year. The
    // year 1000 follows the same Gregorian rule and has 365 days.
    const struct {
        Ymd date;
        int32_t dayOfYear;
    } cases[] = {{{1998, 1, 1}, 1}, {{2000, 3, 1}, 61}, {{1900, 3, 1}, 60},
                 {{2000, 12, 31}, 366}, {{2001, 12, 31}, 365}, {{1000, 12, 31}, 365}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.date));
        const ISC_QUAD d = at(c.date);
        EXPECT_EQ(DayOfYear(&d), c.dayOfYear);
    }
}

TEST(MaxMinDate, CompareDayThenTime)
{
    const struct {
        const char* name;
        ISC_QUAD a, b, later;
    } cases[] = {
        {"later day first", at({1998, 1, 1}), at({1997, 1, 1}), at({1998, 1, 1})},
        {"later day second", at({1997, 1, 1}), at({1998, 1, 1}), at({1998, 1, 1})},
        {"same day, later time", at({1998, 1, 1}, 5), at({1998, 1, 1}, 3), at({1998, 1, 1}, 5)},
        {"day beats time", at({1998, 1, 2}, 0), at({1998, 1, 1}, Noon), at({1998, 1, 2}, 0)},
        {"negative day words", ISC_QUAD{-5, 0}, ISC_QUAD{-6, 9}, ISC_QUAD{-5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier date is whichever argument is not the later one, so a row states only one
        // result and the loop derives the other.
        const ISC_QUAD& earlier = (c.later.date == c.a.date && c.later.time == c.a.time) ? c.b : c.a;
        const ISC_QUAD* max = MaxDate(&c.a, &c.b);
        EXPECT_EQ(max->date, c.later.date);
        EXPECT_EQ(max->time, c.later.time);
        const ISC_QUAD* min = MinDate(&c.a, &c.b);
        EXPECT_EQ(min->date, earlier.date);
        EXPECT_EQ(min->time, earlier.time);
    }
    const ISC_QUAD before{-1, 0};
    // Null reads as day 0 at time 0, which is later than day -1, so it wins the maximum and loses
    // the minimum.
    EXPECT_EQ(MaxDate(&before, nullptr)->date, 0);
    EXPECT_EQ(MinDate(&before, nullptr)->date, -1);
}

TEST(Strip, DateAndTimeWords)
{
    const ISC_QUAD d = at({1998, 1, 1}, Noon + 17);
    EXPECT_EQ(StripDate(&d)->date, 0);
    // Each routine clears one word and must leave the other as it was. The extra 17 ticks show
    // that the time is kept exactly.
    EXPECT_EQ(StripDate(&d)->time, Noon + 17);
    EXPECT_EQ(StripTime(&d)->date, d.date);
    EXPECT_EQ(StripTime(&d)->time, 0u);
    EXPECT_EQ(StripTime(nullptr)->date, 0);
}

TEST(Weeks, EdgesOfTheWeekReckoning)
{
    // The rows fit weeks that begin on Sunday and belong to the year holding at least four of
    // their days. The week of 28 December 1997 has four days in 1997, so 1 to 3 January 1998 are
    // in week 53 of 1997 and week 1 starts on the 4th. The week of 31 December 2000 has six days
    // in 2001 and is its week 1. The year of a week can thus differ from the calendar year either
    // way.
    const struct {
        Ymd date;
        int32_t week, year;
        // Four digits of the week's year, then two of the week, both padded with zeros: year 999
        // and week 22 give "099922".
        const char* woy;
    } cases[] = {
        {{1000, 1, 1}, 1, 1000, "100001"},   {{1000, 1, 4}, 1, 1000, "100001"},
        {{1000, 1, 5}, 2, 1000, "100002"},   {{1000, 12, 31}, 53, 1000, "100053"},
        {{1001, 1, 1}, 53, 1000, "100053"},  {{1998, 1, 1}, 53, 1997, "199753"},
        {{1998, 1, 3}, 53, 1997, "199753"},  {{1998, 1, 4}, 1, 1998, "199801"},
        {{1999, 1, 1}, 52, 1998, "199852"},  {{2000, 1, 1}, 52, 1999, "199952"},
        {{2000, 12, 31}, 1, 2001, "200101"}, {{2001, 12, 30}, 1, 2002, "200201"},
        {{2001, 12, 31}, 1, 2002, "200201"}, {{2002, 1, 6}, 2, 2002, "200202"},
        {{2999, 12, 31}, 1, 3000, "300001"}, {{3000, 1, 1}, 1, 3000, "300001"},
        {{999, 6, 1}, 22, 999, "099922"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.date));
        const ISC_QUAD d = at(c.date, Noon);
        EXPECT_EQ(WeekOfYear(&d), c.week);
        EXPECT_EQ(YearOfYear(&d), c.year);
        EXPECT_STREQ(WOY(&d), c.woy);
    }
}

} // namespace

// Entries 0-24: the date routines, all on 1 January 1998 (and 1997 where two
// dates are needed), a Thursday in week 53 of 1997.
#include "engine/Checks.h"

namespace engine::checks {

// A check's position is its entry number, so the order must hold. The lambdas capture nothing and
// convert to plain function pointers, which lets constinit build the table before any code runs;
// lib() and the fixtures are reached only when a check is called, after prepareFixtures. The ages
// span 1997, which has 365 days: 12 months, or 52 weeks and a day over. The threshold forms pass a
// maximum of 6 with its flag set, so all three expect 6 instead. Decoded months count from 0 and
// years from 1900: 1, 1, 98 is 1 February 1998.
constinit const std::array<Check, 25> DateChecks = {
    /* 0 */ [] { const int32_t n = 1; return decodedIs(lib().AddMonth(date98(), &n), 1, 1, 98); },
    /* 1 */ [] { const int32_t n = 1; return decodedIs(lib().AddYear(date98(), &n), 1, 0, 99); },
    /* 2 */ [] { return ageOf(lib().AgeInDays) == 365; },
    /* 3 */ [] { return thresholdAgeOf(lib().AgeInDaysThreshold) == 6; },
    /* 4 */ [] { return ageOf(lib().AgeInMonths) == 12; },
    /* 5 */ [] { return thresholdAgeOf(lib().AgeInMonthsThreshold) == 6; },
    /* 6 */ [] { return ageOf(lib().AgeInWeeks) == 52; },
    /* 7 */ [] { return thresholdAgeOf(lib().AgeInWeeksThreshold) == 6; },
    /* 8 */ [] { return textIs(onDate98(lib().CDOWLong), "Thursday"); },
    /* 9 */ [] { return textIs(onDate98(lib().CDOWShort), "Thu"); },
    /* 10 */ [] { return textIs(onDate98(lib().CMonthLong), "January"); },
    /* 11 */ [] { return textIs(onDate98(lib().CMonthShort), "Jan"); },
    /* 12 */ [] { return onDate98(lib().DayOfMonth) == 1; },
    /* 13 */ [] { return onDate98(lib().DayOfWeek) == 5; },
    /* 14 */ [] { return onDate98(lib().DayOfYear) == 1; },
    // The later date goes first.
    /* 15 */ [] { return dateIs(lib().MaxDate(date98(), date97()), fixtures().Date98); },
    /* 16 */ [] { return dateIs(lib().MinDate(date98(), date97()), fixtures().Date97); },
    /* 17 */ [] { return onDate98(lib().Month) == 1; },
    /* 18 */ [] { return onDate98(lib().Quarter) == 1; },
    // Only the call is tested: the result is never read.
    /* 19 */ [] { lib().StripDate.callUnread(date98()); return true; },
    /* 20 */ [] { return dateIs(onDate98(lib().StripTime), fixtures().Date98); },
    /* 21 */ [] { return onDate98(lib().WeekOfYear) == 53; },
    /* 22 */ [] { return textIs(onDate98(lib().WOY), "199753"); },
    /* 23 */ [] { return onDate98(lib().Year) == 1998; },
    /* 24 */ [] { return onDate98(lib().YearOfYear) == 1997; },
};

} // namespace engine::checks

// Test #3's sweep of the week routines over 1 January 1000 to 1 January 3000.
#pragma once

#include "bindings/ibase.h"

namespace catalogue {

// The ISC_QUAD of the day of a host date-time value, at midnight.
void DateTimeToIscDate(double value, ISC_QUAD& date);

// Throws Failure "Bad WeekOfYear: m/d/yyyy" at the first day on which
// WeekOfYear or YearOfYear disagrees with the reckoning.
void TestWeekRoutines();

} // namespace catalogue

#include "catalogue/WeekSweep.h"

#include "bindings/Tarnwell.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"

#include <cstdint>
#include <ctime>

namespace catalogue {

namespace {

void encodeDay(const stdfuncs::CivilDate& day, ISC_QUAD& date)
{
    std::tm record{};
    record.tm_mday = day.day;
    record.tm_mon = day.month - 1;
    record.tm_year = day.year - 1900;
    ibase::isc_encode_date(&record, &date);
}

} // namespace

void DateTimeToIscDate(double value, ISC_QUAD& date) { encodeDay(stdfuncs::splitDate(value), date); }

// The reckoning is carried forward from day to day: weeks run Sunday to
// Saturday and belong to the year of their Wednesday, so the calendar is
// asked only at each Sunday whether Sunday to Wednesday reach the next year.
// Years never go down and four days cannot span two New Years, so that is
// so exactly when the Wednesday is in the next year: one question a week.
// The sweep's frame holds only plain values while a call runs (a fault
// jumps over it); the failure's words are made after the guarded calls.
void TestWeekRoutines()
{
    const double first = stdfuncs::parseDate("1/1/1000");
    const double last = stdfuncs::parseDate("1/1/3000");
    const auto& routines = bindings::lib();

    double wrongDay = 0;
    bool wrong = false;
    bindings::runGuarded([&](const bindings::GuardedCalls& guarded) {
        int32_t expectedWeek = 1;
        int32_t expectedYear = 1000;
        int weekday = 4; // 1 January 1000 is a Wednesday; 1 is Sunday
        ISC_QUAD date;
        // The split of the current day is carried along with it: the same as
        // DateTimeToIscDate(day, date), without a calendar split for every day.
        stdfuncs::CivilDate civil = stdfuncs::splitDate(first);
        for (double day = first; day <= last; day += 1, civil = stdfuncs::nextDay(civil)) {
            encodeDay(civil, date);
            if (routines.WeekOfYear(guarded, &date) != expectedWeek || routines.YearOfYear(guarded, &date) != expectedYear) {
                wrong = true;
                wrongDay = day;
                return;
            }

            weekday = weekday % 7 + 1;
            if (weekday != 1)
                continue;
            const double sunday = day + 1;
            if (stdfuncs::DateYear(sunday + 3) == expectedYear + 1) {
                expectedWeek = 1;
                ++expectedYear;
            } else {
                ++expectedWeek;
            }
        }
    });
    if (wrong)
        throw Failure("Bad WeekOfYear: " + stdfuncs::formatDate(wrongDay));
}

} // namespace catalogue

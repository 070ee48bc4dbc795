#include "catalogue/WeekSweep.h"

#include "bindings/Tarnwell.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"

#include <cstdint>
#include <ctime>

namespace catalogue {

namespace {

// Only the day's fields: the rest of `record` stays as it was (zero).
void encodeDay(const stdfuncs::CivilDate& day, std::tm& record, ISC_QUAD& date)
{
    record.tm_mday = day.day;
    record.tm_mon = day.month - 1;
    record.tm_year = day.year - 1900;
    ibase::isc_encode_date(&record, &date);
}

} // namespace

void DateTimeToIscDate(double value, ISC_QUAD& date)
{
    std::tm record{};
    encodeDay(stdfuncs::splitDate(value), record, date);
}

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
    const auto days = static_cast<int32_t>(stdfuncs::parseDate("1/1/3000") - first) + 1;
    // Copies, so that the loop need not read the table again.
    const auto weekOfYear = bindings::lib().WeekOfYear;
    const auto yearOfYear = bindings::lib().YearOfYear;

    int32_t wrongDay = -1;
    bindings::runGuarded([&](bindings::GuardedCalls& guarded) {
        int32_t expectedWeek = 1;
        int32_t expectedYear = 1000;
        int untilSunday = 4; // 1 January 1000 is a Wednesday
        std::tm record{};
        ISC_QUAD date;
        // The split of the current day is carried along with it: the same as
        // DateTimeToIscDate(first + i, date), without a calendar split for every day.
        stdfuncs::CivilDate civil = stdfuncs::splitDate(first);
        for (int32_t i = 0; i < days; ++i, civil = stdfuncs::nextDay(civil)) {
            encodeDay(civil, record, date);
            if (weekOfYear(guarded, &date) != expectedWeek || yearOfYear(guarded, &date) != expectedYear) {
                wrongDay = i;
                return;
            }
            if (--untilSunday != 0)
                continue;
            untilSunday = 7;
            const double sunday = first + i + 1;
            if (stdfuncs::DateYear(sunday + 3) == expectedYear + 1) {
                expectedWeek = 1;
                ++expectedYear;
            } else {
                ++expectedWeek;
            }
        }
    });
    if (wrongDay >= 0)
        throw Failure("Bad WeekOfYear: " + stdfuncs::formatDate(first + wrongDay));
}

} // namespace catalogue

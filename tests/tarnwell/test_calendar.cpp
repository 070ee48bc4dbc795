// The calendar against the client library's date conversions, day by day,
// and the week routines against a week reckoning carried forward by hand.
#include "calendar.h"
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <ctime>
#include <memory>

namespace {

using namespace tarnwell;

// The client library's two conversions, declared here and bound at run time.
class ClientDates {
public:
    // A missing library or symbol raises no error here: the pointers stay null and bound() returns
    // false. Neither conversion may be called before that has been checked.
    ClientDates() : handle_(dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL))
    {
        if (handle_) {
            encode_ = reinterpret_cast<Encode>(dlsym(handle_.get(), "isc_encode_date"));
            decode_ = reinterpret_cast<Decode>(dlsym(handle_.get(), "isc_decode_date"));
        }
    }

    bool bound() const { return encode_ && decode_; }

    ISC_QUAD encode(int64_t year, int32_t month, int32_t day) const
    {
        // std::tm counts years from 1900 and months from 0, so 1 January 1000 goes in as year
        // -900, month 0, day 1.
        std::tm t{};
        t.tm_year = static_cast<int>(year - 1900);
        t.tm_mon = month - 1;
        t.tm_mday = day;
        ISC_QUAD q{};
        encode_(&t, &q);
        return q;
    }

    std::tm decode(ISC_QUAD q) const
    {
        std::tm t{};
        decode_(&q, &t);
        return t;
    }

private:
    using Encode = void (*)(const void* tm, ISC_QUAD* date);
    using Decode = void (*)(const ISC_QUAD* date, void* tm);
    // unique_ptr calls its deleter for a non-null handle only, so a failed dlopen never leads to
    // dlclose.
    struct Closer {
        void operator()(void* h) const { dlclose(h); }
    };

    std::unique_ptr<void, Closer> handle_;
    Encode encode_ = nullptr;
    Decode decode_ = nullptr;
};

// The tests of this suite share one binding, so the library is opened once and closed after the
// last of them.
class CalendarAgainstClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { client = new ClientDates; }
    static void TearDownTestSuite()
    {
        delete client;
        client = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the null conversions are
        // never called.
        ASSERT_TRUE(client->bound()) << "libfbclient.so.2 with isc_encode_date/isc_decode_date is needed";
    }

    static ClientDates* client;
};

ClientDates* CalendarAgainstClient::client = nullptr;

int64_t yearOfTm(const std::tm& t) { return int64_t{t.tm_year} + 1900; }

TEST_F(CalendarAgainstClient, EveryDayFrom1000To3000AgreesBothWays)
{
    const int32_t first = client->encode(1000, 1, 1).date;
    const int32_t last = client->encode(3000, 1, 1).date;
    // 2000 years of 365 days and 485 leap days (500 years divisible by 4, less 20 centuries, plus
    // 5 divisible by 400). This confirms that the client follows the Gregorian rule over the whole
    // range before the days are compared.
    ASSERT_EQ(last - first, 730485);
    for (int32_t n = first; n <= last; ++n) {
        const std::tm t = client->decode({n, 0});
        const CivilDate c = civilDate(n);
        const ISC_QUAD q{n, 0};
        // Both directions are checked for each day, and the routines against the same tm. tm_mon,
        // tm_wday and tm_yday start at 0 where the routines start at 1, so a Sunday is 0 there and
        // 1 here. The first mismatch ends the test, which avoids a flood of failures.
        if (c.year != yearOfTm(t) || c.month != t.tm_mon + 1 || c.day != t.tm_mday ||
            dayNumber(yearOfTm(t), t.tm_mon + 1, t.tm_mday) != n ||
            client->encode(c.year, c.month, c.day).date != n || Year(&q) != yearOfTm(t) ||
            Month(&q) != t.tm_mon + 1 || DayOfMonth(&q) != t.tm_mday || DayOfWeek(&q) != t.tm_wday + 1 ||
            DayOfYear(&q) != t.tm_yday + 1) {
            FAIL() << "day " << n << ": client " << yearOfTm(t) << "-" << t.tm_mon + 1 << "-" << t.tm_mday
                   << ", calendar " << c.year << "-" << c.month << "-" << c.day;
        }
    }
}

// Expected week and year carried forward from 1 January 1000, a Wednesday in
// week 1 of 1000: each Sunday opens week 1 of the next year when that Sunday
// or one of the three days after it already lies in the next year.
TEST_F(CalendarAgainstClient, WeekRoutinesAgreeWithAWeekReckoningCarriedForward)
{
    const int32_t first = client->encode(1000, 1, 1).date;
    const int32_t last = client->encode(3000, 1, 1).date;
    int32_t week = 1;
    int32_t year = 1000;
    int weekday = 4;
    int yearsWithWeek53 = 0;
    for (int32_t n = first; n <= last; ++n) {
        const ISC_QUAD q{n, 0};
        if (WeekOfYear(&q) != week || YearOfYear(&q) != year)
            FAIL() << "day " << n << " (" << yearOfTm(client->decode(q)) << "): expected week " << week << " of "
                   << year << ", got " << WeekOfYear(&q) << " of " << YearOfYear(&q);
        // From here on the weekday is that of day n + 1, with Saturday's 7 wrapping to Sunday's 1.
        weekday = weekday % 7 + 1;
        if (weekday != 1)
            continue;
        bool nextYear = false;
        // Offsets 1 to 4 are the coming Sunday to Wednesday. 1 January 1998 was a Thursday, so for
        // Sunday 28 December 1997 all four days lie in 1997 and that week becomes week 53 of 1997.
        for (int32_t ahead = 1; ahead <= 4; ++ahead)
            nextYear = nextYear || yearOfTm(client->decode({n + ahead, 0})) == year + 1;
        if (nextYear) {
            // Has to come before the reset: week still holds the number of the old year's last
            // week.
            yearsWithWeek53 += week == 53 && year < 3000 ? 1 : 0;
            week = 1;
            ++year;
        } else {
            ++week;
        }
    }
    // The 730485 days hold 104355 whole weeks, which is 2000 times 52 plus 355.
    EXPECT_EQ(yearsWithWeek53, 355);
}

TEST(Calendar, LeapYears)
{
    // Covers centuries with and without a leap day, and years below 1: year 0 exists and is a leap
    // year, and -4 checks that a negative year is divided correctly.
    const struct {
        int64_t year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2004, true}, {2001, false}, {1600, true},
                 {1700, false}, {4, true},    {0, true},    {-4, true},    {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(isLeapYear(c.year), c.leap);
        EXPECT_EQ(daysInMonth(c.year, 2), c.leap ? 29 : 28);
    }
}

TEST(Calendar, YearsOneTo9999RoundTripWithoutGaps)
{
    const int64_t first = dayNumber(1, 1, 1);
    const int64_t last = dayNumber(9999, 12, 31);
    // Exactly 9999 times 365 plus 2424 leap days (2499 - 99 + 24).
    EXPECT_EQ(last - first + 1, 3652059); // 9999 years of 365.2425 days
    // Starting one day early, on 31 December of year 0, puts the step into year 1 under the same
    // check as the others.
    CivilDate previous = civilDate(first - 1);
    EXPECT_EQ(previous.year, 0);
    for (int64_t n = first; n <= last; ++n) {
        const CivilDate c = civilDate(n);
        // Each date must be the direct successor of the one before: the next day of the same
        // month, or day 1 of the next month after a full one. A skipped or repeated date fails
        // even if dayNumber and civilDate agree with each other.
        const bool nextInMonth = c.year == previous.year && c.month == previous.month && c.day == previous.day + 1;
        const bool nextMonth = c.day == 1 && previous.day == daysInMonth(previous.year, previous.month) &&
                               ((c.year == previous.year && c.month == previous.month + 1) ||
                                (c.year == previous.year + 1 && c.month == 1 && previous.month == 12));
        if (!(nextInMonth || nextMonth) || dayNumber(c.year, c.month, c.day) != n)
            FAIL() << "day " << n << " gives " << c.year << "-" << c.month << "-" << c.day;
        previous = c;
    }
}

// Day 0 is Wednesday 17 November 1858, so day n falls on weekday (n + 3) mod 7 + 1: 40587 gives 5,
// a Thursday. The days before it need a remainder that is never negative: -1 gives 3, a Tuesday.
TEST(Calendar, KnownDays)
{
    const struct {
        int64_t year;
        int32_t month, day;
        int64_t number;
        int32_t weekday;
    } cases[] = {
        {1858, 11, 17, 0, 4},      {1970, 1, 1, 40587, 5},    {1998, 1, 1, 50814, 5},
        {1858, 11, 16, -1, 3},     {1, 1, 1, -678575, 2},     {9999, 12, 31, 2973483, 6},
        {-1, 12, 31, -678942, 6},  {2000, 2, 29, 51603, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        EXPECT_EQ(dayNumber(c.year, c.month, c.day), c.number);
        const CivilDate back = civilDate(c.number);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
        EXPECT_EQ(dayOfWeek(c.number), c.weekday);
    }
}

} // namespace

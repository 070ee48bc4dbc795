#include "bench/BareCalls.h"

#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "catalogue/Fixtures.h"
#include "support/StdFuncs.h"

#include <ctime>

namespace bench {
namespace {

using bindings::lib;

// Keeps a result alive for the optimiser without touching memory.
template <class T>
inline void keep(const T& value)
{
    // The empty asm emits no instruction but counts as a use of the value, so the compiler cannot
    // drop the call that produced it. The memory clobber also stops it from carrying cached memory
    // contents across this point.
    asm volatile("" : : "r,m"(value) : "memory");
}

// `calls` is the run's jump point (bindings::runGuarded) on the guarded
// path, as the suite and the sweep make their calls; null on the raw one.
struct Raw {
    template <class Routine, class... Args>
    static auto call(bindings::GuardedCalls*, const Routine& routine, Args... args) { return routine.address()(args...); }
};

struct Guarded {
    template <class Routine, class... Args>
    static auto call(bindings::GuardedCalls* calls, const Routine& routine, Args... args) { return routine(*calls, args...); }
};

const ISC_QUAD* d98() { return &catalogue::fixtures().Date98; }
const ISC_QUAD* d97() { return &catalogue::fixtures().Date97; }

// The check's constant arguments, shared by the rows below.
constexpr int32_t Zero = 0, One = 1, Two = 2, Three = 3, Four = 4, Five = 5, Six = 6, Ten = 10, Thirteen = 13,
                  Twenty = 20, MinusTen = -10;
// The routines take numbers by address, so these need names; a literal could not be passed with &.
constexpr double Amount = 20000.0, Sample = 35.689, Rounded = 45.689, Unit = 1.0, Negative = -31.0;
// A raw literal: each backslash reaches the routine exactly as typed here.
constexpr const char* NameFormat = R"(\\ \P\\ \F\\. \M\\\L\, \\S)";
constexpr const char* Expression = R"(d1 = {12/1/97} and s1 = "hello world" and n1 = 15)";
constexpr const char* Variables = "d1 {12/1/97} s1 'hello world' n1 15";
constexpr const char* WrapSample =
    "This is the way the world ends. The lights went out one by one. "
    "Nobody in the town had noticed. Only the old dog barked twice.";
constexpr const char* HelloWorld = "Hello world";
constexpr const char* Padded = "   Hello world   ";

// The client library's decoding of a date result, as entries 0 and 1 do.
void decoded(const ISC_QUAD* date)
{
    std::tm record{};
    ibase::isc_decode_date(date, &record);
    keep(record.tm_mday);
}

// Threshold ages: minimum 0 unused, maximum 6 used.
template <class C, class Routine>
void threshold(bindings::GuardedCalls* g, const Routine& routine) { keep(C::call(g, routine, d97(), d98(), &Zero, &Zero, &Six, &One)); }

template <class C>
const std::array<BareEntry, 67> table = {
    /* 0 */ [](bindings::GuardedCalls* g) { decoded(C::call(g, lib().AddMonth, d98(), &One)); },
    /* 1 */ [](bindings::GuardedCalls* g) { decoded(C::call(g, lib().AddYear, d98(), &One)); },
    /* 2 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().AgeInDays, d97(), d98())); },
    /* 3 */ [](bindings::GuardedCalls* g) { threshold<C>(g, lib().AgeInDaysThreshold); },
    /* 4 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().AgeInMonths, d97(), d98())); },
    /* 5 */ [](bindings::GuardedCalls* g) { threshold<C>(g, lib().AgeInMonthsThreshold); },
    /* 6 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().AgeInWeeks, d97(), d98())); },
    /* 7 */ [](bindings::GuardedCalls* g) { threshold<C>(g, lib().AgeInWeeksThreshold); },
    /* 8 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().CDOWLong, d98())); },
    /* 9 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().CDOWShort, d98())); },
    /* 10 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().CMonthLong, d98())); },
    /* 11 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().CMonthShort, d98())); },
    /* 12 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().DayOfMonth, d98())); },
    /* 13 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().DayOfWeek, d98())); },
    /* 14 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().DayOfYear, d98())); },
    /* 15 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().MaxDate, d98(), d97())); },
    /* 16 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().MinDate, d98(), d97())); },
    /* 17 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Month, d98())); },
    /* 18 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Quarter, d98())); },
    /* 19 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().StripDate, d98())); },
    /* 20 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().StripTime, d98())); },
    /* 21 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().WeekOfYear, d98())); },
    /* 22 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().WOY, d98())); },
    /* 23 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Year, d98())); },
    /* 24 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().YearOfYear, d98())); },
    /* 25 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Character, &Thirteen)); },
    /* 26 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().CRLF)); },
    /* 27 */ nullptr,
    /* 28 */ nullptr,
    /* 29 */ nullptr,
    /* 30 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().FindWord, HelloWorld, &Zero)); },
    /* 31 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().FindWordIndex, HelloWorld, &Five)); },
    /* 32 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Left, HelloWorld, &Three)); },
    /* 33 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().lrTrim, Padded)); },
    /* 34 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().lTrim, Padded)); },
    /* 35 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Mid, HelloWorld, &Three, &Four)); },
    /* 36 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().PadLeft, "Hello", " ", &Ten)); },
    /* 37 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().PadRight, "Hello", " ", &Ten)); },
    /* 38 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().ProperCase, "hello world")); },
    /* 39 */ nullptr,
    /* 40 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Right, "Hello World", &Five)); },
    /* 41 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().rTrim, Padded)); },
    /* 42 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().StringLength, "Hello")); },
    /* 43 */ nullptr,
    /* 44 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().StripString, "Hello 234 World", "34 ")); },
    /* 45 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().SubStr, "World", "hello World")); },
    /* 46 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().GenerateFormattedName, NameFormat, "Mr.", "John", "", "Smith", "Esq.")); },
    /* 47 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().ValidateNameFormat, NameFormat)); },
    /* 48 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().ValidateRegularExpression, "")); },
    /* 49 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().ValidateStringInRE, "", "")); },
    /* 50 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Debug, "Hello world")); },
    /* 51 */ nullptr,
    /* 52 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().IBTempPath)); },
    /* 53 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().ValidateCycleExpression, "and 3 or >=5 $2000", &Zero)); },
    /* 54 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().EvaluateCycleExpression, "and 12 $20000", &Zero, d97(), d98(), &Amount)); },
    /* 55 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().EvaluateExpression, Expression, Variables)); },
    /* 56 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().DollarVal, &Sample)); },
    /* 57 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().FixedPoint, &Sample, &Three)); },
    /* 58 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Modulo, &Three, &Two)); },
    /* 59 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().IsDivisibleBy, &Four, &Two)); },
    /* 60 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().RoundFloat, &Rounded, &Unit)); },
    /* 61 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().Truncate, &Rounded)); },
    /* 62 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().IBPassword, "hello")); },
    /* 63 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().DoubleAbs, &Negative)); },
    /* 64 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().IntegerAbs, &MinusTen)); keep(C::call(g, lib().IntegerAbs, &Ten)); },
    /* 65 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().LineWrap, WrapSample, &Zero, &Twenty)); },
    /* 66 */ [](bindings::GuardedCalls* g) { keep(C::call(g, lib().GenerateSndxIndex, "Smith")); keep(C::call(g, lib().GenerateSndxIndex, "Bremner")); },
};

// The Gregorian rule, applied to every year, however early: 1900 is not a leap year, 2000 is.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month counts from 1 and is not checked, so it must lie in 1 to 12. For February, 2000 gives
// 29 and 1900 gives 28.
int daysIn(int month, int year)
{
    constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : Days[month - 1];
}

template <class C>
void weekCalls(bindings::GuardedCalls* g, const std::tm& record)
{
    ISC_QUAD date;
    ibase::isc_encode_date(&record, &date);
    keep(C::call(g, lib().WeekOfYear, &date));
    keep(C::call(g, lib().YearOfYear, &date));
}

// The calendar stepped by hand: next to nothing but the three calls.
template <class C>
int32_t steppedWeeks(bindings::GuardedCalls* g)
{
    int32_t days = 0;
    std::tm record{};
    for (int y = 1000, m = 1, d = 1; y < 3000 || (y == 3000 && m == 1 && d == 1); ++days) {
        record.tm_mday = d;
        record.tm_mon = m - 1;
        record.tm_year = y - 1900;
        weekCalls<C>(g, record);
        if (++d > daysIn(m, y)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    return days;
}

// Each day split from a host date-time value, as DateTimeToIscDate does.
template <class C>
int32_t splitWeeks(bindings::GuardedCalls* g)
{
    int32_t days = 0;
    std::tm record{};
    const double last = stdfuncs::dateValue(3000, 1, 1);
    for (double day = stdfuncs::dateValue(1000, 1, 1); day <= last; day += 1, ++days) {
        const stdfuncs::CivilDate civil = stdfuncs::splitDate(day);
        record.tm_mday = civil.day;
        record.tm_mon = civil.month - 1;
        record.tm_year = civil.year - 1900;
        weekCalls<C>(g, record);
    }
    return days;
}

// On the guarded path the whole loop runs under one jump point.
template <class Loop>
auto onPath(CallPath path, Loop loop)
{
    if (path == CallPath::Raw)
        return loop.template operator()<Raw>(nullptr);
    decltype(loop.template operator()<Raw>(nullptr)) result{};
    bindings::runGuarded([&](bindings::GuardedCalls& calls) { result = loop.template operator()<Guarded>(&calls); });
    return result;
}

} // namespace

// The reference is to a table with static storage, so callers may hold on to it. Null rows are
// left in, which keeps positions equal to catalogue indices.
const std::array<BareEntry, 67>& bareSuite(CallPath path)
{
    return path == CallPath::Raw ? table<Raw> : table<Guarded>;
}

void runBareSuite(CallPath path)
{
    onPath(path, []<class C>(bindings::GuardedCalls* g) {
        for (BareEntry entry : table<C>)
            if (entry != nullptr)
                entry(g);
        return 0;
    });
}

int32_t bareWeekLoop(CallPath path, DaySource source)
{
    return onPath(path, [source]<class C>(bindings::GuardedCalls* g) {
        return source == DaySource::Stepped ? steppedWeeks<C>(g) : splitWeeks<C>(g);
    });
}

} // namespace bench

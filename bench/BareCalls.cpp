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
    asm volatile("" : : "r,m"(value) : "memory");
}

struct Raw {
    template <class Routine, class... Args>
    static auto call(const Routine& routine, Args... args) { return routine.address()(args...); }
};

struct Guarded {
    template <class Routine, class... Args>
    static auto call(const Routine& routine, Args... args) { return routine(args...); }
};

const ISC_QUAD* d98() { return &catalogue::fixtures().Date98; }
const ISC_QUAD* d97() { return &catalogue::fixtures().Date97; }

// The check's constant arguments, shared by the rows below.
constexpr int32_t Zero = 0, One = 1, Two = 2, Three = 3, Four = 4, Five = 5, Six = 6, Ten = 10, Thirteen = 13,
                  Twenty = 20, MinusTen = -10;
constexpr double Amount = 20000.0, Sample = 35.689, Rounded = 45.689, Unit = 1.0, Negative = -31.0;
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
void threshold(const Routine& routine) { keep(C::call(routine, d97(), d98(), &Zero, &Zero, &Six, &One)); }

template <class C>
const std::array<BareEntry, 67> table = {
    /* 0 */ [] { decoded(C::call(lib().AddMonth, d98(), &One)); },
    /* 1 */ [] { decoded(C::call(lib().AddYear, d98(), &One)); },
    /* 2 */ [] { keep(C::call(lib().AgeInDays, d97(), d98())); },
    /* 3 */ [] { threshold<C>(lib().AgeInDaysThreshold); },
    /* 4 */ [] { keep(C::call(lib().AgeInMonths, d97(), d98())); },
    /* 5 */ [] { threshold<C>(lib().AgeInMonthsThreshold); },
    /* 6 */ [] { keep(C::call(lib().AgeInWeeks, d97(), d98())); },
    /* 7 */ [] { threshold<C>(lib().AgeInWeeksThreshold); },
    /* 8 */ [] { keep(C::call(lib().CDOWLong, d98())); },
    /* 9 */ [] { keep(C::call(lib().CDOWShort, d98())); },
    /* 10 */ [] { keep(C::call(lib().CMonthLong, d98())); },
    /* 11 */ [] { keep(C::call(lib().CMonthShort, d98())); },
    /* 12 */ [] { keep(C::call(lib().DayOfMonth, d98())); },
    /* 13 */ [] { keep(C::call(lib().DayOfWeek, d98())); },
    /* 14 */ [] { keep(C::call(lib().DayOfYear, d98())); },
    /* 15 */ [] { keep(C::call(lib().MaxDate, d98(), d97())); },
    /* 16 */ [] { keep(C::call(lib().MinDate, d98(), d97())); },
    /* 17 */ [] { keep(C::call(lib().Month, d98())); },
    /* 18 */ [] { keep(C::call(lib().Quarter, d98())); },
    /* 19 */ [] { keep(C::call(lib().StripDate, d98())); },
    /* 20 */ [] { keep(C::call(lib().StripTime, d98())); },
    /* 21 */ [] { keep(C::call(lib().WeekOfYear, d98())); },
    /* 22 */ [] { keep(C::call(lib().WOY, d98())); },
    /* 23 */ [] { keep(C::call(lib().Year, d98())); },
    /* 24 */ [] { keep(C::call(lib().YearOfYear, d98())); },
    /* 25 */ [] { keep(C::call(lib().Character, &Thirteen)); },
    /* 26 */ [] { keep(C::call(lib().CRLF)); },
    /* 27 */ nullptr,
    /* 28 */ nullptr,
    /* 29 */ nullptr,
    /* 30 */ [] { keep(C::call(lib().FindWord, HelloWorld, &Zero)); },
    /* 31 */ [] { keep(C::call(lib().FindWordIndex, HelloWorld, &Five)); },
    /* 32 */ [] { keep(C::call(lib().Left, HelloWorld, &Three)); },
    /* 33 */ [] { keep(C::call(lib().lrTrim, Padded)); },
    /* 34 */ [] { keep(C::call(lib().lTrim, Padded)); },
    /* 35 */ [] { keep(C::call(lib().Mid, HelloWorld, &Three, &Four)); },
    /* 36 */ [] { keep(C::call(lib().PadLeft, "Hello", " ", &Ten)); },
    /* 37 */ [] { keep(C::call(lib().PadRight, "Hello", " ", &Ten)); },
    /* 38 */ [] { keep(C::call(lib().ProperCase, "hello world")); },
    /* 39 */ nullptr,
    /* 40 */ [] { keep(C::call(lib().Right, "Hello World", &Five)); },
    /* 41 */ [] { keep(C::call(lib().rTrim, Padded)); },
    /* 42 */ [] { keep(C::call(lib().StringLength, "Hello")); },
    /* 43 */ nullptr,
    /* 44 */ [] { keep(C::call(lib().StripString, "Hello 234 World", "34 ")); },
    /* 45 */ [] { keep(C::call(lib().SubStr, "World", "hello World")); },
    /* 46 */ [] { keep(C::call(lib().GenerateFormattedName, NameFormat, "Mr.", "John", "", "Smith", "Esq.")); },
    /* 47 */ [] { keep(C::call(lib().ValidateNameFormat, NameFormat)); },
    /* 48 */ [] { keep(C::call(lib().ValidateRegularExpression, "")); },
    /* 49 */ [] { keep(C::call(lib().ValidateStringInRE, "", "")); },
    /* 50 */ [] { keep(C::call(lib().Debug, "Hello world")); },
    /* 51 */ nullptr,
    /* 52 */ [] { keep(C::call(lib().IBTempPath)); },
    /* 53 */ [] { keep(C::call(lib().ValidateCycleExpression, "and 3 or >=5 $2000", &Zero)); },
    /* 54 */ [] { keep(C::call(lib().EvaluateCycleExpression, "and 12 $20000", &Zero, d97(), d98(), &Amount)); },
    /* 55 */ [] { keep(C::call(lib().EvaluateExpression, Expression, Variables)); },
    /* 56 */ [] { keep(C::call(lib().DollarVal, &Sample)); },
    /* 57 */ [] { keep(C::call(lib().FixedPoint, &Sample, &Three)); },
    /* 58 */ [] { keep(C::call(lib().Modulo, &Three, &Two)); },
    /* 59 */ [] { keep(C::call(lib().IsDivisibleBy, &Four, &Two)); },
    /* 60 */ [] { keep(C::call(lib().RoundFloat, &Rounded, &Unit)); },
    /* 61 */ [] { keep(C::call(lib().Truncate, &Rounded)); },
    /* 62 */ [] { keep(C::call(lib().IBPassword, "hello")); },
    /* 63 */ [] { keep(C::call(lib().DoubleAbs, &Negative)); },
    /* 64 */ [] { keep(C::call(lib().IntegerAbs, &MinusTen)); keep(C::call(lib().IntegerAbs, &Ten)); },
    /* 65 */ [] { keep(C::call(lib().LineWrap, WrapSample, &Zero, &Twenty)); },
    /* 66 */ [] { keep(C::call(lib().GenerateSndxIndex, "Smith")); keep(C::call(lib().GenerateSndxIndex, "Bremner")); },
};

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int month, int year)
{
    constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : Days[month - 1];
}

template <class C>
void weekCalls(const std::tm& record)
{
    ISC_QUAD date;
    ibase::isc_encode_date(&record, &date);
    keep(C::call(lib().WeekOfYear, &date));
    keep(C::call(lib().YearOfYear, &date));
}

// The calendar stepped by hand: next to nothing but the three calls.
template <class C>
int32_t steppedWeeks()
{
    int32_t days = 0;
    std::tm record{};
    for (int y = 1000, m = 1, d = 1; y < 3000 || (y == 3000 && m == 1 && d == 1); ++days) {
        record.tm_mday = d;
        record.tm_mon = m - 1;
        record.tm_year = y - 1900;
        weekCalls<C>(record);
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
int32_t splitWeeks()
{
    int32_t days = 0;
    std::tm record{};
    const double last = stdfuncs::dateValue(3000, 1, 1);
    for (double day = stdfuncs::dateValue(1000, 1, 1); day <= last; day += 1, ++days) {
        const stdfuncs::CivilDate civil = stdfuncs::splitDate(day);
        record.tm_mday = civil.day;
        record.tm_mon = civil.month - 1;
        record.tm_year = civil.year - 1900;
        weekCalls<C>(record);
    }
    return days;
}

} // namespace

const std::array<BareEntry, 67>& bareSuite(CallPath path)
{
    return path == CallPath::Raw ? table<Raw> : table<Guarded>;
}

void runBareSuite(CallPath path)
{
    for (BareEntry entry : bareSuite(path))
        if (entry != nullptr)
            entry();
}

int32_t bareWeekLoop(CallPath path, DaySource source)
{
    if (source == DaySource::Stepped)
        return path == CallPath::Raw ? steppedWeeks<Raw>() : steppedWeeks<Guarded>();
    return path == CallPath::Raw ? splitWeeks<Raw>() : splitWeeks<Guarded>();
}

} // namespace bench

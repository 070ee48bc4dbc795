#include "thorough/Oracles.h"

#include "thorough/CivilDates.h"
#include "thorough/ValueText.h"

#include <cstdio>
#include <algorithm>
#include <functional>
#include <map>

namespace thorough {
namespace {

using bindings::Type;
using bindings::Value;

// Indexed by Civil::weekDay, where Sunday is 0; the short names are the first three letters of
// these.
constexpr const char* DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

const std::string ClientLibrary = "the client library gives ";
const std::string Calendar = "the client library's calendar gives ";

// std::get throws when the value has another type, and so does at() when there is no such
// argument, so untruth checks the signature before it runs a truth.
ISC_QUAD dateArg(const Input& input, std::size_t i) { return std::get<ISC_QUAD>(input.at(i)); }
int32_t intArg(const Input& input, std::size_t i) { return std::get<int32_t>(input.at(i)); }

// Both end days count as inside, and the time of day plays no role.
bool inCalendar(ISC_QUAD date)
{
    return date.date >= dateOf(1, 1, 1).date && date.date <= dateOf(9999, 12, 31).date;
}

// The expected value, or none where there is no truth for this input.
using Truth = std::function<std::optional<Value>(const Input&, const BoundRoutines&)>;

// Makes a truth from a function of the calendar fields. The function is captured by value because
// the returned truth outlives this call.
Truth ofCivil(std::function<Value(const Civil&)> part)
{
    return [part](const Input& input, const BoundRoutines&) -> std::optional<Value> {
        const ISC_QUAD date = dateArg(input, 0);
        if (!inCalendar(date))
            return std::nullopt;
        return part(civilOf(date));
    };
}

// Positive when the second date is the later one. One side is widened before the subtraction, as
// the difference of two 32-bit day numbers may not fit in 32 bits.
int64_t ageInDays(const Input& input) { return int64_t{dateArg(input, 1).date} - dateArg(input, 0).date; }

// min first, then max, each when its switch is not 0.
Value thresholded(int64_t age, const Input& input)
{
    if (intArg(input, 3) != 0 && age < intArg(input, 2))
        age = intArg(input, 2);
    // Coming second, the maximum wins when the limits cross: age 5 with minimum 10 and maximum 8
    // becomes 10, then 8.
    if (intArg(input, 5) != 0 && age > intArg(input, 4))
        age = intArg(input, 4);
    return static_cast<int32_t>(age);
}

// Counts months from year 0, adds, and splits the sum again; the day is cut to the length of the
// new month and the time is kept. For 1/31/1998 plus 1 the index is 1998 * 12 + 0 + 1 = 23977,
// which gives year 1998, remainder 1, so February, and day 28.
std::optional<Value> monthsAdded(ISC_QUAD date, int64_t months)
{
    if (!inCalendar(date))
        return std::nullopt;
    const Civil civil = civilOf(date);
    const int64_t index = int64_t{civil.year} * 12 + (civil.month - 1) + months;
    // Integer division rounds toward zero, so a negative index needs its own form to round down:
    // -1 gives year -1 and -13 gives -2. Such years then fall to the range check below.
    const int64_t year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    if (year < 1 || year > 9999)
        return std::nullopt;
    const int month = static_cast<int>(index - year * 12) + 1;
    const int y = static_cast<int>(year);
    return dateOf(y, month, std::min(civil.day, daysInMonth(y, month)), date.time);
}

// The time decides only between equal days. Two identical dates are not later than each other, so
// MaxDate and MinDate both fall back to the first argument.
bool later(ISC_QUAD a, ISC_QUAD b) { return a.date != b.date ? a.date > b.date : a.time > b.time; }

// The week that holds the date runs Sunday to Saturday and belongs to the
// year of its Wednesday; week 1 is the one that holds 4 January.
std::optional<Civil> weekWednesday(ISC_QUAD date)
{
    if (!inCalendar(date))
        return std::nullopt;
    const Civil civil = civilOf(date);
    // Taking off weekDay leads back to the Sunday, and 3 more to the Wednesday. Friday 1 January
    // 1999 has weekDay 5, so its Wednesday is 30 December 1998 and its week belongs to 1998.
    const ISC_QUAD wednesday{date.date - civil.weekDay + 3, 0};
    // The Wednesday lies up to three days to either side of the date, so it gets a range check of
    // its own.
    if (!inCalendar(wednesday))
        return std::nullopt;
    return civilOf(wednesday);
}

// Asks the library under test itself. There is no answer when the run lacks that routine or the
// result is not an integer, and a Failure from the call passes through to the caller.
std::optional<int32_t> integerOf(const BoundRoutines& routines, const char* name, ISC_QUAD date)
{
    const BoundRoutine* routine = routines.find(name);
    if (routine == nullptr)
        return std::nullopt;
    const Value value = routine->library->call({date});
    if (const auto* integer = std::get_if<int32_t>(&value))
        return *integer;
    return std::nullopt;
}

} // namespace

struct Oracle {
    Truth truth;
    std::string source; // who says so, before the value
};

namespace {

const std::map<std::string, Oracle, std::less<>>& oracles()
{
    // Built once, on first use. Civil counts yearDay and weekDay from 0 but month from 1, hence
    // the differing offsets: August gives quarter (8 - 1) / 3 + 1 = 3, and Sunday gives DayOfWeek
    // 1.
    static const std::map<std::string, Oracle, std::less<>> table = {
        {"DayOfMonth", {ofCivil([](const Civil& c) { return Value{int32_t{c.day}}; }), ClientLibrary}},
        {"Month", {ofCivil([](const Civil& c) { return Value{int32_t{c.month}}; }), ClientLibrary}},
        {"Year", {ofCivil([](const Civil& c) { return Value{int32_t{c.year}}; }), ClientLibrary}},
        {"Quarter", {ofCivil([](const Civil& c) { return Value{int32_t{(c.month - 1) / 3 + 1}}; }), ClientLibrary}},
        {"DayOfYear", {ofCivil([](const Civil& c) { return Value{int32_t{c.yearDay + 1}}; }), ClientLibrary}},
        {"DayOfWeek", {ofCivil([](const Civil& c) { return Value{int32_t{c.weekDay + 1}}; }), ClientLibrary}},
        {"CDOWLong", {ofCivil([](const Civil& c) { return Value{std::string(DayNames[c.weekDay])}; }), ClientLibrary}},
        {"CDOWShort", {ofCivil([](const Civil& c) { return Value{std::string(DayNames[c.weekDay], 3)}; }), ClientLibrary}},
        {"CMonthLong", {ofCivil([](const Civil& c) { return Value{std::string(MonthNames[c.month - 1])}; }), ClientLibrary}},
        {"CMonthShort", {ofCivil([](const Civil& c) { return Value{std::string(MonthNames[c.month - 1], 3)}; }), ClientLibrary}},
        {"AgeInDays", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             return static_cast<int32_t>(ageInDays(in)); }, "the day difference is "}},
        {"AgeInWeeks", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             // Whole weeks, rounded toward zero: 13 days give 1 and -13 days give -1, not -2.
             return static_cast<int32_t>(ageInDays(in) / 7); }, "the day difference gives "}},
        {"AgeInDaysThreshold", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             return thresholded(ageInDays(in), in); }, "the day difference gives "}},
        {"AgeInWeeksThreshold", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             // The division comes first, so the limits are compared with weeks and not with days.
             return thresholded(ageInDays(in) / 7, in); }, "the day difference gives "}},
        {"MaxDate", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             return later(dateArg(in, 1), dateArg(in, 0)) ? dateArg(in, 1) : dateArg(in, 0); }, "the later one is "}},
        {"MinDate", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             return later(dateArg(in, 0), dateArg(in, 1)) ? dateArg(in, 1) : dateArg(in, 0); }, "the earlier one is "}},
        {"StripDate", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             return ISC_QUAD{0, dateArg(in, 0).time}; }, "the time alone is "}},
        {"StripTime", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             return ISC_QUAD{dateArg(in, 0).date, 0}; }, "the day alone is "}},
        {"AddMonth", {[](const Input& in, const BoundRoutines&) {
             return monthsAdded(dateArg(in, 0), intArg(in, 1)); }, Calendar}},
        {"AddYear", {[](const Input& in, const BoundRoutines&) {
             // Widened before the multiplication, since a count above 178,956,970 times 12 would
             // overflow 32 bits.
             return monthsAdded(dateArg(in, 0), int64_t{intArg(in, 1)} * 12); }, Calendar}},
        {"WeekOfYear", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             const auto wednesday = weekWednesday(dateArg(in, 0));
             if (!wednesday) return std::nullopt;
             // yearDay starts at 0, so a Wednesday on 7 January gives 6 / 7 + 1 = 1 and one on 8
             // January gives 2.
             return int32_t{wednesday->yearDay / 7 + 1}; }, Calendar}},
        {"YearOfYear", {[](const Input& in, const BoundRoutines&) -> std::optional<Value> {
             const auto wednesday = weekWednesday(dateArg(in, 0));
             if (!wednesday) return std::nullopt;
             return int32_t{wednesday->year}; }, Calendar}},
        {"WOY", {[](const Input& in, const BoundRoutines& routines) -> std::optional<Value> {
             // Both numbers come from the library under test, so this entry checks that its
             // routines agree with each other; the calendar check of the two is in their own
             // entries.
             const auto year = integerOf(routines, "YearOfYear", dateArg(in, 0));
             const auto week = integerOf(routines, "WeekOfYear", dateArg(in, 0));
             if (!year || !week) return std::nullopt;
             char text[32];
             // Year 1999 and week 3 give "199903"; the zero padding keeps the week at two digits.
             std::snprintf(text, sizeof text, "%04d%02d", *year, *week);
             return std::string(text); }, "its YearOfYear and WeekOfYear give "}},
    };
    return table;
}

} // namespace

bool isTarnwellRoutine(const bindings::Signature& signature)
{
    return bindings::tableRow(signature) != nullptr;
}

RoutineTruth::RoutineTruth(const BoundRoutine& routine) : routine_(&routine)
{
    const auto found = oracles().find(routine.signature->name);
    if (found != oracles().end() && isTarnwellRoutine(*routine.signature))
        oracle_ = &found->second;
}

std::optional<std::string> RoutineTruth::untruth(const Input& input, const Value& result, const BoundRoutines& routines) const
{
    if (oracle_ == nullptr)
        return std::nullopt;
    // A null argument has no calendar truth; the reference still judges it.
    if (std::any_of(input.begin(), input.end(), [](const Value& v) { return std::holds_alternative<std::monostate>(v); }))
        return std::nullopt;
    const std::optional<Value> truth = oracle_->truth(input, routines);
    if (!truth || sameValue(*truth, result))
        return std::nullopt;
    return oracle_->source + valueText(*truth, routine_->signature->result.type);
}

bool hasTruth(const BoundRoutine& routine) { return RoutineTruth(routine).known(); }

std::optional<std::string> untruth(const BoundRoutine& routine, const Input& input, const Value& result,
                                   const BoundRoutines& routines)
{
    return RoutineTruth(routine).untruth(input, result, routines);
}

} // namespace thorough

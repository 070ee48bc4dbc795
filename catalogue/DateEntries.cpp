// Entries 0-24: the date routines, all on 1 January 1998 (and 1997 where two
// dates are needed), a Thursday in week 53 of 1997.
#include "catalogue/Rows.h"

namespace catalogue::rows {
namespace {

using R = bindings::RoutineId;
using namespace expect;
constexpr Fixture D97 = Fixture::Date97;
constexpr Fixture D98 = Fixture::Date98;

constexpr std::array<Entry, 25> Rows = {
    /* 0 */ one(R::AddMonth, {D98, 1}, Day{1, 1, 98}),
    /* 1 */ one(R::AddYear, {D98, 1}, Day{1, 0, 99}),
    // The earlier date first.
    /* 2 */ one(R::AgeInDays, {D97, D98}, Integer{365}),
    /* 3 */ one(R::AgeInDaysThreshold, {D97, D98, 0, 0, 6, 1}, Integer{6}),
    /* 4 */ one(R::AgeInMonths, {D97, D98}, Integer{12}),
    /* 5 */ one(R::AgeInMonthsThreshold, {D97, D98, 0, 0, 6, 1}, Integer{6}),
    /* 6 */ one(R::AgeInWeeks, {D97, D98}, Integer{52}),
    /* 7 */ one(R::AgeInWeeksThreshold, {D97, D98, 0, 0, 6, 1}, Integer{6}),
    /* 8 */ one(R::CDOWLong, {D98}, Text{"Thursday"}),
    /* 9 */ one(R::CDOWShort, {D98}, Text{"Thu"}),
    /* 10 */ one(R::CMonthLong, {D98}, Text{"January"}),
    /* 11 */ one(R::CMonthShort, {D98}, Text{"Jan"}),
    /* 12 */ one(R::DayOfMonth, {D98}, Integer{1}),
    /* 13 */ one(R::DayOfWeek, {D98}, Integer{5}),
    /* 14 */ one(R::DayOfYear, {D98}, Integer{1}),
    // The later date goes first.
    /* 15 */ one(R::MaxDate, {D98, D97}, Equals{D98}),
    /* 16 */ one(R::MinDate, {D98, D97}, Equals{D97}),
    /* 17 */ one(R::Month, {D98}, Integer{1}),
    /* 18 */ one(R::Quarter, {D98}, Integer{1}),
    /* 19 */ one(R::StripDate, {D98}, Unread{}),
    /* 20 */ one(R::StripTime, {D98}, Equals{D98}),
    /* 21 */ one(R::WeekOfYear, {D98}, Integer{53}),
    /* 22 */ one(R::WOY, {D98}, Text{"199753"}),
    /* 23 */ one(R::Year, {D98}, Integer{1998}),
    /* 24 */ one(R::YearOfYear, {D98}, Integer{1997}),
};
static_assert(allFit(Rows));

} // namespace

constinit const std::array<Entry, 25> DateEntries = Rows;

} // namespace catalogue::rows

// Entries 46-66: names, patterns, expressions, numbers and utilities.
#include "catalogue/Rows.h"
#include "catalogue/Samples.h"

namespace catalogue::rows {
namespace {

using R = bindings::RoutineId;
using namespace expect;
using namespace samples;

constexpr std::array<Entry, 21> Rows = {
    /* 46 */ one(R::GenerateFormattedName, {NameFormat.data(), "Mr.", "John", "", "Smith", "Esq."},
                 Text{"Mr. John Smith, Esq."}),
    /* 47 */ one(R::ValidateNameFormat, {NameFormat.data()}, Integer{1}),
    /* 48 */ one(R::ValidateRegularExpression, {""}, Integer{1}),
    /* 49 */ one(R::ValidateStringInRE, {"", ""}, Integer{1}),
    /* 50 */ one(R::Debug, {"Hello world"}, Integer{0}),
    /* 51 */ Entry("GetCurrentResultValue"),
    /* 52 */ one(R::IBTempPath, {}, TempPath{}),
    /* 53 */ one(R::ValidateCycleExpression, {"and 3 or >=5 $2000", 0}, Integer{1}),
    /* 54 */ one(R::EvaluateCycleExpression, {"and 12 $20000", 0, Fixture::Date97, Fixture::Date98, 20000.0},
                 Integer{1}),
    /* 55 */ one(R::EvaluateExpression, {Expression.data(), Variables.data()}, Text{"TRUE"}),
    /* 56 */ one(R::DollarVal, {35.689}, Text{"$35.69"}),
    /* 57 */ one(R::FixedPoint, {35.689, 3}, Text{"35.689"}),
    /* 58 */ one(R::Modulo, {3, 2}, Integer{1}),
    /* 59 */ one(R::IsDivisibleBy, {4, 2}, Integer{1}),
    /* 60 */ one(R::RoundFloat, {45.689, 1.0}, Double{46.0}),
    /* 61 */ one(R::Truncate, {45.689}, Integer{45}),
    /* 62 */ one(R::IBPassword, {SamplePassword.data()}, Text{ExpectedPassword}),
    /* 63 */ one(R::DoubleAbs, {-31.0}, Double{31.0}),
    /* 64 */ twice(R::IntegerAbs, {-10}, Integer{10}, {10}, Integer{10}),
    /* 65 */ one(R::LineWrap, {WrapSample.data(), 0, 20}, Text{"This is the way the "}),
    /* 66 */ twice(R::GenerateSndxIndex, {"Smith"}, Text{"S5300"}, {"Bremner"}, Text{"B6560"}),
};
static_assert(allFit(Rows));

} // namespace

constinit const std::array<Entry, 21> OtherEntries = Rows;

} // namespace catalogue::rows

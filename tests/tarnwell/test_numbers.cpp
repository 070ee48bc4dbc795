// Number routines: money and fixed-point texts, remainders, rounding,
// truncation and magnitudes, with NaN, the infinities and the 32-bit limits.
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

// These are named objects rather than literals because the functions under test take their
// arguments by address.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Turns a null result into visible text, since building a std::string from a null pointer is
// undefined and would take down the run instead of failing one check.
std::string textOf(const char* p) { return p ? std::string(p) : std::string("<null>"); }

// Amounts round to cents on their shortest decimal form, halves away from
// zero: 1.005 is stored as 1.00499999... but reads as 1.005, so it gives
// $1.01. NaN and the infinities are written "NaN", "Infinity", "-Infinity";
// an amount that rounds to zero carries no sign.
TEST(DollarVal, CentsThousandsAndSign)
{
    // Rounding can carry through the digits and add a separator, as 999.995 becomes $1,000.00. The
    // literal 9007199254740993.0 is 2^53 + 1, which a double cannot hold; it is already ...992
    // before the call, so that is the text expected.
    const struct {
        double v;
        const char* expected;
    } cases[] = {
        {35.689, "$35.69"},
        {1234.567, "$1,234.57"},
        {-1234.567, "-$1,234.57"},
        {0.0, "$0.00"},
        {-0.0, "$0.00"},
        {-0.004, "$0.00"},
        {0.005, "$0.01"},
        {1.005, "$1.01"},
        {2.675, "$2.68"},
        {0.125, "$0.13"},
        {-0.125, "-$0.13"},
        {999.995, "$1,000.00"},
        {100.0, "$100.00"},
        {999999.999, "$1,000,000.00"},
        {123456789012.345, "$123,456,789,012.35"},
        {1e20, "$100,000,000,000,000,000,000.00"},
        // Above 2^53 too, the shortest digits, not the exact binary value.
        {1e23, "$100,000,000,000,000,000,000,000.00"},
        {-1.5e25, "-$15,000,000,000,000,000,000,000,000.00"},
        {9007199254740993.0, "$9,007,199,254,740,992.00"},
        {1e-300, "$0.00"},
        {NaN, "NaN"},
        {Inf, "Infinity"},
        {-Inf, "-Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(textOf(DollarVal(&c.v)), c.expected);
    }
    // A null amount reads as zero.
    EXPECT_EQ(textOf(DollarVal(nullptr)), "$0.00");
    const double max = std::numeric_limits<double>::max();
    // The largest double is about 1.797e308 and has 309 digits before the point. That is exactly
    // 103 groups of three, so the first group is a full "179"; only the start is compared.
    EXPECT_EQ(textOf(DollarVal(&max)).substr(0, 8), "$179,769");
}

TEST(FixedPoint, DecimalsClampedTo0Through15)
{
    // Decimals outside the range take the nearer bound: -1 and INT32_MIN act as 0, 99 acts as 15.
    // Rounding follows the same decimal rule as DollarVal but writes no separators, and a carry
    // may lengthen the whole part, as 9.9999 at 3 gives 10.000.
    const struct {
        double v;
        int32_t decimals;
        const char* expected;
    } cases[] = {
        {35.689, 3, "35.689"},
        {35.689, 2, "35.69"},
        {35.689, 0, "36"},
        {35.689, 5, "35.68900"},
        {35.689, -1, "36"},
        {35.689, 99, "35.689000000000000"},
        {35.689, INT32_MIN, "36"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {-0.0001, 2, "0.00"},
        {1234567.891, 1, "1234567.9"},
        {0.1, 15, "0.100000000000000"},
        {1e21, 1, "1000000000000000000000.0"},
        {1e23, 0, "100000000000000000000000"},
        {1e23, 2, "100000000000000000000000.00"},
        {9.9999, 3, "10.000"},
        {0.9995, 3, "1.000"},
        {-5e-324, 15, "0.000000000000000"},
        {4.9e-15, 15, "0.000000000000005"},
        {NaN, 2, "NaN"},
        {Inf, 2, "Infinity"},
        {-Inf, 0, "-Infinity"},
    };
    for (const auto& c : cases) {
        // The decimals belong in the trace because several rows expect the same text, such as "36"
        // for 0, -1 and INT32_MIN.
        SCOPED_TRACE(std::string(c.expected) + " with " + std::to_string(c.decimals));
        EXPECT_EQ(textOf(FixedPoint(&c.v, &c.decimals)), c.expected);
    }
    EXPECT_EQ(textOf(FixedPoint(nullptr, nullptr)), "0");
}

TEST(ModuloAndDivisibility, NeverTrapAndKeepTheSignOfA)
{
    // INT_MIN by -1 is the row that traps on common hardware, because the quotient 2147483648 does
    // not fit. A zero divisor gives remainder 0 yet is not divisible, so IsDivisibleBy cannot be
    // replaced by testing Modulo for 0.
    const struct {
        int32_t a, b;
        int32_t modulo, divisible;
    } cases[] = {
        {3, 2, 1, 0},          {4, 2, 0, 1},          {-3, 2, -1, 0},        {3, -2, 1, 0},
        {-3, -2, -1, 0},       {-6, 3, 0, 1},         {5, 0, 0, 0},          {0, 0, 0, 0},
        {0, 5, 0, 1},          {INT_MIN, -1, 0, 1},   {INT_MIN, 1, 0, 1},    {INT_MIN, INT_MAX, -1, 0},
        {INT_MAX, INT_MIN, INT_MAX, 0}, {INT_MIN, INT_MIN, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " by " + std::to_string(c.b));
        EXPECT_EQ(Modulo(&c.a, &c.b), c.modulo);
        EXPECT_EQ(IsDivisibleBy(&c.a, &c.b), c.divisible);
    }
    // Both nulls read as 0, which gives the same answers as the row 0 by 0.
    EXPECT_EQ(Modulo(nullptr, nullptr), 0);
    EXPECT_EQ(IsDivisibleBy(nullptr, nullptr), 0);
}

TEST(RoundFloat, NearestMultipleHalvesAwayFromZero)
{
    const double sample = 45.689, whole = 1.0;
    EXPECT_EQ(RoundFloat(&sample, &whole), 46.0); // exactly, not merely close
    // The result is the rounded quotient times the unit: 17 / -5 is -3.4, which rounds to -3 and
    // gives 15, so the unit's sign cancels out. Where that formula breaks down the rows fix the
    // answer: 1e300 / 1e-300 overflows and keeps v, and an infinite unit gives 0 where 0 times
    // infinity would be NaN.
    const struct {
        const char* name;
        double v, unit, expected;
    } cases[] = {
        {"to whole units", 45.689, 1.0, 46.0},
        {"half up", 2.5, 1.0, 3.0},
        {"negative half down", -2.5, 1.0, -3.0},
        {"below half", 2.4999, 1.0, 2.0},
        {"quarters, half", 0.125, 0.25, 0.25},
        {"quarters, negative half", -0.125, 0.25, -0.25},
        {"fives", 7.0, 5.0, 5.0},
        {"fives, half", 7.5, 5.0, 10.0},
        {"negative unit", 17.0, -5.0, 15.0},
        {"unit zero keeps v", 12.3, 0.0, 12.3},
        // The quotient is taken in binary, unlike DollarVal's decimal rule:
        // 1.005 / 0.01 is 100.49999999999999, so it rounds down.
        {"quotient just below the half", 1.005, 0.01, 1.0},
        {"huge quotient keeps v", 1e300, 1e-300, 1e300},
        {"infinite unit", 5.0, Inf, 0.0},
        {"infinite v", Inf, 1.0, Inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Allows a few units in the last place, since a multiple of a unit like 0.01 need not be
        // exact in binary; equal infinities still compare equal.
        EXPECT_DOUBLE_EQ(RoundFloat(&c.v, &c.unit), c.expected);
    }
    const double one = 1.0, five = 5.0;
    // NaN is unequal even to itself, so an equality check could never pass here.
    EXPECT_TRUE(std::isnan(RoundFloat(&NaN, &one)));
    EXPECT_TRUE(std::isnan(RoundFloat(&five, &NaN)));
    EXPECT_EQ(RoundFloat(nullptr, nullptr), 0.0);
}

TEST(Truncate, TowardZeroClampedZeroForNaN)
{
    // Converting a double outside the int32_t range, or NaN, is undefined in C++, so the limits
    // must be applied before the cast. The fractions just past the limits, 2147483647.5 and
    // -2147483648.9, land on the limits themselves.
    const struct {
        double v;
        int32_t expected;
    } cases[] = {
        {45.689, 45},         {-45.689, -45},       {0.999, 0},           {-0.999, 0},
        {3e9, INT_MAX},       {-3e9, INT_MIN},      {2147483647.5, INT_MAX}, {-2147483648.9, INT_MIN},
        {Inf, INT_MAX},       {-Inf, INT_MIN},      {NaN, 0},             {-NaN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(Truncate(&c.v), c.expected);
    }
    EXPECT_EQ(Truncate(nullptr), 0);
}

TEST(Magnitudes, DoubleAndIntegerAbs)
{
    // The last row is a subnormal, which must keep its value and not be flushed to zero.
    const double cases[][2] = {{-31.0, 31.0}, {31.0, 31.0}, {-0.0, 0.0}, {-Inf, Inf}, {-1e-310, 1e-310}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(DoubleAbs(&c[0]), c[1]);
        // Needed beside the comparison above, because -0.0 == 0.0 holds and would let a kept minus
        // sign through.
        EXPECT_FALSE(std::signbit(DoubleAbs(&c[0])));
    }
    EXPECT_TRUE(std::isnan(DoubleAbs(&NaN)));
    EXPECT_EQ(DoubleAbs(nullptr), 0.0);

    // INT_MIN has no positive counterpart in 32 bits, so it saturates to INT_MAX, the same answer
    // INT_MIN + 1 gives exactly.
    const int32_t ints[][2] = {{-10, 10}, {10, 10}, {0, 0}, {INT_MIN, INT_MAX}, {INT_MIN + 1, INT_MAX}, {INT_MAX, INT_MAX}};
    for (const auto& c : ints) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(IntegerAbs(&c[0]), c[1]);
    }
    EXPECT_EQ(IntegerAbs(nullptr), 0);
}

} // namespace

// Cycle expressions: syntax, each kind of term in each unit, and the
// prefix operators.
#include "calendar.h"
#include "in_threads.h"
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The routines take the unit by pointer, and 0 to 3 is the accepted range. UnitFour and
// UnitNegative sit just outside it at 4 and -1.
constexpr int32_t Months = 0;
constexpr int32_t Days = 1;
constexpr int32_t Weeks = 2;
constexpr int32_t Years = 3;

ISC_QUAD date(int64_t y, int32_t m, int32_t d, uint32_t time = 0)
{
    // The day number is narrowed to the 32-bit day word, so this suits calendar dates near the
    // present and not arbitrary years. The time goes in unchanged and defaults to 0.
    return {static_cast<int32_t>(tarnwell::dayNumber(y, m, d)), time};
}

struct SyntaxCase {
    // Becomes part of the test's name through the lambda at the end of the suite, so googletest
    // needs it to be unique in the table and made of letters, digits or underscores.
    const char* name;
    const char* expr;
    int32_t unit;
    int32_t valid;
};

// googletest finds this by argument-dependent lookup and shows the case name on failure. Without
// it the struct would be printed as raw bytes.
void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }

class Syntax : public testing::TestWithParam<SyntaxCase> {};

// An invalid expression is -1 to the evaluator too.
TEST_P(Syntax, Validates)
{
    const SyntaxCase& c = GetParam();
    EXPECT_EQ(ValidateCycleExpression(c.expr, &c.unit), c.valid);
    // One plain year with amount 0 is enough here. A valid expression may give 0 or 1 on it, so
    // the check below only separates -1 from the rest.
    const ISC_QUAD start = date(1997, 1, 1);
    const ISC_QUAD end = date(1998, 1, 1);
    const double amount = 0;
    const int32_t evaluated = EvaluateCycleExpression(c.expr, &c.unit, &start, &end, &amount);
    if (c.valid)
        EXPECT_NE(evaluated, -1);
    else
        EXPECT_EQ(evaluated, -1);
}

// The operators are prefix: 'and' and 'or' take two operands, 'not' takes one, and one expression
// must use up the text. In "and 3 or >=5 $2000" the 'and' takes 3 and the whole 'or', which takes
// the last two terms. "and 3" runs out of operands and "and 3 4 5" leaves 5 over, so both are
// invalid. EveryComparison needs its five 'and' to join six terms. A comparison and its number
// form one term, so "=5" is accepted and "= 5" is not. A bare cycle must be positive, while
// comparisons and amounts may be negative.
INSTANTIATE_TEST_SUITE_P(
    Cycle, Syntax,
    testing::Values(SyntaxCase{"CheckedSample", "and 3 or >=5 $2000", Months, 1},
                    SyntaxCase{"UnitDays", "3", Days, 1},
                    SyntaxCase{"UnitWeeks", "3", Weeks, 1},
                    SyntaxCase{"UnitYears", "3", Years, 1},
                    SyntaxCase{"UnitFour", "3", 4, 0},
                    SyntaxCase{"UnitNegative", "3", -1, 0},
                    SyntaxCase{"KeywordsAnyCase", "AND 1 Or 2 NoT 3", Months, 1},
                    SyntaxCase{"EveryComparison", "and =1 and <>1 and <1 and <=1 and >1 >=1", Months, 1},
                    SyntaxCase{"NegativeComparison", "<-2", Months, 1},
                    SyntaxCase{"ComparisonWithZero", "=0", Months, 1},
                    SyntaxCase{"AmountWithCents", "$12.50", Months, 1},
                    SyntaxCase{"NegativeAmount", "$-5", Months, 1},
                    SyntaxCase{"BlanksOfAnyKind", "  and\t3\n 4  ", Months, 1},
                    SyntaxCase{"Empty", "", Months, 0},
                    SyntaxCase{"BlanksOnly", "   ", Months, 0},
                    SyntaxCase{"MissingOperand", "and 3", Months, 0},
                    SyntaxCase{"NotAlone", "not", Months, 0},
                    SyntaxCase{"TrailingTerm", "3 4", Months, 0},
                    SyntaxCase{"TrailingAfterAnd", "and 3 4 5", Months, 0},
                    SyntaxCase{"CycleOfZero", "0", Months, 0},
                    SyntaxCase{"NegativeCycle", "-3", Months, 0},
                    SyntaxCase{"CycleWithPlus", "+3", Months, 0},
                    SyntaxCase{"CycleFraction", "1.5", Months, 0},
                    SyntaxCase{"CycleTooLarge", "99999999999999999999", Months, 0},
                    SyntaxCase{"ComparisonFraction", "<1.5", Months, 0},
                    SyntaxCase{"ComparisonWithoutNumber", ">=", Months, 0},
                    SyntaxCase{"ComparisonSplit", "= 5", Months, 0},
                    SyntaxCase{"ComparisonReversed", "=>5", Months, 0},
                    SyntaxCase{"DollarAlone", "$", Months, 0},
                    SyntaxCase{"AmountWithExponent", "$1e5", Months, 0},
                    SyntaxCase{"AmountEndingInPoint", "$1.", Months, 0},
                    SyntaxCase{"AmountStartingWithPoint", "$.5", Months, 0},
                    SyntaxCase{"AmountNotANumber", "$nan", Months, 0},
                    SyntaxCase{"UnknownWord", "and 3 xor", Months, 0},
                    SyntaxCase{"NumberWithLetters", "3x", Months, 0}),
    [](const testing::TestParamInfo<SyntaxCase>& info) { return std::string(info.param.name); });

struct EvalCase {
    const char* name;
    const char* expr;
    int32_t unit;
    ISC_QUAD start;
    ISC_QUAD end;
    double amount;
    // 1 when the expression holds, 0 when it does not, and -1 when the expression or the unit is
    // invalid.
    int32_t expected;
};

void PrintTo(const EvalCase& c, std::ostream* os) { *os << c.name; }

class Evaluation : public testing::TestWithParam<EvalCase> {};

TEST_P(Evaluation, Gives)
{
    const EvalCase& c = GetParam();
    // The case passes every argument by address, so null pointers are left to
    // NullArgumentsReadAsEmpty.
    EXPECT_EQ(EvaluateCycleExpression(c.expr, &c.unit, &c.start, &c.end, &c.amount), c.expected);
}

// The pair spans 365 days, which is 52 whole weeks, 12 months or 1 year, depending on the unit of
// the case.
const ISC_QUAD Jan97 = date(1997, 1, 1);
const ISC_QUAD Jan98 = date(1998, 1, 1);

// A bare number holds when the age is a positive multiple of it: six months satisfy 3 but not 4,
// and an age of 0 satisfies no cycle. Months are completed months with the day clamped, so 31
// January to 28 February is one month in 1997 but none in 1996, where 29 February exists. "$2000"
// holds at 2000.0 and fails at 1999.99; NaN fails even "$0", since comparisons with NaN are false.
// In NotTakesOneOperand the age is 4, so 'not' makes its own =4 false and the second =4 satisfies
// the 'or'.
INSTANTIATE_TEST_SUITE_P(
    Cycle, Evaluation,
    testing::Values(
        EvalCase{"CheckedSample", "and 12 $20000", Months, Jan97, Jan98, 20000.0, 1},
        EvalCase{"SampleAmountShort", "and 12 $20000", Months, Jan97, Jan98, 19999.99, 0},
        EvalCase{"SampleOneDayShort", "and 12 $20000", Months, Jan97, date(1997, 12, 31), 20000.0, 0},
        EvalCase{"MonthsCounted", "=11", Months, Jan97, date(1997, 12, 31), 0, 1},
        EvalCase{"MonthClampedAtEnd", "=1", Months, date(1997, 1, 31), date(1997, 2, 28), 0, 1},
        EvalCase{"MonthNotYetInLeapYear", "=0", Months, date(1996, 1, 31), date(1996, 2, 28), 0, 1},
        EvalCase{"CycleOfMonths", "3", Months, Jan97, date(1997, 7, 1), 0, 1},
        EvalCase{"NotACycleOfMonths", "4", Months, Jan97, date(1997, 7, 1), 0, 0},
        EvalCase{"CycleOfDays", "7", Days, Jan97, date(1997, 1, 8), 0, 1},
        EvalCase{"DayShortOfCycle", "7", Days, Jan97, date(1997, 1, 7), 0, 0},
        EvalCase{"DaysInAYear", "=365", Days, Jan97, Jan98, 0, 1},
        EvalCase{"TimeOfDayIgnored", "=1", Days, date(1997, 1, 1, 800000000), date(1997, 1, 2), 0, 1},
        EvalCase{"WeeksRoundedDown", "=1", Weeks, Jan97, date(1997, 1, 14), 0, 1},
        EvalCase{"CycleOfWeeks", "2", Weeks, Jan97, date(1997, 1, 15), 0, 1},
        EvalCase{"YearsCounted", "=10", Years, date(1990, 1, 1), date(2000, 1, 1), 0, 1},
        EvalCase{"YearOneDayShort", "=9", Years, date(1990, 1, 1), date(1999, 12, 31), 0, 1},
        EvalCase{"LeapDayYearClamped", "=1", Years, date(2000, 2, 29), date(2001, 2, 28), 0, 1},
        EvalCase{"CycleOfYears", "5", Years, date(1990, 6, 15), date(2000, 6, 15), 0, 1},
        EvalCase{"ZeroAgeIsNoCycle", "1", Days, Jan97, Jan97, 0, 0},
        EvalCase{"NegativeAgeIsNoCycle", "1", Days, Jan98, Jan97, 0, 0},
        EvalCase{"NegativeAgeCompared", "=-1", Months, date(1997, 2, 1), Jan97, 0, 1},
        EvalCase{"NegativeYears", "=-2", Years, date(2000, 3, 1), date(1998, 3, 1), 0, 1},
        EvalCase{"LessFalse", "<5", Days, Jan97, date(1997, 1, 6), 0, 0},
        EvalCase{"LessOrEqualTrue", "<=5", Days, Jan97, date(1997, 1, 6), 0, 1},
        EvalCase{"GreaterFalse", ">5", Days, Jan97, date(1997, 1, 6), 0, 0},
        EvalCase{"GreaterOrEqualTrue", ">=5", Days, Jan97, date(1997, 1, 6), 0, 1},
        EvalCase{"EqualTrue", "=5", Days, Jan97, date(1997, 1, 6), 0, 1},
        EvalCase{"NotEqualFalse", "<>5", Days, Jan97, date(1997, 1, 6), 0, 0},
        EvalCase{"LessTrue", "<6", Days, Jan97, date(1997, 1, 6), 0, 1},
        EvalCase{"GreaterTrue", ">4", Days, Jan97, date(1997, 1, 6), 0, 1},
        EvalCase{"AmountEqual", "$2000", Months, Jan97, Jan98, 2000.0, 1},
        EvalCase{"AmountBelow", "$2000", Months, Jan97, Jan98, 1999.99, 0},
        EvalCase{"AmountCents", "$19.99", Months, Jan97, Jan98, 19.99, 1},
        EvalCase{"NegativeAmount", "$-5", Months, Jan97, Jan98, -5.0, 1},
        EvalCase{"AmountNaN", "$0", Months, Jan97, Jan98, std::nan(""), 0},
        EvalCase{"NotTrue", "not 12", Months, Jan97, date(1997, 12, 1), 0, 1},
        EvalCase{"NotFalse", "not 12", Months, Jan97, Jan98, 0, 0},
        EvalCase{"OrOneSide", "or =1 =2", Months, Jan97, date(1997, 3, 1), 0, 1},
        EvalCase{"OrNeither", "or =1 =2", Months, Jan97, date(1997, 4, 1), 0, 0},
        EvalCase{"AndOneSide", "and =2 $10", Months, Jan97, date(1997, 3, 1), 5.0, 0},
        EvalCase{"AndNeedsBoth", "and 3 or >=5 $2000", Months, Jan97, date(1997, 4, 1), 0, 0},
        EvalCase{"OrSecondSuffices", "and 3 or >=5 $2000", Months, Jan97, date(1997, 4, 1), 2000, 1},
        EvalCase{"OrFirstSuffices", "and 3 or >=5 $2000", Months, Jan97, date(1997, 7, 1), 0, 1},
        EvalCase{"CycleFailsFirst", "and 3 or >=5 $2000", Months, Jan97, date(1997, 5, 1), 9999, 0},
        EvalCase{"NotTakesOneOperand", "or not =4 =4", Months, Jan97, date(1997, 5, 1), 0, 1},
        EvalCase{"InvalidUnit", "3", 7, Jan97, Jan98, 0, -1},
        EvalCase{"InvalidSyntax", "and 3", Months, Jan97, Jan98, 0, -1}),
    [](const testing::TestParamInfo<EvalCase>& info) { return std::string(info.param.name); });

TEST(Cycle, NullArgumentsReadAsEmpty)
{
    // The 0 comes from the empty text, because the null unit reads as months, which is valid.
    EXPECT_EQ(ValidateCycleExpression(nullptr, nullptr), 0);
    EXPECT_EQ(EvaluateCycleExpression(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ValidateCycleExpression("3", nullptr), 1); // unit 0, months
    // Day 0 to day 0 is no months, and the amount reads as 0.
    EXPECT_EQ(EvaluateCycleExpression("and =0 $0", nullptr, nullptr, nullptr, nullptr), 1);
    // The amount reads as 0, one cent short of the term, so the result is 0 and not the -1 of an
    // invalid call.
    EXPECT_EQ(EvaluateCycleExpression("$0.01", nullptr, nullptr, nullptr, nullptr), 0);
}

// Nesting costs no stack: a mebibyte of 'not' is evaluated like two.
TEST(Cycle, MebibyteTexts)
{
    const int32_t unit = Days;
    const ISC_QUAD end = date(1997, 1, 2);
    const double amount = 0;
    // The loop stops at exactly 1048576 characters, which is 262144 times "not ". That count is
    // even, so the negations cancel and the result is that of "1" on an age of one day. One more
    // 'not' turns it into 0.
    std::string nots;
    while (nots.size() < (1u << 20))
        nots += "not ";
    EXPECT_EQ(ValidateCycleExpression((nots + "1").c_str(), &unit), 1);
    EXPECT_EQ(EvaluateCycleExpression((nots + "1").c_str(), &unit, &Jan97, &end, &amount), 1);
    EXPECT_EQ(EvaluateCycleExpression((nots + "not 1").c_str(), &unit, &Jan97, &end, &amount), 0);

    // 100000 'or' need 100001 operands: the one placed between the two strings and the 100000
    // copies of "=2". The age is one day, so every "=2" is false and the first operand alone
    // decides the result.
    std::string ors;
    std::string terms;
    for (int i = 0; i < 100000; ++i) {
        ors += "or ";
        terms += " =2";
    }
    EXPECT_EQ(EvaluateCycleExpression((ors + "=1" + terms).c_str(), &unit, &Jan97, &end, &amount), 1);
    EXPECT_EQ(EvaluateCycleExpression((ors + "=3" + terms).c_str(), &unit, &Jan97, &end, &amount), 0);
    // The extra term leaves one operand more than the operators can take, so the text is invalid
    // however long it is.
    EXPECT_EQ(ValidateCycleExpression((ors + "=3" + terms + " =4").c_str(), &unit), 0);

    // More than a million digits in a single number must be rejected as too large instead of
    // wrapping round to some valid cycle.
    EXPECT_EQ(ValidateCycleExpression(std::string(1 << 20, '7').c_str(), &unit), 0);
}

TEST(Cycle, ThreadsEvaluateIndependently)
{
    tarnwell_test::inThreads(16, [](int i) {
        const int32_t unit = Days;
        // Index i gets an end date i + 1 days after the start and an amount of i, matching its own
        // expression. For i = 4 the text is "and =5 $4" with an age of 5 days and an amount of 4.
        // Taking the date or the text of another index would make the day comparison false.
        const ISC_QUAD end = {Jan97.date + i + 1, 0};
        const double amount = i;
        const std::string expr = "and =" + std::to_string(i + 1) + " $" + std::to_string(i);
        for (int round = 0; round < 500; ++round) {
            // ASSERT returns from the lambda only, so a failure ends the rounds of this index and
            // leaves the others running.
            ASSERT_EQ(EvaluateCycleExpression(expr.c_str(), &unit, &Jan97, &end, &amount), 1);
            ASSERT_EQ(ValidateCycleExpression(expr.c_str(), &unit), 1);
        }
    });
}

} // namespace

// Expressions: values, operators and their binding, variables, result
// formats, and the exact message of every kind of error.
#include "in_threads.h"
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The texts are std::string and not char pointers because several cases build theirs at run time,
// such as runs of 100000 parentheses, and the case must own the result.
struct ExpressionCase {
    // Part of the test's name by way of caseName, so it must be unique within its suite and made
    // of letters, digits or underscores.
    const char* name;
    std::string expression;
    // The second argument of the routine: names, each followed by its value, separated by blanks.
    // Empty when the case uses no variables.
    std::string variables;
    // The whole result as text. Errors come back through the same string and begin with "ERROR: ",
    // so one comparison serves values and errors alike.
    std::string expected;
};

// Shows the case name on failure. The raw struct would be unreadable, and some texts here are
// 100000 characters long.
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.name; }

class Evaluating : public testing::TestWithParam<ExpressionCase> {};

TEST_P(Evaluating, Gives)
{
    const ExpressionCase& c = GetParam();
    // The expected side is a std::string, so this compares characters and not addresses. The
    // c_str() arguments cannot be null, which is why null has a test of its own.
    EXPECT_EQ(EvaluateExpression(c.expression.c_str(), c.variables.c_str()), c.expected);
}

std::string caseName(const testing::TestParamInfo<ExpressionCase>& info) { return info.param.name; }

// From loosest to tightest the binding is 'or', 'and', 'not', comparison, plus and minus, times
// and divide, unary minus. The cases are picked so that a wrong order shows. "not TRUE and FALSE"
// is FALSE, but would be TRUE if 'not' covered the whole 'and'. "TRUE or FALSE and FALSE" is TRUE,
// but would be FALSE if read from the left. 12 / 4 / 3 is 1 from the left and 9 from the right.
// "not 1 = 2" works only because the comparison is made first; 'not' on a number is an error.
INSTANTIATE_TEST_SUITE_P(
    Operators, Evaluating,
    testing::Values(ExpressionCase{"TimesBeforePlus", "1 + 2 * 3", "", "7"},
                    ExpressionCase{"Parentheses", "(1 + 2) * 3", "", "9"},
                    ExpressionCase{"MinusFromLeft", "10 - 4 - 3", "", "3"},
                    ExpressionCase{"DivideFromLeft", "12 / 4 / 3", "", "1"},
                    ExpressionCase{"DivideGivesFraction", "7 / 2", "", "3.5"},
                    ExpressionCase{"UnaryMinusBeforeTimes", "-2 * 3", "", "-6"},
                    ExpressionCase{"UnaryMinusTwice", "- -2", "", "2"},
                    ExpressionCase{"MinusOfNegative", "2 - -2", "", "4"},
                    ExpressionCase{"NoBlanks", "2*(3+4)-1", "", "13"},
                    ExpressionCase{"PlusBeforeComparison", "1 + 2 = 3", "", "TRUE"},
                    ExpressionCase{"Equal", "2 = 2", "", "TRUE"},
                    ExpressionCase{"NotEqualAngles", "2 <> 2", "", "FALSE"},
                    ExpressionCase{"NotEqualBang", "1 != 2", "", "TRUE"},
                    ExpressionCase{"Less", "1 < 2", "", "TRUE"},
                    ExpressionCase{"LessOrEqual", "2 <= 2", "", "TRUE"},
                    ExpressionCase{"Greater", "2 > 2", "", "FALSE"},
                    ExpressionCase{"GreaterOrEqual", "1 >= 2", "", "FALSE"},
                    ExpressionCase{"NotLooserThanComparison", "not 1 = 2", "", "TRUE"},
                    ExpressionCase{"NotTighterThanAnd", "not TRUE and FALSE", "", "FALSE"},
                    ExpressionCase{"AndTighterThanOr", "TRUE or FALSE and FALSE", "", "TRUE"},
                    ExpressionCase{"ParenthesesOverAnd", "(TRUE or FALSE) and FALSE", "", "FALSE"},
                    ExpressionCase{"NotNot", "not not TRUE", "", "TRUE"},
                    ExpressionCase{"KeywordsAnyCase", "tRuE AND NOT False Or FALSE", "", "TRUE"},
                    ExpressionCase{"TruthEquality", "(1 < 2) = TRUE", "", "TRUE"}),
    caseName);

// Arithmetic is in doubles, so 0.1 + 0.2 shows its rounding and a 30-digit number keeps 17
// significant digits and is filled up with zeros. Two-digit years 00 to 49 belong to the 2000s and
// 50 to 99 to the 1900s: 49 gives 2049 and 50 gives 1950. Dates print month and day without
// leading zeros and the year with at least four digits, so {01/02/00} becomes 1/2/2000. A date
// plus or minus a number is a date, while a date minus a date is a number of days. A quote inside
// text is written twice or enclosed in the other kind.
INSTANTIATE_TEST_SUITE_P(
    Values, Evaluating,
    testing::Values(ExpressionCase{"Whole", "15", "", "15"},
                    ExpressionCase{"Fraction", "2.50", "", "2.5"},
                    ExpressionCase{"LeadingPoint", ".5", "", "0.5"},
                    ExpressionCase{"ShortestExact", "0.1 + 0.2", "", "0.30000000000000004"},
                    ExpressionCase{"OneThird", "1 / 3", "", "0.3333333333333333"},
                    ExpressionCase{"LargeWithoutExponent", "1000000 * 1000000", "", "1000000000000"},
                    ExpressionCase{"SmallWithoutExponent", "1 / 1000000", "", "0.000001"},
                    ExpressionCase{"NoNegativeZero", "-0", "", "0"},
                    ExpressionCase{"DoubleQuoted", "\"hello world\"", "", "hello world"},
                    ExpressionCase{"SingleQuoted", "'hello'", "", "hello"},
                    // Numbers: the shortest digits that read back, without an exponent.
                    ExpressionCase{"LargeNumber", "100000000000000000000000", "", "100000000000000000000000"},
                    ExpressionCase{"LargeProduct", "123456789012345678901234567890 * 1", "",
                                   "123456789012345680000000000000"},
                    ExpressionCase{"AboveTwoTo53", "2 * 4503599627370497", "", "9007199254740994"},
                    ExpressionCase{"NegativeLarge", "-1 * 100000000000000000000000", "", "-100000000000000000000000"},
                    ExpressionCase{"SmallFraction", "0.0000001 * 1.5", "", "0.00000015"},
                    ExpressionCase{"Third", "1 / 3", "", "0.3333333333333333"},
                    ExpressionCase{"QuoteWrittenTwice", "'it''s'", "", "it's"},
                    ExpressionCase{"OtherQuoteInside", "\"it's\"", "", "it's"},
                    ExpressionCase{"Concatenation", "'ab' + \"cd\"", "", "abcd"},
                    ExpressionCase{"TextOrderIsByteOrder", "'B' < 'a'", "", "TRUE"},
                    ExpressionCase{"TextCaseCounts", "'a' = 'A'", "", "FALSE"},
                    ExpressionCase{"EmptyTexts", "'' = \"\"", "", "TRUE"},
                    ExpressionCase{"DateFourDigitYear", "{1/5/2003}", "", "1/5/2003"},
                    ExpressionCase{"DateTwoDigitYear", "{12/1/97}", "", "12/1/1997"},
                    ExpressionCase{"TwoDigitYear49", "{1/1/49}", "", "1/1/2049"},
                    ExpressionCase{"TwoDigitYear50", "{1/1/50}", "", "1/1/1950"},
                    ExpressionCase{"TwoDigitYear00", "{01/02/00}", "", "1/2/2000"},
                    ExpressionCase{"LeapDay", "{2/29/2000}", "", "2/29/2000"},
                    ExpressionCase{"EarlyYearPadded", "{3/4/0987}", "", "3/4/0987"},
                    ExpressionCase{"DatePlusDays", "{12/31/97} + 1", "", "1/1/1998"},
                    ExpressionCase{"DaysPlusDate", "1 + {12/31/97}", "", "1/1/1998"},
                    ExpressionCase{"DateMinusDays", "{3/1/2000} - 1", "", "2/29/2000"},
                    ExpressionCase{"DateMinusDate", "{1/1/98} - {1/1/97}", "", "365"},
                    ExpressionCase{"DateMinusLaterDate", "{1/1/97} - {1/2/97}", "", "-1"},
                    ExpressionCase{"DatesCompare", "{1/1/97} < {1/2/97}", "", "TRUE"},
                    ExpressionCase{"TwoAndFourDigitYearsAgree", "{12/1/97} = {12/1/1997}", "", "TRUE"},
                    ExpressionCase{"True", "TRUE", "", "TRUE"},
                    ExpressionCase{"False", "false", "", "FALSE"}),
    caseName);

// The variables string is a flat list of pairs, so "d1 {12/1/97} n1 15" defines two names. Values
// are written as literals of the expression language, with either kind of quote, and a minus may
// stand before a number. The value's form gives the variable its type: "d {2/28/1999}" makes d a
// date, so d + 1 is the next day, 3/1/1999. Any run of blanks, tabs or line breaks separates the
// items, and a variable that the expression does not use is no error.
INSTANTIATE_TEST_SUITE_P(
    Variables, Evaluating,
    testing::Values(ExpressionCase{"CheckedSample", "d1 = {12/1/97} and s1 = \"hello world\" and n1 = 15",
                                   "d1 {12/1/97} s1 'hello world' n1 15", "TRUE"},
                    ExpressionCase{"SampleOneDiffers", "d1 = {12/1/97} and s1 = \"hello world\" and n1 = 15",
                                   "d1 {12/1/97} s1 'hello world' n1 16", "FALSE"},
                    ExpressionCase{"Number", "n1 * 2", "n1 15", "30"},
                    ExpressionCase{"NegativeNumber", "n", "n -2.5", "-2.5"},
                    ExpressionCase{"Text", "s + '!'", "s \"hi\"", "hi!"},
                    ExpressionCase{"Date", "d + 1", "d {2/28/1999}", "3/1/1999"},
                    ExpressionCase{"Truth", "not flag", "flag TRUE", "FALSE"},
                    ExpressionCase{"NamesWithUnderscoreAndDigits", "_a1 + b_2", "_a1 1 b_2 2", "3"},
                    ExpressionCase{"BlanksOfAnyKind", "a + b", "\ta\n1  b\r\n2 ", "3"},
                    ExpressionCase{"UnusedVariables", "1", "x 'unused'", "1"}),
    caseName);

// 1 followed by 400 zeros, while the largest double is about 1.8 times 10 to the 308.
const std::string Deep = "1" + std::string(400, '0'); // a number past the double range

// Positions count characters from 0. A failing operator is reported at its own place, not at its
// operand. In ProductTooLarge both factors fit a double and only the product does not, so the
// message points at the '*': 201 digits and a blank put it at 202. EveryOperandEvaluated shows
// that FALSE on the left of 'and' does not skip the right side, where '/' stands at 12. Faults in
// the second argument say "in variables" and count from the start of that string. They are
// reported even when the expression, here often just "1", uses no variable.
INSTANTIATE_TEST_SUITE_P(
    Errors, Evaluating,
    testing::Values(
        ExpressionCase{"UnknownVariable", "1 + x", "", "ERROR: unknown variable 'x' at position 4"},
        ExpressionCase{"NamesAreCaseSensitive", "N1", "n1 15", "ERROR: unknown variable 'N1' at position 0"},
        ExpressionCase{"NumberPlusText", "1 + 'a'", "", "ERROR: cannot apply '+' to number and text at position 2"},
        ExpressionCase{"TextMinusText", "'a' - 'b'", "", "ERROR: cannot apply '-' to text and text at position 4"},
        ExpressionCase{"TextTimesNumber", "'a' * 2", "", "ERROR: cannot apply '*' to text and number at position 4"},
        ExpressionCase{"NumberEqualsText", "1 = '1'", "", "ERROR: cannot apply '=' to number and text at position 2"},
        ExpressionCase{"OrderOfTruthValues", "TRUE < FALSE", "",
                       "ERROR: cannot apply '<' to truth value and truth value at position 5"},
        ExpressionCase{"AndOnNumber", "1 and TRUE", "",
                       "ERROR: cannot apply 'and' to number and truth value at position 2"},
        ExpressionCase{"OrOnNumberKeywordShownSmall", "TRUE OR 1", "",
                       "ERROR: cannot apply 'or' to truth value and number at position 5"},
        ExpressionCase{"NotOnNumber", "not 5", "", "ERROR: cannot apply 'not' to number at position 0"},
        ExpressionCase{"MinusOnText", "-'a'", "", "ERROR: cannot apply '-' to text at position 0"},
        ExpressionCase{"DateTimesNumber", "{1/1/97} * 2", "",
                       "ERROR: cannot apply '*' to date and number at position 9"},
        ExpressionCase{"NumberMinusDate", "2 - {1/1/97}", "", "ERROR: cannot apply '-' to number and date at position 2"},
        ExpressionCase{"DatePlusDate", "{1/1/97} + {1/1/97}", "",
                       "ERROR: cannot apply '+' to date and date at position 9"},
        ExpressionCase{"DateComparedWithText", "{1/1/97} = '1/1/97'", "",
                       "ERROR: cannot apply '=' to date and text at position 9"},
        ExpressionCase{"FractionOfADay", "{1/1/97} + 1.5", "", "ERROR: days must be a whole number at position 9"},
        ExpressionCase{"DatePastLastYear", "{12/31/9999} + 1", "", "ERROR: date out of range at position 13"},
        ExpressionCase{"DateBeforeFirstYear", "{1/1/0001} - 1", "", "ERROR: date out of range at position 11"},
        ExpressionCase{"DivisionByZero", "1 / 0", "", "ERROR: division by zero at position 2"},
        ExpressionCase{"DivisionByComputedZero", "1 / (2 - 2)", "", "ERROR: division by zero at position 2"},
        ExpressionCase{"EveryOperandEvaluated", "FALSE and 1 / 0 = 1", "", "ERROR: division by zero at position 12"},
        ExpressionCase{"NumberTooLong", Deep, "", "ERROR: number out of range at position 0"},
        ExpressionCase{"ProductTooLarge", "1" + std::string(200, '0') + " * 1" + std::string(200, '0'), "",
                       "ERROR: number out of range at position 202"},
        ExpressionCase{"InvalidDay", "{2/30/97}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"NotALeapYear", "1 + {2/29/1900}", "", "ERROR: invalid date at position 4"},
        ExpressionCase{"InvalidMonth", "{13/1/97}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"MonthZero", "{0/1/97}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"ThreeDigitYear", "{1/1/997}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"YearZero", "{1/1/0000}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"ThreeDigitDay", "{1/001/97}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"MissingYear", "{1/1}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"BlankInDate", "{ 1/1/97}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"SignInDate", "{-1/1/97}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"LettersInDate", "{a/b/cc}", "", "ERROR: invalid date at position 0"},
        ExpressionCase{"UnterminatedDate", "{1/1/97", "", "ERROR: unterminated date at position 0"},
        ExpressionCase{"UnterminatedText", "1 + \"ab", "", "ERROR: unterminated text at position 4"},
        ExpressionCase{"UnterminatedAfterDoubledQuote", "'it''", "", "ERROR: unterminated text at position 0"},
        ExpressionCase{"Empty", "", "", "ERROR: unexpected end of expression at position 0"},
        ExpressionCase{"BlanksOnly", "   ", "", "ERROR: unexpected end of expression at position 3"},
        ExpressionCase{"MissingOperand", "1 +", "", "ERROR: unexpected end of expression at position 3"},
        ExpressionCase{"MissingClose", "(1 + 2", "", "ERROR: ')' expected at position 6"},
        ExpressionCase{"ExtraClose", "1)", "", "ERROR: unexpected ')' at position 1"},
        ExpressionCase{"TwoValues", "1 2", "", "ERROR: unexpected '2' at position 2"},
        ExpressionCase{"ComparisonsDoNotChain", "1 < 2 < 3", "", "ERROR: unexpected '<' at position 6"},
        ExpressionCase{"NoExponents", "1e5", "", "ERROR: unexpected 'e5' at position 1"},
        ExpressionCase{"LineBreakInUnexpectedText", "1 \"a\nb\"", "",
                       "ERROR: unexpected '\"a\\x0Ab\"' at position 2"},
        ExpressionCase{"OperatorFirst", "* 2", "", "ERROR: unexpected '*' at position 0"},
        ExpressionCase{"LoneBang", "1 ! 2", "", "ERROR: unexpected character '!' at position 2"},
        ExpressionCase{"UnknownCharacter", "1 # 2", "", "ERROR: unexpected character '#' at position 2"},
        ExpressionCase{"ControlCharacterShownInHex", "1 \x01", "", "ERROR: unexpected character 0x01 at position 2"},
        ExpressionCase{"HighByteShownInHex", "\xe9", "", "ERROR: unexpected character 0xE9 at position 0"},
        ExpressionCase{"VariableWithoutValue", "1", "x", "ERROR: value expected for 'x' in variables at position 1"},
        ExpressionCase{"VariableFollowedByName", "1", "x y", "ERROR: value expected for 'x' in variables at position 2"},
        ExpressionCase{"MinusBeforeText", "1", "x -'a'", "ERROR: value expected for 'x' in variables at position 3"},
        ExpressionCase{"ValueWithoutName", "1", "1 2", "ERROR: variable name expected in variables at position 0"},
        ExpressionCase{"KeywordAsName", "1", "and 1", "ERROR: variable name expected in variables at position 0"},
        ExpressionCase{"DuplicateVariable", "x", "x 1 x 2", "ERROR: duplicate variable 'x' in variables at position 4"},
        ExpressionCase{"VariableTextUnterminated", "x", "x 'abc",
                       "ERROR: unterminated text in variables at position 2"},
        ExpressionCase{"VariableDateInvalid", "x", "x {2/30/97}", "ERROR: invalid date in variables at position 2"}),
    caseName);

// Nesting is bounded at 100 levels, whether by parentheses, 'not' or minus.
INSTANTIATE_TEST_SUITE_P(
    Nesting, Evaluating,
    testing::Values(ExpressionCase{"HundredParentheses", std::string(100, '(') + "1" + std::string(100, ')'), "", "1"},
                    ExpressionCase{"TooManyParentheses", std::string(100000, '('), "",
                                   "ERROR: nesting too deep at position 100"},
                    ExpressionCase{"TooManyNots", [] {
                                       // Each "not " is four characters long, so the first one
                                       // past the limit, the 101st, starts at 400. Parentheses and
                                       // minus signs take one character each, which puts the same
                                       // error at 100 in the cases around this one.
                                       std::string s;
                                       for (int i = 0; i < 100000; ++i)
                                           s += "not ";
                                       return s + "TRUE";
                                   }(),
                                   "", "ERROR: nesting too deep at position 400"},
                    ExpressionCase{"TooManyMinuses", std::string(100000, '-') + "1", "",
                                   "ERROR: nesting too deep at position 100"},
                    ExpressionCase{"LongFlatChain", [] {
                                       // 100000 additions in a row stay on one level, so the
                                       // nesting limit must not stop them. The sum starts from 0,
                                       // which makes the result equal to the number of additions.
                                       std::string s = "0";
                                       for (int i = 0; i < 100000; ++i)
                                           s += "+1";
                                       return s;
                                   }(),
                                   "", "100000"}),
    caseName);

TEST(Expression, NullArgumentsReadAsEmpty)
{
    // The same message as for an empty string, since null reads as one.
    EXPECT_STREQ(EvaluateExpression(nullptr, nullptr), "ERROR: unexpected end of expression at position 0");
    EXPECT_STREQ(EvaluateExpression("1 + 1", nullptr), "2");
    // Giving variables does not change the outcome: with no expression there is still nothing to
    // evaluate.
    EXPECT_STREQ(EvaluateExpression(nullptr, "x 1"), "ERROR: unexpected end of expression at position 0");
}

TEST(Expression, MebibyteTexts)
{
    // 1048576 letters, used below as a text value and as part of a name, so that a length limit on
    // literals, names or results would show.
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(EvaluateExpression(("'" + big + "'").c_str(), ""), big);
    // The result is twice as long as the variable's value, two mebibytes, and must come back
    // whole.
    EXPECT_EQ(EvaluateExpression("s + s", ("s '" + big + "'").c_str()), big + big);
    // The leading v makes this name differ from the text itself. Lookup has to match a name of
    // more than a million characters, and 41 + 1 then gives 42.
    const std::string longName = "v" + big;
    EXPECT_STREQ(EvaluateExpression((longName + " + 1").c_str(), (longName + " 41").c_str()), "42");

    // The text starts with one character and grows by two, so its length is odd. Half of it,
    // rounded down, is the number of "+1" parts, and the leading 1 adds one more: "1+1+1" has
    // length 5, and 5 / 2 + 1 is 3.
    std::string sum = "1";
    while (sum.size() < (1u << 20))
        sum += "+1";
    EXPECT_EQ(EvaluateExpression(sum.c_str(), ""), std::to_string(sum.size() / 2 + 1));
}

TEST(Expression, ResultsAreKeptPerThread)
{
    tarnwell_test::inThreads(16, [](int i) {
        // Each index gets values of its own, so a result that came from another thread would
        // differ. For i = 4 the string is "n 4 s 't4'", and the two expressions give 41 and "t4!".
        const std::string variables = "n " + std::to_string(i) + " s 't" + std::to_string(i) + "'";
        for (int round = 0; round < 200; ++round) {
            const char* number = EvaluateExpression("n * 10 + 1", variables.c_str());
            // This result is read before the second call below. The test therefore does not depend
            // on a returned pointer outlasting the next call in the same thread, only on other
            // threads leaving it alone.
            ASSERT_EQ(std::string(number), std::to_string(i * 10 + 1));
            ASSERT_EQ(std::string(EvaluateExpression("s + '!'", variables.c_str())), "t" + std::to_string(i) + "!");
        }
    });
}

} // namespace

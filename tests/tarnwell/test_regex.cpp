// Patterns: what compiles, whole-text matching, and patterns that backtrack
// without end giving up instead of hanging.
#include "in_threads.h"
#include "tarnwell.h"
#include "tests/kit/Kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

// One row of the compile table; compiles is the exact return value expected, 1 or 0.
struct PatternCase {
    const char* name;
    const char* pattern;
    int32_t compiles;
};

// Shows the row by name in failure output, which also keeps the unescaped pattern out of it.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

class Compiling : public testing::TestWithParam<PatternCase> {};

TEST_P(Compiling, Validates)
{
    EXPECT_EQ(ValidateRegularExpression(GetParam().pattern), GetParam().compiles);
}

// The accepted rows include back references and lookahead, which a purely automaton-based engine
// could not offer. The rejected ones each carry one syntax error, such as a{3,1}, whose lower
// bound exceeds the upper.
INSTANTIATE_TEST_SUITE_P(Regex, Compiling,
                         testing::Values(PatternCase{"Empty", "", 1},
                                         PatternCase{"Literal", "abc", 1},
                                         PatternCase{"ClassesAndQuantifiers", "[A-Z][a-z]+\\d{2,4}", 1},
                                         PatternCase{"NamedBackReference", "(?<w>x+)-\\k<w>", 1},
                                         PatternCase{"Lookahead", "a(?=b)", 1},
                                         PatternCase{"UnclosedGroup", "(abc", 0},
                                         PatternCase{"UnmatchedClose", "abc)", 0},
                                         PatternCase{"UnclosedClass", "[a-", 0},
                                         PatternCase{"NothingToRepeat", "*a", 0},
                                         PatternCase{"RangeOutOfOrder", "a{3,1}", 0},
                                         PatternCase{"TrailingBackslash", "abc\\", 0},
                                         PatternCase{"UnknownGroupKind", "(?<", 0}),
                         [](const testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

// One row of the matching table: the text s comes before the pattern, as in the call.
struct MatchCase {
    const char* name;
    const char* s;
    const char* pattern;
    int32_t expected;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class Matching : public testing::TestWithParam<MatchCase> {};

TEST_P(Matching, MatchesWholeText)
{
    EXPECT_EQ(ValidateStringInRE(GetParam().s, GetParam().pattern), GetParam().expected);
}

// The whole text must be consumed, not just a part found. For "ab" against a|ab the first
// alternative stops after "a", so the matcher has to go back and try the second; checking the
// length of the first match found would wrongly fail. A line feed at the end is text like any
// other, and a pattern that does not compile gives 0, the same as no match. The byte \xe9 is not
// complete UTF-8, so the dot has to match it as a single byte.
INSTANTIATE_TEST_SUITE_P(
    Regex, Matching,
    testing::Values(MatchCase{"EmptyBoth", "", "", 1},
                    MatchCase{"EmptyPatternOnText", "a", "", 0},
                    MatchCase{"EmptyTextStar", "", "a*", 1},
                    MatchCase{"EmptyTextNeedsOne", "", "a", 0},
                    MatchCase{"Exact", "abc", "abc", 1},
                    MatchCase{"InsideOnly", "abc", "b", 0},
                    MatchCase{"PrefixOnly", "abcx", "abc", 0},
                    MatchCase{"SuffixOnly", "xabc", "abc", 0},
                    MatchCase{"TrailingLineFeedCounts", "abc\n", "abc", 0},
                    MatchCase{"DollarAtEnd", "abc", "abc$", 1},
                    MatchCase{"LongerAlternativeReachesEnd", "ab", "a|ab", 1},
                    MatchCase{"AlternativeInMiddle", "xay", "x(a|b)y", 1},
                    MatchCase{"CaseCounts", "ABC", "abc", 0},
                    MatchCase{"CaselessOption", "ABC", "(?i)abc", 1},
                    MatchCase{"Digits", "2024-01-31", "\\d{4}-\\d{2}-\\d{2}", 1},
                    MatchCase{"DigitsWrongShape", "2024-1-31", "\\d{4}-\\d{2}-\\d{2}", 0},
                    MatchCase{"BackReference", "abab", "(ab)\\1", 1},
                    MatchCase{"InvalidPattern", "abc", "(abc", 0},
                    MatchCase{"HighBytes", "caf\xe9", "caf.", 1}),
    [](const testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// Catastrophic backtracking must end in "no match"; the bound only catches
// a hang, it is not a speed goal. It is on the processor time the match
// took, which a busy machine does not stretch, scaled for a sanitizer.
TEST(Regex, RunawayBacktrackingGivesUp)
{
    const std::string s = std::string(40, 'a') + "!";
    for (const char* pattern : {"(a+)+$", "(a|aa)+$", "(a*)*b"}) {
        const double started = kit::threadProcessorSeconds();
        EXPECT_EQ(ValidateStringInRE(s.c_str(), pattern), 0) << pattern;
        EXPECT_LT(kit::threadProcessorSeconds() - started, kit::scaledSeconds(5)) << pattern;
    }
}

TEST(Regex, NullArgumentsReadAsEmpty)
{
    EXPECT_EQ(ValidateRegularExpression(nullptr), 1);
    // Null text and null pattern both read as empty, and the empty pattern matches the empty text.
    EXPECT_EQ(ValidateStringInRE(nullptr, nullptr), 1);
    EXPECT_EQ(ValidateStringInRE(nullptr, "a*"), 1);
    // The empty pattern does match at the start of "a", but leaves the letter over, so the whole
    // text does not match.
    EXPECT_EQ(ValidateStringInRE("a", nullptr), 0);
}

TEST(Regex, MebibyteTexts)
{
    const std::string big(1 << 20, 'a');
    EXPECT_EQ(ValidateStringInRE(big.c_str(), "a*"), 1);
    // The run of letters matches a+ to the very end, and only then is the b found missing.
    EXPECT_EQ(ValidateStringInRE(big.c_str(), "a+b"), 0);
    EXPECT_EQ(ValidateStringInRE((big + "b").c_str(), "a+b"), 1);
    // A repeated group keeps a backtracking point per repetition: fine for a
    // long text, past the memory bound for a mebibyte, which then gives up.
    EXPECT_EQ(ValidateStringInRE(big.substr(0, 100000).c_str(), "(a|b)*"), 1);
    // The text does fit the pattern, so this 0 means the matcher gave up; callers cannot tell that
    // from a real mismatch.
    EXPECT_EQ(ValidateStringInRE(big.c_str(), "(a|b)*"), 0);
    // PCRE2's compiled form has a size bound of its own: a pattern past it
    // does not compile, and then matches nothing.
    const std::string longPattern(30000, 'a');
    EXPECT_EQ(ValidateRegularExpression(longPattern.c_str()), 1);
    EXPECT_EQ(ValidateStringInRE(longPattern.c_str(), longPattern.c_str()), 1);
    // Whether a pattern this long compiles is left open. The two functions only have to agree: if
    // it compiles it matches its own text, otherwise both give 0.
    EXPECT_EQ(ValidateStringInRE(big.c_str(), big.c_str()), ValidateRegularExpression(big.c_str()));
    // A mebibyte of open groups is invalid at any nesting limit, and has to come back as 0 rather
    // than exhaust the stack.
    EXPECT_EQ(ValidateRegularExpression(std::string(1 << 20, '(').c_str()), 0);
}

TEST(Regex, ThreadsMatchIndependently)
{
    tarnwell_test::inThreads(16, [](int i) {
        const std::string word = "w" + std::to_string(i);
        // The pattern differs with i, so a compiled pattern or match state shared between threads
        // would give wrong answers for the words below.
        const std::string pattern = "w" + std::to_string(i) + "(-x)*";
        for (int round = 0; round < 200; ++round) {
            ASSERT_EQ(ValidateStringInRE((word + "-x-x").c_str(), pattern.c_str()), 1);
            // The group may repeat zero times, so the word alone would match, but "-y" is left
            // over and the whole text fails.
            ASSERT_EQ(ValidateStringInRE((word + "-y").c_str(), pattern.c_str()), 0);
            ASSERT_EQ(ValidateRegularExpression(pattern.c_str()), 1);
        }
    });
}

} // namespace

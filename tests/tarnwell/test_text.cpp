// Text routines: positions out of range, negative counts, empty and null
// texts, and texts far longer than any fixed buffer.
#include "tarnwell.h"
#include "tests/kit/Kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

namespace {

using kit::textOf;

TEST(Character, OneByteForCodes1To255)
{
    // Code 0 expects an empty text because a C string ends at its first NUL and cannot carry one
    // as content. The codes 256 and -1 sit just outside the range accepted.
    const struct {
        int32_t code;
        std::string expected;
    } cases[] = {{13, "\r"}, {65, "A"}, {1, "\x01"}, {255, "\xff"}, {0, ""}, {-1, ""}, {256, ""}, {INT32_MIN, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(textOf(Character(&c.code)), c.expected);
    }
    EXPECT_EQ(textOf(Character(nullptr)), "");
}

TEST(CRLF, CarriageReturnThenLineFeed) { EXPECT_EQ(textOf(CRLF()), "\r\n"); }

TEST(FindWord, IndexAndWordAtOrAfterPosition)
{
    // A position inside a word counts as the start of a word: position 3 of "Hello world" gives
    // index 3 and "lo". Position 5 is the blank, so the search moves on to 6. Position 11 equals
    // the length and gives -1, as does a negative position, which is not moved up to 0.
    const struct {
        const char* s;
        int32_t pos;
        int32_t index;
        const char* word;
    } cases[] = {
        {"Hello world", 0, 0, "Hello"},   {"Hello world", 5, 6, "world"},  {"Hello world", 3, 3, "lo"},
        {"Hello world", 10, 10, "d"},     {"Hello world", 11, -1, ""},     {"Hello world", -1, -1, ""},
        {"Hello world", INT32_MAX, -1, ""}, {"a    b  ", 1, 5, "b"},       {"a    b  ", 6, -1, ""},
        {"     ", 0, -1, ""},             {"", 0, -1, ""},                 {nullptr, 0, -1, ""},
        {"tab\tis not blank", 0, 0, "tab\tis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(textOf(c.s) + " @" + std::to_string(c.pos));
        EXPECT_EQ(FindWordIndex(c.s, &c.pos), c.index);
        EXPECT_EQ(textOf(FindWord(c.s, &c.pos)), c.word);
    }
    // A null position counts as 0, so the search skips the two blanks and stops at 2.
    EXPECT_EQ(FindWordIndex("  x", nullptr), 2);
}

TEST(LeftRightMid, CountsClampedToTheText)
{
    // Wrapping each call in a std::function lets routines with different parameter lists share one
    // table. The counts are locals of the lambda because the routines need an address to read them
    // from. A negative start for Mid moves to 0 without shortening the length: start -2 with
    // length 3 gives "Hel", not "H".
    const struct {
        const char* name;
        std::function<const char*()> call;
        std::string expected;
    } cases[] = {
        {"Left 3", [] { int32_t n = 3; return Left("Hello world", &n); }, "Hel"},
        {"Left 0", [] { int32_t n = 0; return Left("Hello world", &n); }, ""},
        {"Left negative", [] { int32_t n = -5; return Left("Hello world", &n); }, ""},
        {"Left beyond", [] { int32_t n = INT32_MAX; return Left("Hello world", &n); }, "Hello world"},
        {"Left of null", [] { int32_t n = 3; return Left(nullptr, &n); }, ""},
        {"Right 5", [] { int32_t n = 5; return Right("Hello World", &n); }, "World"},
        {"Right 0", [] { int32_t n = 0; return Right("Hello World", &n); }, ""},
        {"Right negative", [] { int32_t n = INT32_MIN; return Right("Hello World", &n); }, ""},
        {"Right beyond", [] { int32_t n = 12; return Right("Hello World", &n); }, "Hello World"},
        {"Mid inside", [] { int32_t s = 3, l = 4; return Mid("Hello world", &s, &l); }, "lo w"},
        {"Mid to the end", [] { int32_t s = 9, l = 10; return Mid("Hello world", &s, &l); }, "ld"},
        {"Mid at the end", [] { int32_t s = 11, l = 1; return Mid("Hello world", &s, &l); }, ""},
        {"Mid beyond", [] { int32_t s = 50, l = 1; return Mid("Hello world", &s, &l); }, ""},
        {"Mid negative start", [] { int32_t s = -2, l = 3; return Mid("Hello world", &s, &l); }, "Hel"},
        {"Mid negative length", [] { int32_t s = 3, l = -1; return Mid("Hello world", &s, &l); }, ""},
        {"Mid huge length", [] { int32_t s = 6, l = INT32_MAX; return Mid("Hello world", &s, &l); }, "world"},
        {"Mid null counts", [] { return Mid("Hello", nullptr, nullptr); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.call()), c.expected);
    }
}

TEST(Trims, BlanksOnlyAtTheChosenEnds)
{
    // Only the space counts as a blank. In the row with tabs the trimming stops at the first tab
    // from either end, so the tabs stay in all three results.
    const struct {
        const char* s;
        const char *left, *right, *both;
    } cases[] = {
        {"   Hello world   ", "Hello world   ", "   Hello world", "Hello world"},
        {"Hello", "Hello", "Hello", "Hello"},
        {"", "", "", ""},
        {"     ", "", "", ""},
        {" \tx\t ", "\tx\t ", " \tx\t", "\tx\t"},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(textOf(c.s));
        EXPECT_EQ(textOf(lTrim(c.s)), c.left);
        EXPECT_EQ(textOf(rTrim(c.s)), c.right);
        EXPECT_EQ(textOf(lrTrim(c.s)), c.both);
    }
}

TEST(Pads, RepeatedPadCutToFit)
{
    // The pad starts with its first character on both sides and is cut where the width is reached.
    // "Hello" to width 10 needs five characters, so "ab" becomes "ababa" before or after it. A
    // width below the length of the text does not shorten it, and an empty or null pad leaves the
    // text as it is.
    const struct {
        const char *s, *pad;
        int32_t width;
        const char *left, *right;
    } cases[] = {
        {"Hello", " ", 10, "     Hello", "Hello     "},
        {"Hello", "ab", 10, "ababaHello", "Helloababa"},
        {"Hello", "xyz", 7, "xyHello", "Helloxy"},
        {"Hello", "xyz", 6, "xHello", "Hellox"},
        {"Hello", "", 10, "Hello", "Hello"},
        {"Hello", nullptr, 10, "Hello", "Hello"},
        {"Hello", "*", 5, "Hello", "Hello"},
        {"Hello", "*", 3, "Hello", "Hello"},
        {"Hello", "*", -4, "Hello", "Hello"},
        {"", "ab", 3, "aba", "aba"},
        {nullptr, "-", 2, "--", "--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(textOf(c.s) + " / " + textOf(c.pad) + " / " + std::to_string(c.width));
        EXPECT_EQ(textOf(PadLeft(c.s, c.pad, &c.width)), c.left);
        EXPECT_EQ(textOf(PadRight(c.s, c.pad, &c.width)), c.right);
    }
}

// A word is a run of non-blanks: only its first character is raised.
TEST(ProperCase, FirstLetterOfEachWordRaisedTheRestLowered)
{
    // Only a blank starts a new word, so the letters after an apostrophe or a hyphen are lowered:
    // "O'neil", "Mcdonald-smith". In "3rd" the first character is a digit, and the r behind it is
    // not raised in its place.
    const struct {
        const char* s;
        const char* expected;
    } cases[] = {
        {"hello world", "Hello World"},
        {"HELLO wORLD", "Hello World"},
        {"  two  blanks ", "  Two  Blanks "},
        {"o'neil mcdonald-smith", "O'neil Mcdonald-smith"},
        {"3rd street", "3rd Street"},
        {"x", "X"},
        {"", ""},
        {nullptr, ""},
        {"\xe9t\xc9", "\xe9t\xc9"}, // bytes beyond ASCII untouched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(textOf(c.s));
        EXPECT_EQ(textOf(ProperCase(c.s)), c.expected);
    }
}

TEST(StringLength, CharactersBeforeTheNul)
{
    EXPECT_EQ(StringLength("Hello"), 5);
    EXPECT_EQ(StringLength(""), 0);
    EXPECT_EQ(StringLength(nullptr), 0);
    // The literal holds a NUL after the a, and counting ends there.
    EXPECT_EQ(StringLength("a\0b"), 1);
}

TEST(StripString, RemovesEveryListedCharacter)
{
    // The literal "a\xff" "b\x80" is split because a hex escape takes in every hex digit that
    // follows, and b is one. The row covers bytes above 127, which are negative values where char
    // is signed.
    const struct {
        const char *s, *chars, *expected;
    } cases[] = {
        {"Hello 234 World", "34 ", "Hello2World"},
        {"abc", "", "abc"},
        {"abc", nullptr, "abc"},
        {"", "x", ""},
        {"aaa", "a", ""},
        {"a\xff" "b\x80", "\xff\x80", "ab"},
        {"Mississippi", "is", "Mpp"},
        {nullptr, "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(textOf(c.s) + " - " + textOf(c.chars));
        EXPECT_EQ(textOf(StripString(c.s, c.chars)), c.expected);
    }
}

TEST(SubStr, FirstPositionOrMinusOne)
{
    // An empty or null text to look for is found at 0, while a null text to search behaves like an
    // empty one. "aab" in "aaab" needs a restart at 1 after the match begun at 0 fails on its
    // third character.
    const struct {
        const char *sub, *s;
        int32_t expected;
    } cases[] = {
        {"World", "hello World", 6}, {"world", "hello World", -1}, {"o", "foo", 1},
        {"abcd", "abc", -1},         {"", "abc", 0},              {"abc", "", -1},
        {nullptr, "abc", 0},         {"a", nullptr, -1},          {"aab", "aaab", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(textOf(c.sub) + " in " + textOf(c.s));
        EXPECT_EQ(SubStr(c.sub, c.s), c.expected);
    }
}

TEST(LineWrap, CutsAfterTheLastBlankThatFits)
{
    const char* sample = "This is the way the world ends. Not with a bang but a whimper.";
    // The blank at the cut stays on the line, so adding the length of a result to the start gives
    // the next start: 0, then 20, then 36. From 20, "with" would just fit in the width, but the
    // blank after it would not, so the line ends after "Not ". Once the rest fits it is returned
    // whole, even if it holds blanks.
    const struct {
        const char* name;
        const char* s;
        int32_t start, width;
        const char* expected;
    } cases[] = {
        {"first line, blank kept", sample, 0, 20, "This is the way the "},
        {"second line", sample, 20, 20, "world ends. Not "},
        {"the rest fits", sample, 52, 20, "a whimper."},
        {"the rest fits exactly", "abcde", 0, 5, "abcde"},
        {"no blank fits: hard cut", "abcdefghij", 0, 4, "abcd"},
        {"blank just beyond the width", "abcd efgh", 0, 4, "abcd"},
        {"blank as last character that fits", "ab cdefgh", 0, 3, "ab "},
        {"start at the end", "abc", 3, 10, ""},
        {"start beyond the end", "abc", 50, 10, ""},
        {"negative start from the beginning", "ab cd", -3, 3, "ab "},
        {"zero width", "abc", 0, 0, ""},
        {"negative width", "abc", 0, -1, ""},
        {"empty", "", 0, 10, ""},
        {"null", nullptr, 0, 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(LineWrap(c.s, &c.start, &c.width)), c.expected);
    }
}

TEST(TextRoutines, NullArgumentsGiveEmptyResults)
{
    EXPECT_EQ(textOf(FindWord(nullptr, nullptr)), "");
    EXPECT_EQ(FindWordIndex(nullptr, nullptr), -1);
    EXPECT_EQ(textOf(Left(nullptr, nullptr)), "");
    EXPECT_EQ(textOf(Right(nullptr, nullptr)), "");
    EXPECT_EQ(textOf(Mid(nullptr, nullptr, nullptr)), "");
    EXPECT_EQ(textOf(PadLeft(nullptr, nullptr, nullptr)), "");
    EXPECT_EQ(textOf(PadRight(nullptr, nullptr, nullptr)), "");
    EXPECT_EQ(textOf(StripString(nullptr, nullptr)), "");
    // With both arguments null, the rule for an empty text to look for wins, so the result is 0
    // and not -1.
    EXPECT_EQ(SubStr(nullptr, nullptr), 0);
    EXPECT_EQ(textOf(LineWrap(nullptr, nullptr, nullptr)), "");
}

// One mebibyte of "word " with a marker word at the end.
class LongText : public ::testing::Test {
protected:
    static constexpr std::size_t Size = std::size_t{1} << 20;
    void SetUp() override
    {
        // The loop may run past the target by part of a word, and resize cuts it back so that the
        // four letters of "Zend" bring the total to exactly Size. 1048572 leaves 2 when divided by
        // 5, so the cut falls inside a word and the text ends in "woZend".
        while (text.size() < Size - 4)
            text += "word ";
        text.resize(Size - 4, ' ');
        text += "Zend";
    }
    int32_t size() const { return static_cast<int32_t>(text.size()); }
    std::string text;
};

TEST_F(LongText, EveryTextRoutineHandlesIt)
{
    // The position end points at the Z, inside the last run of non-blanks. FindWordIndex therefore
    // has to return it unchanged.
    const int32_t all = size(), zero = 0, end = size() - 4;
    EXPECT_EQ(StringLength(text.c_str()), all);
    EXPECT_EQ(textOf(Left(text.c_str(), &all)), text);
    EXPECT_EQ(textOf(Right(text.c_str(), &all)), text);
    EXPECT_EQ(textOf(Mid(text.c_str(), &zero, &all)), text);
    EXPECT_EQ(SubStr("Zend", text.c_str()), end);
    EXPECT_EQ(FindWordIndex(text.c_str(), &end), end);
    EXPECT_EQ(textOf(FindWord(text.c_str(), &end)), "Zend");
    EXPECT_EQ(textOf(ProperCase(text.c_str())).substr(0, 10), "Word Word ");

    const std::string blanks(Size, ' ');
    // Each one-sided trim must leave the x and the blanks of the other side, which makes Size + 1
    // characters.
    const std::string padded = blanks + "x" + blanks;
    EXPECT_EQ(textOf(lrTrim(padded.c_str())), "x");
    EXPECT_EQ(textOf(lTrim(padded.c_str())).size(), Size + 1);
    EXPECT_EQ(textOf(rTrim(padded.c_str())).size(), Size + 1);

    const int32_t twice = 2 * all;
    const std::string left = textOf(PadLeft(text.c_str(), "ab", &twice));
    ASSERT_EQ(left.size(), 2 * Size);
    // The padding takes the first Size characters. Size is even, so the last repetition of "ab" is
    // complete and ends right before the text.
    EXPECT_EQ(left.substr(Size - 2), "ab" + text);
    EXPECT_EQ(textOf(PadRight(text.c_str(), "-", &twice)), text + std::string(Size, '-'));

    std::string stripped = textOf(StripString(text.c_str(), " "));
    EXPECT_EQ(stripped.size(), Size - static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')));
    EXPECT_EQ(stripped.find(' '), std::string::npos);
    EXPECT_EQ(stripped.substr(0, 8), "wordword");

    // 1000 is a multiple of the five characters of "word ", so the thousandth character is a blank
    // and the line fills the width exactly.
    const int32_t width = 1000;
    const std::string line = textOf(LineWrap(text.c_str(), &zero, &width));
    EXPECT_EQ(line.size(), 1000u);
    EXPECT_EQ(line.back(), ' ');
    // Here the width equals the length, so the text comes back whole instead of being cut after
    // its last blank.
    EXPECT_EQ(textOf(LineWrap(text.c_str(), &zero, &all)), text);
}

} // namespace

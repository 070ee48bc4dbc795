// The name format language: fields, conditional texts on either side of a
// field, and every way a format fails to parse.
#include "in_threads.h"
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// \\ \P\\ \F\\. \M\\\L\, \\S
const char* const Sample = "\\\\ \\P\\\\ \\F\\\\. \\M\\\\\\L\\, \\\\S";

// One row of the writing table. The five parts stand in the argument order of
// GenerateFormattedName, so a row reads like the call it makes, and an empty string stands for a
// part the person does not have.
struct NameCase {
    // Becomes the last piece of the test's name, so within a suite it must be unique and made of
    // letters and digits only.
    const char* name;
    const char* format;
    const char* prefix;
    const char* first;
    const char* middle;
    const char* last;
    const char* suffix;
    const char* expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the row by name;
// without it a failing row would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class Formatting : public testing::TestWithParam<NameCase> {};

// Each format that writes text must also validate, which ties the two functions to one idea of
// what parses.
TEST_P(Formatting, Writes)
{
    const NameCase& c = GetParam();
    EXPECT_STREQ(GenerateFormattedName(c.format, c.prefix, c.first, c.middle, c.last, c.suffix), c.expected);
    EXPECT_EQ(ValidateNameFormat(c.format), 1);
}

// In the format a backslash pair opens a text written after the next field, while a text between
// single backslashes is written before it. In Sample, \\. \M puts ". " after the middle name and
// \, \\S puts ", " before the suffix. Such texts vanish with an empty field, so no middle name
// leaves "John Smith, Esq.", but plain literals stay: "Dear \P \L:" without a prefix keeps both
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Names, Formatting,
    testing::Values(
        NameCase{"SampleNoMiddle", Sample, "Mr.", "John", "", "Smith", "Esq.", "Mr. John Smith, Esq."},
        NameCase{"SampleWithMiddle", Sample, "Mr.", "John", "J", "Smith", "Esq.", "Mr. John J. Smith, Esq."},
        NameCase{"SampleNoPrefixNoSuffix", Sample, "", "John", "", "Smith", "", "John Smith"},
        NameCase{"SampleNoPrefix", Sample, "", "John", "J", "Smith", "Esq.", "John J. Smith, Esq."},
        NameCase{"SampleNoFirst", Sample, "Mr.", "", "J", "Smith", "Esq.", "Mr. J. Smith, Esq."},
        NameCase{"SampleNoLast", Sample, "Mr.", "John", "J", "", "Esq.", "Mr. John J. , Esq."},
        NameCase{"SampleNoSuffix", Sample, "Mr.", "John", "J", "Smith", "", "Mr. John J. Smith"},
        NameCase{"SampleAllEmpty", Sample, "", "", "", "", "", ""},
        NameCase{"EmptyFormat", "", "Mr.", "John", "J", "Smith", "Esq.", ""},
        NameCase{"LiteralsOnly", "no fields here", "Mr.", "John", "J", "Smith", "Esq.", "no fields here"},
        NameCase{"LiteralsStayWhenFieldEmpty", "Dear \\P \\L:", "", "", "", "Smith", "", "Dear  Smith:"},
        NameCase{"EachFieldInOrder", "\\S\\L\\M\\F\\P", "1", "2", "3", "4", "5", "54321"},
        NameCase{"AfterTexts", "\\\\a\\\\b\\F", "", "John", "", "", "", "Johnab"},
        NameCase{"BeforeTexts", "\\1\\\\2\\\\F", "", "John", "", "", "", "12John"},
        NameCase{"BothSidesAroundField", "\\(\\\\\\)\\M", "", "", "J", "", "", "(J)"},
        NameCase{"BothSidesDroppedWithField", "\\L\\(\\\\\\)\\M", "", "", "", "Smith", "", "Smith"},
        NameCase{"BeforeTextOfBlank", "\\L\\ \\\\F", "", "John", "", "Smith", "", "Smith John"},
        NameCase{"EmptyAfterText", "\\\\\\L", "", "", "", "Smith", "", "Smith"},
        NameCase{"FieldRepeated", "\\F-\\F", "", "Jo", "", "", "", "Jo-Jo"},
        NameCase{"LastFirstWithComma", "\\L\\, \\\\F", "", "John", "", "Smith", "", "Smith, John"},
        NameCase{"LastAloneDropsComma", "\\L\\, \\\\F", "", "", "", "Smith", "", "Smith"}),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

struct InvalidCase {
    const char* name;
    const char* format;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class InvalidFormat : public testing::TestWithParam<InvalidCase> {};

// All five parts are filled, so an empty result can only come from the format. In "\F\" the first
// field is good, yet "John" must not appear before the error at the end.
TEST_P(InvalidFormat, FailsAndWritesNothing)
{
    const InvalidCase& c = GetParam();
    EXPECT_EQ(ValidateNameFormat(c.format), 0);
    EXPECT_STREQ(GenerateFormattedName(c.format, "Mr.", "John", "J", "Smith", "Esq."), "");
}

INSTANTIATE_TEST_SUITE_P(
    Names, InvalidFormat,
    testing::Values(InvalidCase{"UnknownLetter", "\\F \\X"},
                    InvalidCase{"SmallLetterField", "\\p"},
                    InvalidCase{"LoneTrailingBackslash", "\\F\\"},
                    InvalidCase{"OnlyBackslash", "\\"},
                    InvalidCase{"UnclosedBeforeText", "\\F\\, "},
                    InvalidCase{"AfterTextAtEnd", "\\F\\\\ "},
                    InvalidCase{"BackslashPairAtEnd", "\\\\"},
                    InvalidCase{"BeforeTextAtEnd", "\\F\\, \\"},
                    InvalidCase{"BeforeTextThenLiteral", "\\, \\x\\F"},
                    InvalidCase{"AfterTextThenBeforeTextAtEnd", "\\\\a\\,\\"},
                    InvalidCase{"SampleWithTrailingBackslash", "\\\\ \\P\\\\ \\F\\\\. \\M\\\\\\L\\, \\\\S\\"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

TEST(Names, NullArgumentsReadAsEmpty)
{
    EXPECT_STREQ(GenerateFormattedName(nullptr, "Mr.", "John", "J", "Smith", "Esq."), "");
    EXPECT_STREQ(GenerateFormattedName(Sample, nullptr, "John", nullptr, "Smith", nullptr), "John Smith");
    EXPECT_STREQ(GenerateFormattedName(Sample, nullptr, nullptr, nullptr, nullptr, nullptr), "");
    // A null format counts as the empty one, which is valid and writes nothing.
    EXPECT_EQ(ValidateNameFormat(nullptr), 1);
}

TEST(Names, MebibyteTexts)
{
    const std::string literal(1 << 20, 'x');
    EXPECT_EQ(GenerateFormattedName(literal.c_str(), "", "", "", "", ""), literal);
    EXPECT_EQ(ValidateNameFormat(literal.c_str()), 1);

    std::string fields;
    std::string expected;
    // Half a mebi of two-character fields makes a format of one mebibyte and a result of the same
    // size.
    for (size_t i = 0; i < (1u << 19); ++i) {
        fields += "\\F";
        expected += "ab";
    }
    EXPECT_EQ(GenerateFormattedName(fields.c_str(), "", "ab", "", "", ""), expected);

    const std::string bigName(1 << 20, 'n');
    EXPECT_EQ(GenerateFormattedName("\\\\!\\L", "", "", "", bigName.c_str(), ""), bigName + "!");

    // These are 524288 backslash pairs, each opening another empty after text, so the parser must
    // get through them all before it can reject the format.
    const std::string pendingOnly(1 << 20, '\\'); // after texts all the way, no field
    EXPECT_EQ(ValidateNameFormat(pendingOnly.c_str()), 0);
}

TEST(Names, ResultsAreKeptPerThread)
{
    tarnwell_test::inThreads(16, [](int i) {
        const std::string first = "First" + std::to_string(i);
        const std::string last = "Last" + std::to_string(i);
        const std::string expected = "Mr. " + first + " " + last;
        for (int round = 0; round < 200; ++round) {
            // The pointer is held across the validation below and read only afterwards, so
            // validating must not disturb the same thread's last result.
            const char* result = GenerateFormattedName(Sample, "Mr.", first.c_str(), "", last.c_str(), "");
            ASSERT_EQ(ValidateNameFormat(Sample), 1);
            // The names carry i, so a buffer shared between threads would show up here as another
            // thread's text.
            ASSERT_EQ(std::string(result), expected);
        }
    });
}

} // namespace

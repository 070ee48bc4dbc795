// Soundex index of a surname: a letter and four digits.
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs GenerateSndxIndex over a table in which every row names the rule it pins. Results go
// through textOf, which copies the returned C string and turns a null pointer into "<null>", so a
// null return cannot pass for an empty text. The second test sends over a mebibyte through the
// same routine.
std::string textOf(const char* p) { return p ? std::string(p) : std::string("<null>"); }

TEST(GenerateSndxIndex, AmericanRulesPaddedToFourDigits)
{
    // Ashcraft shows the H rule: s and c are both 2 and merge across the h, then r, f and t give
    // 6, 1 and 3, hence A2613.
    const struct {
        const char* rule;
        const char* surname;
        const char* expected;
    } cases[] = {
        {"plain", "Smith", "S5300"},
        {"letters coded alike adjacent (m, n)", "Bremner", "B6560"},
        {"same sound for different letters", "Robert", "R1630"},
        {"same sound for different letters", "Rupert", "R1630"},
        {"alike letters across H", "Ashcraft", "A2613"},
        {"alike letters across W", "Bwb", "B0000"},
        {"across H as well", "Bhb", "B0000"},
        {"alike letters across a vowel", "Bab", "B1000"},
        {"Y separates like a vowel", "Byb", "B1000"},
        {"across vowels counted again", "Honeyman", "H5550"},
        {"second letter coded like the first", "Pfister", "P2360"},
        {"first letter's code repeated", "Lloyd", "L3000"},
        {"first letter H", "Hhh", "H0000"},
        {"run of alike letters", "Jackson", "J2500"},
        {"alike letters next to each other", "Tymczak", "T5220"},
        {"cut after four digits", "Washington", "W2523"},
        {"small letters", "smith", "S5300"},
        {"non-letters ignored", "O'Brien", "O1650"},
        {"non-letters separate nothing", "B-b1b", "B0000"},
        {"leading non-letters", "  12smith-jones", "S5325"},
        {"one letter", "A", "A0000"},
        {"no letters", "1234 -'", ""},
        {"empty", "", ""},
        {"bytes beyond ASCII ignored", "\xe9mile", "M4000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + ": " + c.surname);
        EXPECT_EQ(textOf(GenerateSndxIndex(c.surname)), c.expected);
    }
    // Null stays out of the table because the trace joins c.surname to a std::string, which must
    // not be given a null pointer.
    EXPECT_EQ(textOf(GenerateSndxIndex(nullptr)), "");
}

TEST(GenerateSndxIndex, LongSurname)
{
    std::string surname = "Z";
    // The vowels add no digit, so only b, c and d count: 1, 2, 3 and one zero of padding.
    surname.append(std::size_t{1} << 20, 'a');
    surname += "bcd";
    EXPECT_EQ(textOf(GenerateSndxIndex(surname.c_str())), "Z1230");
}

} // namespace

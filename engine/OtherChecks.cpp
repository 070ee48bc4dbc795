// Entries 46-66: names, patterns, expressions, numbers and utilities.
#include "engine/Checks.h"
#include "engine/Samples.h"

namespace engine::checks {
namespace {

using namespace samples;

// The width of 20 takes in the blank after the second "the": the words and their blanks fill 5, 3,
// 4, 4 and 4 characters. The expected text therefore ends in a blank.
bool wrapsFirstLine()
{
    const std::string sample{WrapSample};
    // The routine takes its numbers by address, so they need named variables that live through the
    // call.
    const int32_t start = 0, width = 20;
    return textIs(lib().LineWrap(sample.c_str(), &start, &width), "This is the way the ");
}

// The second call is made only when the first was right; the variable is
// reassigned either way.
bool soundexOfTwoNames()
{
    std::string surname = "Smith";
    // S is kept, m gives 5 and t gives 3, the vowel and the h give nothing, and zeros fill the
    // code up to four digits.
    const bool first = textIs(lib().GenerateSndxIndex(surname.c_str()), "S5300");
    surname = "Bremner";
    // In "Bremner" the neighbouring m and n share the digit 5 and count once, so r, mn and r give
    // 656 and one zero follows.
    return first && textIs(lib().GenerateSndxIndex(surname.c_str()), "B6560");
}

// Needs prepareFixtures to have run. The comparison includes the closing "/" of the path.
bool tempPathAgrees()
{
    const std::string expected = fixtures().TempPath;
    return textIs(lib().IBTempPath(), expected);
}

} // namespace

// Element i is entry 46 + i, so the order must stay that of OtherEntries; an entry without a call
// keeps its place with noCall. Each lambda calls lib() only when the check runs, not while the
// table is initialised.
constinit const std::array<Check, 21> OtherChecks = {
    /* 46 */ [] { return textIs(lib().GenerateFormattedName(NameFormat.data(), "Mr.", "John", "", "Smith", "Esq."), "Mr. John Smith, Esq."); },
    /* 47 */ [] { return lib().ValidateNameFormat(NameFormat.data()) == 1; },
    /* 48 */ [] { return lib().ValidateRegularExpression("") == 1; },
    /* 49 */ [] { return lib().ValidateStringInRE("", "") == 1; },
    /* 50 */ [] { return lib().Debug("Hello world") == 0; },
    /* 51 */ noCall,
    /* 52 */ tempPathAgrees,
    /* 53 */ [] { const int32_t unit = 0; return lib().ValidateCycleExpression("and 3 or >=5 $2000", &unit) == 1; },
    /* 54 */ [] { const int32_t unit = 0; const double amount = 20000.0; return lib().EvaluateCycleExpression("and 12 $20000", &unit, date97(), date98(), &amount) == 1; },
    /* 55 */ [] { return textIs(lib().EvaluateExpression(Expression.data(), Variables.data()), "TRUE"); },
    /* 56 */ [] { const double v = 35.689; return textIs(lib().DollarVal(&v), "$35.69"); },
    /* 57 */ [] { const double v = 35.689; const int32_t decimals = 3; return textIs(lib().FixedPoint(&v, &decimals), "35.689"); },
    /* 58 */ [] { const int32_t a = 3, b = 2; return lib().Modulo(&a, &b) == 1; },
    /* 59 */ [] { const int32_t a = 4, b = 2; return lib().IsDivisibleBy(&a, &b) == 1; },
    // Floating results: exact equality, so a NaN never passes.
    /* 60 */ [] { const double v = 45.689, unit = 1.0; return lib().RoundFloat(&v, &unit) == 46.0; },
    /* 61 */ [] { const double v = 45.689; return lib().Truncate(&v) == 45; },
    /* 62 */ [] { return textIs(lib().IBPassword(SamplePassword.data()), ExpectedPassword); },
    /* 63 */ [] { const double v = -31.0; return lib().DoubleAbs(&v) == 31.0; },
    // The second call only when the first gave 10.
    /* 64 */ [] { const int32_t negative = -10, positive = 10; return lib().IntegerAbs(&negative) == 10 && lib().IntegerAbs(&positive) == 10; },
    /* 65 */ wrapsFirstLine,
    /* 66 */ soundexOfTwoNames,
};

} // namespace engine::checks

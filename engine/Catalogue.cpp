#include "engine/Catalogue.h"

#include "engine/Checks.h"
#include "support/Failure.h"

#include <string>

namespace engine {

const std::array<std::string_view, CatalogueSize> FuncNames = {
    "AddMonth", "AddYear", "AgeInDays", "AgeInDaysThreshold", "AgeInMonths",
    "AgeInMonthsThreshold", "AgeInWeeks", "AgeInWeeksThreshold", "CDOWLong", "CDOWShort",
    "CMonthLong", "CMonthShort", "DayOfMonth", "DayOfWeek", "DayOfYear",
    "MaxDate", "MinDate", "Month", "Quarter", "StripDate",
    "StripTime", "WeekOfYear", "WOY", "Year", "YearOfYear",
    "Character", "CRLF", "FindFirstWord", "FindNextWord", "FindNthWord",
    "FindWord", "FindWordIndex", "Left", "lrTrim", "lTrim",
    "Mid", "PadLeft", "PadRight", "ProperCase", "QPushQueue",
    "Right", "rTrim", "StringLength", "Strip", "StripString",
    "SubStr", "GenerateFormattedName", "ValidateNameFormat", "ValidateRegularExpression", "ValidateStringInRE",
    "Debug", "GetCurrentResultValue", "IBTempPath", "ValidateCycleExpression", "EvaluateCycleExpression",
    "EvaluateExpression", "DollarVal", "FixedPoint", "Modulo", "IsDivisibleBy",
    "RoundFloat", "Truncate", "IBPassword", "DoubleAbs", "IntegerAbs",
    "LineWrap", "GenerateSndxIndex",
};

namespace {

constexpr int32_t TextStart = checks::DateChecks.size();
constexpr int32_t OtherStart = TextStart + checks::TextChecks.size();
static_assert(OtherStart + checks::OtherChecks.size() == CatalogueSize);

} // namespace

bool TestFunction(int32_t index)
{
    // Unsigned, so that a negative index falls outside as well.
    if (static_cast<uint32_t>(index) > static_cast<uint32_t>(CatalogueSize - 1))
        return false;
    if (index < TextStart)
        return checks::DateChecks[index]();
    if (index < OtherStart)
        return checks::TextChecks[index - TextStart]();
    return checks::OtherChecks[index - OtherStart]();
}

void TestAllFunctions()
{
    for (int32_t index = 0; index < CatalogueSize; ++index)
        if (!TestFunction(index))
            throw Failure("Error executing function #" + std::to_string(index) + ", " + std::string(FuncNames[index]));
}

} // namespace engine

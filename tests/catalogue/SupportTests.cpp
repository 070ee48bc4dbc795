// The host services: messages, the temporary directory and files, and the
// host date-time value with its m/d/yyyy text.
#include "support/Failure.h"
#include "support/StdFuncs.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

using stdfuncs::dateValue;

struct FullStopCase {
    std::string message;
    std::string shown;
};

TEST(WithFullStop, AddsOneOnlyAfterCharactersSortingAfterTheFullStop)
{
    const FullStopCase cases[] = {
        {"", ""},
        {"Bad WeekOfYear: 1/1/1000", "Bad WeekOfYear: 1/1/1000."},
        {"Error executing function #0, AddMonth", "Error executing function #0, AddMonth."},
        {"SetDebuggerOutput(\"STDOUT\") failed", "SetDebuggerOutput(\"STDOUT\") failed."},
        {"CloseDebuggerOutput failed.", "CloseDebuggerOutput failed."},
        {"All tests pass!", "All tests pass!"},
        {"ends in a bracket)", "ends in a bracket)"},
        {"ends in a dash -", "ends in a dash -"},
        {"ends in a slash /", "ends in a slash /."},
        {"ends in a digit 0", "ends in a digit 0."},
        {"ends in a byte above 127 \xE9", "ends in a byte above 127 \xE9."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withFullStop(c.message), c.shown) << "message: " << c.message;
}

TEST(TempPath, EndsInExactlyOneAddedSeparator)
{
    struct Case {
        std::optional<std::string> tmpdir; // nullopt: unset
        const char* path;
    };
    const Case cases[] = {
        {std::nullopt, "/tmp/"},
        {"", "/tmp/"},
        {"/var/scratch", "/var/scratch/"},
        {"/var/scratch/", "/var/scratch/"},
        {"relative", "relative/"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        const testsupport::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(stdfuncs::readTempPath(), c.path) << "TMPDIR=" << c.tmpdir.value_or("(unset)");
    }
}

class TempFiles : public testing::Test {
protected:
    testsupport::TempDir temp{"support-tests"};
    std::string dir_ = temp.path() + "/";
};

TEST_F(TempFiles, MakesANewEmptyFileWithThePrefixInTheDirectory)
{
    const std::string first = stdfuncs::MakeTempFileName(dir_, "ful");
    const std::string second = stdfuncs::MakeTempFileName(dir_, "ful");
    for (const auto& path : {first, second}) {
        EXPECT_TRUE(path.starts_with(dir_ + "ful")) << path;
        EXPECT_EQ(path.find('/', dir_.size()), std::string::npos) << path;
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), 0u) << path;
    }
    EXPECT_NE(first, second);
}

TEST_F(TempFiles, GivesTheEmptyTextWhenNoFileCanBeMade)
{
    EXPECT_EQ(stdfuncs::MakeTempFileName(dir_ + "missing/", "ful"), "");
    EXPECT_EQ(stdfuncs::MakeTempFileName("/proc/", "ful"), "");
}

TEST(HostDateValue, CountsDaysFromTheThirtiethOfDecember1899)
{
    struct Case {
        int32_t year, month, day;
        double value;
    };
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1899, 12, 29, -1},
        {1900, 3, 1, 61},  // 1900 has no 29 February
        {2000, 3, 1, 36586}, {1000, 1, 1, -328716}, {3000, 1, 1, 401769},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dateValue(c.year, c.month, c.day), c.value) << c.year << "-" << c.month << "-" << c.day;
        const auto split = stdfuncs::splitDate(c.value + 0.75);
        EXPECT_EQ(split.year, c.year);
        EXPECT_EQ(split.month, c.month);
        EXPECT_EQ(split.day, c.day);
    }
    // The whole span of the week sweep, both bounds included.
    EXPECT_EQ(dateValue(3000, 1, 1) - dateValue(1000, 1, 1) + 1, 730486);
}

TEST(HostDateValue, TimeOfDayNeverMovesTheDayBackOrForward)
{
    // A negative value with a time of day still belongs to the day at its floor.
    EXPECT_EQ(stdfuncs::DateYear(-0.25), 1899);
    EXPECT_EQ(stdfuncs::splitDate(-0.25).day, 29);
    EXPECT_EQ(stdfuncs::DateYear(dateValue(1999, 12, 31) + 0.999), 1999);
    EXPECT_EQ(stdfuncs::DateYear(dateValue(2000, 1, 1)), 2000);
    EXPECT_EQ(stdfuncs::DateYear(dateValue(1000, 1, 1)), 1000);
}

TEST(HostDateValue, DayOfWeekCountsFromSunday)
{
    EXPECT_EQ(stdfuncs::dayOfWeek(dateValue(1000, 1, 1)), 4); // Wednesday
    EXPECT_EQ(stdfuncs::dayOfWeek(dateValue(1998, 1, 1)), 5); // Thursday
    EXPECT_EQ(stdfuncs::dayOfWeek(dateValue(1998, 1, 4)), 1); // Sunday
    EXPECT_EQ(stdfuncs::dayOfWeek(dateValue(1899, 12, 30)), 7); // Saturday
    EXPECT_EQ(stdfuncs::dayOfWeek(dateValue(2999, 12, 31)), 3); // Tuesday
}

TEST(HostDateValue, NextDayAgreesWithSplittingTheNextValue)
{
    const double first = stdfuncs::dateValue(999, 12, 25), last = stdfuncs::dateValue(3000, 1, 8);
    stdfuncs::CivilDate carried = stdfuncs::splitDate(first);
    for (double value = first; value < last; value += 1) {
        carried = stdfuncs::nextDay(carried);
        const stdfuncs::CivilDate split = stdfuncs::splitDate(value + 1);
        ASSERT_EQ(std::tie(carried.year, carried.month, carried.day), std::tie(split.year, split.month, split.day))
            << "after " << stdfuncs::formatDate(value);
    }
}

TEST(ParseDate, ReadsMonthDayYear)
{
    struct Case {
        const char* text;
        int32_t year, month, day;
    };
    const Case cases[] = {
        {"1/1/1000", 1000, 1, 1},     {"1/1/3000", 3000, 1, 1},     {"12/30/2001", 2001, 12, 30},
        {"01/02/1998", 1998, 1, 2},   {" 2/29/2000 ", 2000, 2, 29}, {"\t3/4/1999", 1999, 3, 4},
        {"1/1/00", 2000, 1, 1},       {"1/1/49", 2049, 1, 1},       {"1/1/50", 1950, 1, 1},
        {"12/1/97", 1997, 12, 1},     {"1/1/5", 2005, 1, 1},        {"1/1/999", 999, 1, 1},
        {"1/1/0098", 98, 1, 1},       {"2/29/1600", 1600, 2, 29},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdfuncs::parseDate(c.text), dateValue(c.year, c.month, c.day)) << "text: '" << c.text << "'";
}

TEST(ParseDate, RejectsAnythingElseNamingTheText)
{
    const char* cases[] = {
        "", "   ", "abc", "1/1", "1//2000", "/1/2000", "1/1/", "1-1-2000", "1.1.2000",
        "1/1/2000x", "x1/1/2000", "1/1/20000", "100/1/2000", "1/100/2000",
        "0/1/2000", "13/1/2000", "1/0/2000", "1/32/2000", "4/31/2000", "2/29/1900",
        "2/29/1999", "2/30/2000", "1/1/0000", "1 /1/2000", "+1/1/2000", "1/1/-5",
    };
    for (const char* text : cases) {
        try {
            stdfuncs::parseDate(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), "'" + std::string(text) + "' is not a valid date");
        }
    }
}

TEST(FormatDate, WritesMonthAndDayWithoutZerosAndAFourDigitYear)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {dateValue(2001, 12, 30), "12/30/2001"},
        {dateValue(1000, 1, 1), "1/1/1000"},
        {dateValue(3000, 1, 1), "1/1/3000"},
        {dateValue(999, 3, 5), "3/5/0999"},
        {dateValue(1998, 1, 1) + 0.99, "1/1/1998"},
        {-0.5, "12/29/1899"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stdfuncs::formatDate(c.value), c.text);
}

TEST(FormatDate, RoundTripsThroughParseDate)
{
    for (double day = dateValue(1000, 1, 1); day <= dateValue(3000, 1, 1); day += 997)
        EXPECT_EQ(stdfuncs::parseDate(stdfuncs::formatDate(day)), day) << stdfuncs::formatDate(day);
}

} // namespace

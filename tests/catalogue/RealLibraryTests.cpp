// The engine against the real routine library: everything passes, and
// nothing is left behind.
#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Fixtures.h"
#include "catalogue/SinglePass.h"
#include "catalogue/WeekSweep.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"
#include "tests/catalogue/BoundLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using catalogue::fixtures;

std::tm decoded(const ISC_QUAD& date)
{
    std::tm tm{};
    ibase::isc_decode_date(&date, &tm);
    return tm;
}

TEST(Fixtures, AreFirstJanuary1998And1997AtMidnight)
{
    const std::tm d98 = decoded(fixtures().Date98);
    const std::tm d97 = decoded(fixtures().Date97);
    EXPECT_EQ(d98.tm_mday, 1);
    EXPECT_EQ(d98.tm_mon, 0);
    EXPECT_EQ(d98.tm_year, 98);
    EXPECT_EQ(d97.tm_year, 97);
    EXPECT_EQ(d97.tm_mday, 1);
    EXPECT_EQ(d97.tm_mon, 0);
    EXPECT_EQ(fixtures().Date98.time, 0u);
    EXPECT_EQ(fixtures().Date97.time, 0u);
    EXPECT_EQ(fixtures().Date98.date - fixtures().Date97.date, 365);
}

TEST(Fixtures, TempPathIsThePrivateDirectoryWithItsSeparator)
{
    EXPECT_EQ(fixtures().TempPath, enginetest::privateTempDir());
}

TEST(Catalogue, NamesTheSixtySevenEntriesInOrder)
{
    EXPECT_EQ(catalogue::FuncNames.size(), 67u);
    EXPECT_EQ(catalogue::FuncNames[0], "AddMonth");
    EXPECT_EQ(catalogue::FuncNames[21], "WeekOfYear");
    EXPECT_EQ(catalogue::FuncNames[24], "YearOfYear");
    EXPECT_EQ(catalogue::FuncNames[34], "lTrim");
    EXPECT_EQ(catalogue::FuncNames[46], "GenerateFormattedName");
    EXPECT_EQ(catalogue::FuncNames[62], "IBPassword");
    EXPECT_EQ(catalogue::FuncNames[66], "GenerateSndxIndex");
}

TEST(TestFunction, EveryEntryPasses)
{
    for (int32_t index = 0; index < catalogue::CatalogueSize; ++index)
        EXPECT_TRUE(catalogue::TestFunction(index)) << index << " " << catalogue::FuncNames[index];
}

TEST(TestFunction, IndexesOutsideTheCatalogueFail)
{
    for (int32_t index : {67, -1, 68, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_FALSE(catalogue::TestFunction(index)) << index;
}

TEST(TestAllFunctions, Returns)
{
    EXPECT_NO_THROW(catalogue::TestAllFunctions());
}

TEST(SinglePass, PassesInStepOrderAndLeavesNoTemporaryFile)
{
    std::vector<std::string> steps;
    catalogue::SinglePass([&](std::string_view step, const std::string* failure) {
        EXPECT_EQ(failure, nullptr) << step << ": " << *failure;
        steps.emplace_back(step);
    });
    const std::vector<std::string> expected = {
        "SetDebuggerOutput(\"STDOUT\")", "first pass", "CloseDebuggerOutput",
        "MakeTempFileName", "SetDebuggerOutput(\"<file>\")", "second pass",
        "CloseDebuggerOutput(\"<file>\")", "delete temporary file",
    };
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(enginetest::filesStartingWith("ful").empty());
}

TEST(WeekSweep, Passes)
{
    EXPECT_NO_THROW(catalogue::TestWeekRoutines());
}

TEST(WeekSweep, DateTimeToIscDateGivesMidnightOfTheDay)
{
    ISC_QUAD date{};
    catalogue::DateTimeToIscDate(stdfuncs::dateValue(1998, 1, 1) + 0.75, date);
    EXPECT_EQ(date, fixtures().Date98);

    struct Case {
        int32_t year, month, day;
    };
    for (const Case c : {Case{1000, 1, 1}, Case{1899, 12, 30}, Case{1600, 2, 29}, Case{3000, 1, 1}}) {
        catalogue::DateTimeToIscDate(stdfuncs::dateValue(c.year, c.month, c.day), date);
        const std::tm tm = decoded(date);
        EXPECT_EQ(tm.tm_year + 1900, c.year);
        EXPECT_EQ(tm.tm_mon + 1, c.month);
        EXPECT_EQ(tm.tm_mday, c.day);
        EXPECT_EQ(date.time, 0u);
    }
}

// The binder records the file the loader opened for the name it was given.
TEST(Binding, RecordsTheFileItOpened)
{
    const std::string& file = bindings::boundLibraryFile();
    EXPECT_TRUE(file.starts_with("/")) << file;
    EXPECT_EQ(std::filesystem::canonical(file), std::filesystem::canonical(CATALOGUE_TEST_LIBRARY_FILE));
}

// Binding errors name the file or the routine, and leave the bound table as
// it was.
TEST(Binding, AMissingLibraryIsNamed)
{
    try {
        bindings::bindTarnwell("/nonexistent/libmissing.so");
        ADD_FAILURE() << "bound a missing library";
    } catch (const Failure& failure) {
        EXPECT_TRUE(std::string(failure.what()).starts_with("cannot load routine library \"/nonexistent/libmissing.so\": "))
            << failure.what();
        EXPECT_EQ(std::string(failure.what()).find('\n'), std::string::npos);
    }
    EXPECT_NO_THROW(catalogue::TestAllFunctions());
}

TEST(Binding, AMissingRoutineIsNamed)
{
    // The client library exports none of the routines.
    try {
        bindings::bindTarnwell(ibase::ClientLibrary);
        ADD_FAILURE() << "bound a library without the routines";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "routine \"AddMonth\" not found in \"libfbclient.so.2\"");
    }
    EXPECT_NO_THROW(catalogue::TestAllFunctions());
    EXPECT_EQ(std::filesystem::canonical(bindings::boundLibraryFile()),
              std::filesystem::canonical(CATALOGUE_TEST_LIBRARY_FILE));
}

TEST(Binding, AMissingClientLibraryOrFunctionIsNamed)
{
    try {
        ibase::bindClientLibrary("libmissing-client.so");
        ADD_FAILURE() << "bound a missing client library";
    } catch (const Failure& failure) {
        EXPECT_TRUE(std::string(failure.what()).starts_with("cannot load client library \"libmissing-client.so\": "))
            << failure.what();
    }
    try {
        ibase::bindClientLibrary(bindings::TarnwellLibrary);
        ADD_FAILURE() << "bound a library without the date functions";
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(failure.what()), "function \"isc_encode_date\" not found in \"libtarnwell.so\"");
    }
    EXPECT_EQ(decoded(fixtures().Date98).tm_year, 98);
}

} // namespace

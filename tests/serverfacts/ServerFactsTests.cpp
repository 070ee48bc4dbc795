// What the server does with the test library's functions, asked of the
// embedded engine: the facts the harness's frames and verdicts rest on.
#include "sql/DeclaredCalls.h"
#include "thorough/CivilDates.h"
#include "thorough/ResultBlocks.h"
#include "thorough/ValueText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// This program exports its own ib_util_malloc, as the runner does: the
// engine's copies of it must still hand the engine blocks it knows.
[[maybe_unused]] const bool ownAllocator = !thorough::resultblocks::owned(nullptr);

using sqlcheck::EngineAnswer;
using sqlcheck::EngineQuery;

// The script's statements, each with the module's full path.
std::vector<std::string> declarations()
{
    std::ifstream file(SERVERFACTS_SCRIPT);
    std::stringstream whole;
    whole << file.rdbuf();
    std::vector<std::string> statements;
    std::string text = whole.str();
    const std::string module = "MODULE_NAME 'serverfacts'";
    for (std::size_t at = 0; (at = text.find(module, at)) != std::string::npos;)
        text.replace(at, module.size(), "MODULE_NAME '" SERVERFACTS_LIBRARY "'");
    std::size_t start = text.find("DECLARE");
    while (start != std::string::npos) {
        const std::size_t end = text.find(';', start);
        statements.push_back(text.substr(start, end - start));
        start = text.find("DECLARE", end);
    }
    return statements;
}

struct Fact {
    const char* name;
    EngineQuery query;
    const char* text;  // the answer's text, or null
    const char* error; // a part of the engine's message, or null
};

class ServerFacts : public ::testing::Test {
protected:
    static std::vector<EngineAnswer> ask(const std::vector<EngineQuery>& queries)
    {
        const sqlcheck::EngineRun run = sqlcheck::askEngine({SERVERFACTS_DIRECTORY, declarations(), queries, 60});
        for (const std::string& error : run.declarationErrors)
            EXPECT_EQ(error, "");
        return run.answers;
    }
};

std::string zeros(std::size_t bytes) { return std::string(2 * bytes, '0'); }

TEST_F(ServerFacts, ArgumentsAndResultsAsTheEngineHandlesThem)
{
    const std::string z16(16, 'z');
    const std::string varchar = "03" "00" "616263" + zeros(13);
    const std::string cstring = "616263" + zeros(14);
    const std::string chars = "616263" + std::string(26, '2').replace(1, 1, "0");
    std::string blanks;
    for (int i = 0; i < 13; ++i)
        blanks += "20";
    const std::string charText = "616263" + blanks;
    const Fact facts[] = {
        {"a VARCHAR sits in a buffer of its declared size, zeroed after the value",
         {"SELECT VarCharBytes(CAST(? AS VARCHAR(16))) FROM RDB$DATABASE", {std::string("abc")}}, varchar.c_str(), nullptr},
        {"the zeroed rest does not depend on an earlier value",
         {"SELECT MAX(VarCharBytes(v)) FROM (SELECT CAST(? AS VARCHAR(16)) v FROM RDB$DATABASE UNION ALL "
          "SELECT CAST('abc' AS VARCHAR(16)) FROM RDB$DATABASE) WHERE v = 'abc'",
          {z16}},
         varchar.c_str(), nullptr},
        {"a CSTRING has zeros after its text to its declared size",
         {"SELECT CStringBytes(CAST(? AS VARCHAR(16))) FROM RDB$DATABASE", {std::string("abc")}}, cstring.c_str(), nullptr},
        {"a CHAR is blank-padded", {"SELECT CharBytes(CAST(? AS CHAR(16))) FROM RDB$DATABASE", {std::string("abc")}},
         charText.c_str(), nullptr},
        {"reading a VARCHAR to its zero byte is right", {"SELECT VarCharToZero(CAST(? AS VARCHAR(16))) FROM RDB$DATABASE", {std::string("")}},
         "0", nullptr},
        {"writing a zero after a value is harmless", {"SELECT ZeroAfterValue(CAST(? AS VARCHAR(16))) FROM RDB$DATABASE", {std::string("")}},
         "0", nullptr},
        {"no NaN argument", {"SELECT ReturnsNaN(CAST(? AS DOUBLE PRECISION)) FROM RDB$DATABASE", {std::string("NaN")}}, nullptr,
         "conversion error"},
        {"no NaN result", {"SELECT ReturnsNaN(CAST(? AS DOUBLE PRECISION)) FROM RDB$DATABASE", {1.0}}, nullptr,
         "Invalid floating point value returned by UDF"},
        {"no infinite result", {"SELECT ReturnsNaN(CAST(? AS DOUBLE PRECISION)) FROM RDB$DATABASE", {-1.0}}, nullptr,
         "Floating point overflow in result from UDF"},
        {"no VARCHAR result longer than declared", {"SELECT LongVarChar() FROM RDB$DATABASE", {}}, nullptr,
         "expected length 80, actual 8197"},
        {"no CSTRING result longer than declared", {"SELECT LongCString() FROM RDB$DATABASE", {}}, nullptr,
         "expected length 80, actual 255"},
        {"a text as long as asked", {"SELECT Repeat(CAST(? AS INTEGER)) FROM RDB$DATABASE", {int32_t{100}}}, nullptr,
         "expected length 80, actual 100"},
        {"a FREE_IT result not from ib_util_malloc is refused", {"SELECT ConstantFreeIt() FROM RDB$DATABASE", {}}, nullptr, "pointer returned in FREE_IT function was not allocated by ib_util_malloc"},
    };
    std::vector<EngineQuery> queries;
    for (const Fact& fact : facts)
        queries.push_back(fact.query);
    const std::vector<EngineAnswer> answers = ask(queries);
    ASSERT_EQ(answers.size(), queries.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(facts[i].name);
        const EngineAnswer& answer = answers[i];
        if (facts[i].text != nullptr) {
            EXPECT_EQ(answer.end, sqlcheck::EngineEnd::Answered) << answer.message;
            EXPECT_EQ(answer.text, facts[i].text);
        } else {
            EXPECT_EQ(answer.end, sqlcheck::EngineEnd::Raised);
            EXPECT_NE(answer.message.find(facts[i].error), std::string::npos) << answer.message;
        }
    }
}

// A CHAR result comes back whole, the bytes its function left unwritten too.
TEST_F(ServerFacts, ACharResultComesBackWithItsUnwrittenBytes)
{
    const std::vector<EngineAnswer> answers = ask({{"SELECT CAST(HalfWrittenChar() AS VARCHAR(100)) FROM RDB$DATABASE", {}}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].end, sqlcheck::EngineEnd::Answered) << answers[0].message;
    EXPECT_EQ(answers[0].text.size(), 80u);
    EXPECT_EQ(answers[0].text.substr(0, 2), std::string("x\0", 2));
}

// Every day of the calendar's edges in each year 1 to 9999, and the day and
// time words outside it that the runs' date arithmetic makes, are written by
// the printer exactly as the engine writes them.
TEST_F(ServerFacts, TheEngineWritesEveryDateAsThePrinterDoes)
{
    ibase::bindClientLibrary();
    std::vector<ISC_QUAD> dates;
    for (int year = 1; year <= 9999; ++year)
        for (const auto& [month, day] : {std::pair{1, 1}, {2, 28}, {3, 1}, {12, 31}})
            dates.push_back(thorough::dateOf(year, month, day, year % 7 == 0 ? thorough::LastTick : 0));
    // Outside the years 1 to 9999, to the ends of the day word, and time
    // words of more than a day.
    for (int64_t day = INT32_MIN; day <= INT32_MAX; day += 9876543)
        dates.push_back({static_cast<int32_t>(day), 0});
    for (const int32_t day : {INT32_MIN, INT32_MIN + 1, -34500000, -1401000, -700000, -679000, -678576, 2973484, INT32_MAX})
        dates.push_back({day, 0});
    for (const uint32_t time : {thorough::TicksPerDay, thorough::TicksPerDay + 1, 1000000000u, UINT32_MAX})
        dates.push_back({0, time});
    // Many dates a query, joined by '|'.
    std::vector<EngineQuery> queries;
    std::vector<std::string> expected;
    constexpr std::size_t PerQuery = 300;
    for (std::size_t first = 0; first < dates.size(); first += PerQuery) {
        std::string sql = "SELECT ";
        std::string texts;
        for (std::size_t i = first; i < std::min(dates.size(), first + PerQuery); ++i) {
            if (i > first) {
                sql += " || '|' || ";
                texts += "|";
            }
            sql += "CAST(StampOf(" + std::to_string(dates[i].date) + ", " + std::to_string(static_cast<int32_t>(dates[i].time))
                   + ") AS VARCHAR(40))";
            texts += thorough::engineText(dates[i], bindings::Type::Date);
        }
        queries.push_back({sql + " FROM RDB$DATABASE", {}});
        expected.push_back(texts);
    }
    const std::vector<EngineAnswer> answers = ask(queries);
    ASSERT_EQ(answers.size(), expected.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
        ASSERT_EQ(answers[i].end, sqlcheck::EngineEnd::Answered) << answers[i].message;
        EXPECT_EQ(answers[i].text, expected[i]);
    }
}

} // namespace

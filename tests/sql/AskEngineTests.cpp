// One query asked of the engine, and how it ended: answered, raised, the
// engine's process died, or the query hung. The fixture library
// (EngineFixture.cpp) has one function per end; a function that hands back
// its argument's bytes shows how the server passes texts.
#include "sql/DeclaredCalls.h"
#include "support/Failure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using sqlcheck::EngineEnd;
using testsupport::ScopedEnv;
using testsupport::TempDir;

std::string declaration(const std::string& name, const std::string& types, const std::string& entry)
{
    return "DECLARE EXTERNAL FUNCTION " + name + " " + types + " ENTRY_POINT '" + entry + "' MODULE_NAME '"
           + ENGINE_FIXTURE + "'";
}

const std::vector<std::string>& fixtureDeclarations()
{
    static const std::vector<std::string> all = {
        declaration("CSTRING_BYTES", "CSTRING(8) RETURNS CSTRING(80)", "fx_cstring_bytes"),
        declaration("VARCHAR_BYTES", "VARCHAR(8) RETURNS CSTRING(80)", "fx_varchar_bytes"),
        declaration("CHAR_BYTES", "CHAR(8) RETURNS CSTRING(80)", "fx_char_bytes"),
        declaration("SEGV_ON", "INTEGER RETURNS INTEGER BY VALUE", "fx_segv_on"),
        declaration("HANG_ON", "INTEGER RETURNS INTEGER BY VALUE", "fx_hang_on"),
        declaration("ABORT_ON", "INTEGER RETURNS INTEGER BY VALUE", "fx_abort_on"),
        declaration("NAN_ON", "DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE", "fx_nan_on"),
        declaration("VARCHAR_OF", "INTEGER RETURNS VARCHAR(80)", "fx_varchar_of"),
        declaration("CSTRING_OF", "INTEGER RETURNS CSTRING(80)", "fx_cstring_of"),
        declaration("LONG_CSTRING_OF", "INTEGER RETURNS CSTRING(32767)", "fx_cstring_of"),
        declaration("CONSTANT", "INTEGER RETURNS CSTRING(16) FREE_IT", "fx_constant"),
        declaration("PRINTS", "INTEGER RETURNS INTEGER BY VALUE", "fx_prints"),
    };
    return all;
}

struct Case {
    const char* query;
    EngineEnd end;
    std::string says; // the answer's text, or a part of the message
};

class AskEngine : public testing::Test {
protected:
    sqlcheck::EngineRun ask(const std::vector<Case>& cases, const std::vector<std::string>& declarations = fixtureDeclarations())
    {
        sqlcheck::EngineQuestion question;
        question.udfDirectory = fs::path(ENGINE_FIXTURE).parent_path().string();
        question.declarations = declarations;
        question.queryLimit = 1;
        for (const Case& c : cases)
            question.queries.push_back({c.query, {}});
        return sqlcheck::askEngine(question, SQL_TEST_MODULE);
    }

    TempDir temp{"ask-engine-test"};
    ScopedEnv tmpdir{"TMPDIR", temp.path()};
};

TEST_F(AskEngine, EachEndOfAQueryIsTold)
{
    // In this order: every end but the last is followed by a query that
    // must still be answered, in a fresh copy of the engine's process.
    const std::vector<Case> cases = {
        {"SELECT SEGV_ON(0) FROM RDB$DATABASE", EngineEnd::Answered, "0"},
        // The engine meets the fault and ends its process (by signal 6 as
        // Debian builds it; a sanitizer's handler may end it otherwise).
        {"SELECT SEGV_ON(1) FROM RDB$DATABASE", EngineEnd::Died, "The database engine process ended"},
        {"SELECT SEGV_ON(2) FROM RDB$DATABASE", EngineEnd::Answered, "2"},
        {"SELECT ABORT_ON(1) FROM RDB$DATABASE", EngineEnd::Died, "The database engine process ended"},
        {"SELECT HANG_ON(1) FROM RDB$DATABASE", EngineEnd::Hung, "the query did not return within 1 s"},
        {"SELECT HANG_ON(3) FROM RDB$DATABASE", EngineEnd::Answered, "3"},
        {"SELECT NAN_ON(1) FROM RDB$DATABASE", EngineEnd::Raised, "Invalid floating point value returned by UDF"},
        {"SELECT VARCHAR_OF(8197) FROM RDB$DATABASE", EngineEnd::Raised, "string right truncation"},
        {"SELECT VARCHAR_OF(80) FROM RDB$DATABASE", EngineEnd::Answered, std::string(80, 'v').c_str()},
        {"SELECT CSTRING_OF(255) FROM RDB$DATABASE", EngineEnd::Raised, "string right truncation"},
        // The engine keeps a text's length in 16 bits: a longer CSTRING
        // result is cut to its length modulo 65536, with no error when
        // that fits the declared size.
        {"SELECT CHAR_LENGTH(LONG_CSTRING_OF(65536 + 100)) FROM RDB$DATABASE", EngineEnd::Answered, "100"},
        {"SELECT CHAR_LENGTH(LONG_CSTRING_OF(65536 + 32768)) FROM RDB$DATABASE", EngineEnd::Raised,
         "string right truncation; expected length 32767, actual 32768"},
        {"SELECT CONSTANT(1) FROM RDB$DATABASE", EngineEnd::Raised,
         "pointer returned in FREE_IT function was not allocated by ib_util_malloc"},
        {"SELECT PRINTS(5) FROM RDB$DATABASE", EngineEnd::Answered, "5"},
        {"SELECT NO_SUCH(1) FROM RDB$DATABASE", EngineEnd::Raised, "NO_SUCH"},
        // Texts by reference sit in a buffer of their declared size, the
        // rest zeroed, or blank-padded for a CHAR.
        {"SELECT CSTRING_BYTES('abc') FROM RDB$DATABASE", EngineEnd::Answered, "616263000000000000"},
        {"SELECT VARCHAR_BYTES('abc') FROM RDB$DATABASE", EngineEnd::Answered, "03006162630000000000"},
        {"SELECT CHAR_BYTES('abc') FROM RDB$DATABASE", EngineEnd::Answered, "6162632020202020"},
    };
    const sqlcheck::EngineRun run = ask(cases);
    ASSERT_EQ(run.answers.size(), cases.size());
    for (const std::string& error : run.declarationErrors)
        EXPECT_EQ(error, "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].query);
        const sqlcheck::EngineAnswer& answer = run.answers[i];
        EXPECT_EQ(answer.end, cases[i].end) << answer.message << answer.text;
        if (answer.end == EngineEnd::Answered)
            EXPECT_EQ(answer.text, cases[i].says);
        else
            EXPECT_NE(answer.message.find(cases[i].says), std::string::npos) << answer.message;
    }
    EXPECT_TRUE(temp.entries().empty());
}

// Once a function's query hangs, its later ones are left out, the other
// functions' still asked.
TEST_F(AskEngine, AFunctionsQueriesAfterItsHangAreLeftOut)
{
    sqlcheck::EngineQuestion question;
    question.udfDirectory = fs::path(ENGINE_FIXTURE).parent_path().string();
    question.declarations = fixtureDeclarations();
    question.queryLimit = 1;
    const struct {
        const char* query;
        std::size_t function;
        EngineEnd end;
        const char* says;
    } cases[] = {
        {"SELECT HANG_ON(3) FROM RDB$DATABASE", 0, EngineEnd::Answered, "3"},
        {"SELECT HANG_ON(1) FROM RDB$DATABASE", 0, EngineEnd::Hung, "the query did not return within 1 s"},
        {"SELECT SEGV_ON(0) FROM RDB$DATABASE", 1, EngineEnd::Answered, "0"},
        {"SELECT HANG_ON(1) FROM RDB$DATABASE", 0, EngineEnd::NotAsked, "left out: an earlier query of the function did not return within 1 s"},
        {"SELECT HANG_ON(3) FROM RDB$DATABASE", 0, EngineEnd::NotAsked, "left out"},
        {"SELECT SEGV_ON(2) FROM RDB$DATABASE", 1, EngineEnd::Answered, "2"},
    };
    for (const auto& c : cases) {
        question.queries.push_back({c.query, {}});
        question.functions.push_back(c.function);
    }
    const sqlcheck::EngineRun run = sqlcheck::askEngine(question, SQL_TEST_MODULE);
    ASSERT_EQ(run.answers.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].query);
        const sqlcheck::EngineAnswer& answer = run.answers[i];
        EXPECT_EQ(answer.end, cases[i].end) << answer.message << answer.text;
        EXPECT_NE((answer.end == EngineEnd::Answered ? answer.text : answer.message).find(cases[i].says), std::string::npos)
            << answer.message << answer.text;
    }
    EXPECT_TRUE(temp.entries().empty());
}

} // namespace

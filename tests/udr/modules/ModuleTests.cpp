// Each UDR test module loaded by the embedded engine as its script declares
// it, and each function called: the modules the UDR checks are tested on are
// known to load, and to answer (or fail) as their sources say.
#include "declarations/Declarations.h"
#include "declarations/EngineQueries.h"
#include "declarations/ScriptSplitter.h"
#include "sql/DeclaredCalls.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using sqlcheck::EngineAnswer;
using sqlcheck::EngineEnd;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// The statements of a script of CREATE FUNCTION statements, comments left out.
std::vector<std::string> statementsOf(const std::string& scriptFile)
{
    const std::string script = testsupport::readFile(scriptFile);
    const declarations::LineIndex lines(script);
    const std::string code = declarations::split(script, lines).code;
    std::vector<std::string> statements;
    std::size_t from = 0;
    while (from < code.size()) {
        std::size_t end = code.find(';', from);
        if (end == std::string::npos)
            end = code.size();
        const std::string statement = code.substr(from, end - from);
        if (statement.find_first_not_of(" \t\r\n") != std::string::npos)
            statements.push_back(statement);
        from = end + 1;
    }
    return statements;
}

struct Case {
    std::string query;
    EngineEnd end;
    std::string says; // the answer's text, "<null>" for NULL, or a part of the message
};

void expectAnswers(const sqlcheck::EngineRun& run, const std::vector<Case>& cases)
{
    for (const std::string& error : run.declarationErrors)
        EXPECT_EQ(error, "");
    ASSERT_EQ(run.answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].query);
        const EngineAnswer& answer = run.answers[i];
        EXPECT_EQ(answer.end, cases[i].end) << answer.message << answer.text;
        if (answer.end == EngineEnd::Answered)
            EXPECT_EQ(answer.null ? "<null>" : answer.text, cases[i].says);
        else
            EXPECT_NE(answer.message.find(cases[i].says), std::string::npos) << answer.message;
    }
}

class UdrModule : public testing::Test {
protected:
    // The engine's root gets a copy of `module`, the library's directory
    // is the one it loads UDFs from.
    static sqlcheck::EngineQuestion question(const std::string& module, const std::vector<std::string>& statements)
    {
        sqlcheck::EngineQuestion question;
        question.udfDirectory = fs::path(TARNWELL_LIBRARY).parent_path().string();
        question.udrModules.push_back({module, fs::path(module).filename().string()});
        question.declarations = statements;
        return question;
    }

    sqlcheck::EngineRun ask(const std::string& module, const std::vector<std::string>& statements,
                            const std::vector<Case>& cases, double queryLimit = 120)
    {
        sqlcheck::EngineQuestion question = UdrModule::question(module, statements);
        question.queryLimit = queryLimit;
        for (const Case& c : cases)
            question.queries.push_back({c.query, {}});
        return sqlcheck::askEngine(question, SQL_TEST_MODULE);
    }

    TempDir temp{"udr-module-test"};
    ScopedEnv tmpdir{"TMPDIR", temp.path()};
};

TEST_F(UdrModule, TheExampleModuleAnswers)
{
    const std::vector<std::string> statements = statementsOf(UDR_EXAMPLE_SCRIPT);
    ASSERT_EQ(statements.size(), 2u) << "wait_event and sum_args";
    const std::vector<Case> cases = {
        {"SELECT sum_args(1, 2, 3) FROM RDB$DATABASE", EngineEnd::Answered, "6"},
        {"SELECT sum_args(-5, 0, 5) FROM RDB$DATABASE", EngineEnd::Answered, "0"},
        {"SELECT sum_args(1, NULL, 3) FROM RDB$DATABASE", EngineEnd::Answered, "<null>"},
        // 2^31 - 1 + 1 wraps in the module's 32-bit sum.
        {"SELECT sum_args(2147483647, 1, 0) FROM RDB$DATABASE", EngineEnd::Answered, "-2147483648"},
    };
    expectAnswers(ask(UDR_EXAMPLE_MODULE, statements, cases), cases);
    EXPECT_TRUE(temp.entries().empty());
}

// The engine knows the UDR engine only from the plugins.conf of its root,
// which a question without modules does not get.
TEST_F(UdrModule, WithoutAModuleTheEngineKnowsNoUdrEngine)
{
    sqlcheck::EngineQuestion question = UdrModule::question(UDR_FAULTS_MODULE, statementsOf(UDR_FAULTS_SCRIPT));
    question.udrModules.clear();
    question.queries.push_back({"SELECT 1 FROM RDB$DATABASE", {}});
    const sqlcheck::EngineRun run = sqlcheck::askEngine(question, SQL_TEST_MODULE);
    ASSERT_EQ(run.declarationErrors.size(), question.declarations.size());
    for (const std::string& error : run.declarationErrors)
        EXPECT_NE(error.find("External engine UDR not found"), std::string::npos) << error;
}

// wait_event waits for a database event that no one posts.
TEST_F(UdrModule, TheExampleWaitEventHangs)
{
    const std::vector<Case> cases = {
        {"SELECT wait_event('never posted') FROM RDB$DATABASE", EngineEnd::Hung, "did not return within 2 s"},
    };
    expectAnswers(ask(UDR_EXAMPLE_MODULE, statementsOf(UDR_EXAMPLE_SCRIPT), cases, 2), cases);
}

TEST_F(UdrModule, EachFunctionOfTheFaultModuleDoesWhatItsSourceSays)
{
    const std::vector<Case> cases = {
        {"SELECT larger_of(3, 9) FROM RDB$DATABASE", EngineEnd::Answered, "9"},
        {"SELECT larger_of(NULL, 9) FROM RDB$DATABASE", EngineEnd::Answered, "<null>"},
        {"SELECT reverse_text('abc') FROM RDB$DATABASE", EngineEnd::Answered, "cba"},
        {"SELECT \"IsDivisibleBy\"(12, 4) FROM RDB$DATABASE", EngineEnd::Answered, "1"},
        {"SELECT \"IsDivisibleBy\"(12, 3) FROM RDB$DATABASE", EngineEnd::Answered, "0"}, // the planted answer
        {"SELECT \"IsDivisibleBy\"(NULL, 3) FROM RDB$DATABASE", EngineEnd::Answered, "1"},
        // Right on one attachment: its fault shows under concurrent ones.
        {"SELECT shared_upper('Hello, world') FROM RDB$DATABASE", EngineEnd::Answered, "HELLO, WORLD"},
        {"SELECT leaky_length('abcd') FROM RDB$DATABASE", EngineEnd::Answered, "4"},
        {"SELECT initial_code('A') FROM RDB$DATABASE", EngineEnd::Answered, "65"},
        {"SELECT initial_code('') FROM RDB$DATABASE", EngineEnd::Died, "The database engine process ended"},
        // A fresh engine takes the module again.
        {"SELECT initial_code('z') FROM RDB$DATABASE", EngineEnd::Answered, "122"},
    };
    expectAnswers(ask(UDR_FAULTS_MODULE, statementsOf(UDR_FAULTS_SCRIPT), cases), cases);
    EXPECT_TRUE(temp.entries().empty());
}

// The UDF of the bundled library gives what the fault module's
// "IsDivisibleBy" gives but for its planted answer, NULLs included: a check
// against the library's script has exactly one difference to find.
TEST_F(UdrModule, TheFaultModulesWrongAnswerIsTheOnlyDifferenceFromTheUdf)
{
    const std::vector<std::string> queries = {
        "SELECT \"IsDivisibleBy\"(12, 3) FROM RDB$DATABASE",  "SELECT \"IsDivisibleBy\"(12, 4) FROM RDB$DATABASE",
        "SELECT \"IsDivisibleBy\"(NULL, 3) FROM RDB$DATABASE", "SELECT \"IsDivisibleBy\"(12, NULL) FROM RDB$DATABASE",
        "SELECT \"IsDivisibleBy\"(-2147483648, -1) FROM RDB$DATABASE",
    };
    std::vector<Case> cases;
    for (const std::string& query : queries)
        cases.push_back({query, EngineEnd::Answered, ""});
    const std::string udf = "DECLARE EXTERNAL FUNCTION \"IsDivisibleBy\" INTEGER, INTEGER RETURNS INTEGER BY VALUE "
                            "ENTRY_POINT 'IsDivisibleBy' MODULE_NAME '" TARNWELL_LIBRARY "'";
    const sqlcheck::EngineRun byUdf = ask(UDR_FAULTS_MODULE, {udf}, cases);
    std::vector<std::string> udr;
    for (const std::string& statement : statementsOf(UDR_FAULTS_SCRIPT))
        if (statement.find("\"IsDivisibleBy\"") != std::string::npos)
            udr.push_back(statement);
    const sqlcheck::EngineRun byUdr = ask(UDR_FAULTS_MODULE, udr, cases);
    ASSERT_EQ(byUdf.answers.size(), queries.size());
    ASSERT_EQ(byUdr.answers.size(), queries.size());
    EXPECT_EQ(byUdf.declarationErrors, std::vector<std::string>{""});
    EXPECT_EQ(byUdr.declarationErrors, std::vector<std::string>{""});
    for (std::size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(queries[i]);
        ASSERT_EQ(byUdf.answers[i].end, EngineEnd::Answered) << byUdf.answers[i].message;
        ASSERT_EQ(byUdr.answers[i].end, EngineEnd::Answered) << byUdr.answers[i].message;
        EXPECT_EQ(byUdf.answers[i].null, byUdr.answers[i].null);
        if (i == 0)
            EXPECT_EQ(byUdf.answers[i].text + " " + byUdr.answers[i].text, "1 0");
        else
            EXPECT_EQ(byUdf.answers[i].text, byUdr.answers[i].text);
    }
}

// The port's six functions against the library's UDFs of the same names, as
// the engine answers both: the same inputs, NULLs and long texts included.
class UdrPort : public UdrModule {
protected:
    struct Sample {
        std::string function;
        thorough::Input input;
    };

    static std::vector<Sample> samples()
    {
        using bindings::Value;
        const Value null{};
        const std::string longText(1024, 'x');
        return {
            {"Left", {Value{std::string("Hello world")}, Value{int32_t{5}}}},
            {"Left", {Value{std::string("Hello world")}, Value{int32_t{-1}}}},
            {"Left", {Value{longText}, Value{int32_t{2000}}}},
            {"Left", {null, Value{int32_t{3}}}},
            {"Left", {Value{std::string("abc")}, null}},
            {"ProperCase", {Value{std::string("hello WORLD")}}},
            {"ProperCase", {Value{std::string("")}}},
            {"ProperCase", {null}},
            {"StringLength", {Value{std::string("a b")}}},
            {"StringLength", {Value{std::string("ab\0cd", 5)}}},
            {"StringLength", {Value{longText}}},
            {"StringLength", {null}},
            {"SubStr", {Value{std::string("wor")}, Value{std::string("Hello world")}}},
            {"SubStr", {Value{std::string("")}, Value{std::string("abc")}}},
            {"SubStr", {Value{std::string("z")}, null}},
            {"Modulo", {Value{int32_t{100}}, Value{int32_t{7}}}},
            {"Modulo", {Value{int32_t{-7}}, Value{int32_t{2}}}},
            {"Modulo", {Value{int32_t{INT32_MIN}}, Value{int32_t{-1}}}},
            {"Modulo", {Value{int32_t{5}}, Value{int32_t{0}}}},
            {"Modulo", {null, Value{int32_t{7}}}},
            {"FixedPoint", {Value{35.689}, Value{int32_t{2}}}},
            {"FixedPoint", {Value{-0.5}, Value{int32_t{0}}}},
            {"FixedPoint", {Value{1e300}, Value{int32_t{15}}}},
            {"FixedPoint", {null, Value{int32_t{3}}}},
        };
    }

    // The library's declarations of the port's functions, as its script has them.
    static std::vector<declarations::Declaration> udfDeclarations()
    {
        const declarations::Script script = declarations::readScriptFile(TARNWELL_SCRIPT, false);
        std::vector<declarations::Declaration> chosen;
        for (const char* name : {"Left", "ProperCase", "StringLength", "SubStr", "Modulo", "FixedPoint"})
            for (const declarations::Declaration& d : script.declarations)
                if (d.signature.name == name)
                    chosen.push_back(d);
        return chosen;
    }

    sqlcheck::EngineRun run(const std::string& module, const std::vector<std::string>& statements)
    {
        const std::vector<declarations::Declaration> declared = udfDeclarations();
        sqlcheck::EngineQuestion question = UdrModule::question(module, statements);
        question.queryLimit = 120;
        for (const Sample& sample : samples())
            for (const declarations::Declaration& d : declared)
                if (d.signature.name == sample.function)
                    question.queries.push_back(declarations::engineQuery(d, sample.input).value());
        return sqlcheck::askEngine(question, SQL_TEST_MODULE);
    }

    sqlcheck::EngineRun byUdf()
    {
        std::vector<std::string> statements;
        for (declarations::Declaration d : udfDeclarations()) {
            d.moduleName = TARNWELL_LIBRARY;
            statements.push_back(declarations::declarationSql(d));
        }
        EXPECT_EQ(statements.size(), 6u);
        return run(UDR_PORT_MODULE, statements);
    }

    // "NULL", or the answer's text; how a query failed otherwise.
    static std::string said(const EngineAnswer& answer)
    {
        if (answer.end != EngineEnd::Answered)
            return "end " + std::to_string(static_cast<int>(answer.end)) + ": " + answer.message;
        return answer.null ? "NULL" : answer.text;
    }

    // The samples whose answers differ, as "Modulo #0: 2 / 3".
    static std::vector<std::string> differences(const sqlcheck::EngineRun& udf, const sqlcheck::EngineRun& udr)
    {
        std::vector<std::string> found;
        const std::vector<Sample> all = samples();
        EXPECT_EQ(udf.answers.size(), all.size());
        EXPECT_EQ(udr.answers.size(), all.size());
        for (std::size_t i = 0; i < all.size() && i < udf.answers.size() && i < udr.answers.size(); ++i) {
            EXPECT_EQ(udf.answers[i].end, EngineEnd::Answered) << said(udf.answers[i]);
            if (said(udf.answers[i]) != said(udr.answers[i]))
                found.push_back(all[i].function + " #" + std::to_string(i) + ": " + said(udf.answers[i]) + " / "
                                + said(udr.answers[i]));
        }
        return found;
    }
};

TEST_F(UdrPort, TheFaithfulPortAnswersAsTheUdfs)
{
    const sqlcheck::EngineRun udf = byUdf();
    const sqlcheck::EngineRun udr = run(UDR_PORT_MODULE, statementsOf(UDR_PORT_SCRIPT));
    for (const std::string& error : udr.declarationErrors)
        EXPECT_EQ(error, "");
    EXPECT_EQ(differences(udf, udr), std::vector<std::string>{});
    EXPECT_TRUE(temp.entries().empty());
}

TEST_F(UdrPort, TheChangedPortDiffersInOneAnswer)
{
    const sqlcheck::EngineRun udf = byUdf();
    const sqlcheck::EngineRun udr = run(UDR_PORT_CHANGED_MODULE, statementsOf(UDR_PORT_SCRIPT));
    EXPECT_EQ(differences(udf, udr), std::vector<std::string>{"Modulo #15: 2 / 3"});
}

} // namespace

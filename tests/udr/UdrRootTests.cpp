// The private engine root for UDR modules: the plugins.conf the engine
// needs (only the UDR plugin's path changed), and a UDR of our own created
// and called through a query, which proves the set-up end to end.
#include "sql/DeclaredCalls.h"
#include "tests/support/TestSupport.h"
#include "udr/UdrRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

using sqlcheck::EngineEnd;

TEST(PluginsConf, OnlyTheUdrPathChanges)
{
    const std::string installed = "Plugin = UDR {\n\tModule = $(dir_plugins)/udr_engine\n\tConfig = UDR_config\n}\n\n"
                                  "Config = UDR_config {\n\tpath = $(dir_plugins)/udr\n}\n";
    EXPECT_EQ(udr::pluginsConf(installed, "/tmp/root/udr"),
              "Plugin = UDR {\n\tModule = $(dir_plugins)/udr_engine\n\tConfig = UDR_config\n}\n\n"
              "Config = UDR_config {\n\tpath = /tmp/root/udr\n}\n");
}

TEST(PluginsConf, ABlockWithoutPathOrNoBlockGetsOne)
{
    EXPECT_EQ(udr::pluginsConf("Config = UDR_config {\n}\n", "/d"), "Config = UDR_config {\n\tpath = /d\n}\n");
    EXPECT_EQ(udr::pluginsConf("Plugin = X {\n}\n", "/d"), "Plugin = X {\n}\n\nConfig = UDR_config {\n\tpath = /d\n}\n");
}

class UdrThroughEngine : public testing::Test {
protected:
    sqlcheck::EngineRun ask(const std::vector<std::string>& declarations, const std::vector<sqlcheck::EngineQuery>& queries)
    {
        sqlcheck::EngineQuestion question;
        question.udrModules = {{ECHO_UDR, name()}};
        question.declarations = declarations;
        question.queries = queries;
        question.queryLimit = 10;
        return sqlcheck::askEngine(question, SQL_TEST_MODULE);
    }
    std::string name() const { return fs::path(ECHO_UDR).stem().string().substr(3); } // libNAME.so

    testsupport::TempDir temp{"udr-root-test"};
    testsupport::ScopedEnv tmpdir{"TMPDIR", temp.path()};
};

TEST_F(UdrThroughEngine, AFunctionOfTheModuleIsCreatedAndCalled)
{
    const auto run = ask({"CREATE FUNCTION ECHO_INT (N INTEGER) RETURNS INTEGER EXTERNAL NAME '" + name()
                              + "!echo_int' ENGINE UDR",
                          "CREATE FUNCTION ECHO_HEX (T VARCHAR(40) CHARACTER SET OCTETS) RETURNS VARCHAR(100) CHARACTER SET OCTETS "
                          "EXTERNAL NAME '" + name() + "!echo_hex' ENGINE UDR"},
                         {{"SELECT CAST(ECHO_INT(CAST(? AS INTEGER)) AS VARCHAR(20)) FROM RDB$DATABASE", {int32_t{-7}}},
                          {"SELECT ECHO_INT(NULL) FROM RDB$DATABASE", {}},
                          {"SELECT ECHO_HEX(CAST(? AS VARCHAR(40) CHARACTER SET OCTETS)) FROM RDB$DATABASE", {std::string("a\0b", 3)}}});
    ASSERT_EQ(run.declarationErrors.size(), 2u);
    EXPECT_EQ(run.declarationErrors[0], "");
    EXPECT_EQ(run.declarationErrors[1], "");
    ASSERT_EQ(run.answers.size(), 3u);
    EXPECT_EQ(run.answers[0].end, EngineEnd::Answered) << run.answers[0].message;
    EXPECT_EQ(run.answers[0].text, "-7");
    EXPECT_TRUE(run.answers[1].null);
    EXPECT_EQ(run.answers[2].text, "610062");
}

TEST_F(UdrThroughEngine, AnEntryTheModuleLacksIsRefusedAtCreate)
{
    const auto run = ask({"CREATE FUNCTION NONE_SUCH (N INTEGER) RETURNS INTEGER EXTERNAL NAME '" + name()
                          + "!none_such' ENGINE UDR"},
                         {{"SELECT NONE_SUCH(1) FROM RDB$DATABASE", {}}});
    // The engine refuses it when it is created, without the entry's name.
    EXPECT_NE(run.declarationErrors.at(0).find("Entry point not found"), std::string::npos) << run.declarationErrors.at(0);
    EXPECT_EQ(run.answers.at(0).end, EngineEnd::Raised);
}

} // namespace

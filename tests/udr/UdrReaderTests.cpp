// The reader of CREATE FUNCTION ... EXTERNAL NAME ... ENGINE UDR: the same
// reader as for DECLARE EXTERNAL FUNCTION, with SET TERM, comments, quoting,
// NOT NULL and character sets.
#include "declarations/Declarations.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using declarations::Statements;

declarations::Script read(const std::string& script, bool commented = false)
{
    return declarations::readDeclarations(script, commented, Statements::ExternalRoutines);
}

TEST(UdrReader, ReadsSignatureModuleEntryAndNulls)
{
    const auto script = read("-- a port\n"
                             "create function sum_args (n1 integer, n2 integer not null, \"n3\" varchar(31) character set utf8)\n"
                             "  returns integer not null external name 'udrcpp_example!sum_args!info' engine udr;\n");
    ASSERT_EQ(script.problems.size(), 0u) << script.problems[0].message;
    ASSERT_EQ(script.declarations.size(), 1u);
    const auto& d = script.declarations[0];
    EXPECT_TRUE(d.routine);
    EXPECT_EQ(d.signature.name, "SUM_ARGS");
    EXPECT_EQ(d.moduleName, "udrcpp_example");
    EXPECT_EQ(d.entryPoint, "sum_args");
    EXPECT_EQ(d.externalName, "udrcpp_example!sum_args!info");
    EXPECT_EQ(d.line, 2);
    ASSERT_EQ(d.arguments.size(), 3u);
    EXPECT_TRUE(d.arguments[0].nullAllowed);
    EXPECT_FALSE(d.arguments[1].nullAllowed);
    EXPECT_EQ(d.arguments[2].characterSet, "UTF8");
    EXPECT_EQ(declarations::typeText(d.signature.parameters[2], d.arguments[2]), "VARCHAR(31) CHARACTER SET UTF8");
    EXPECT_FALSE(d.result.nullAllowed);
    EXPECT_EQ(declarations::declarationSql(d), d.sql);
    EXPECT_TRUE(d.unsupported.empty());
}

TEST(UdrReader, SetTermCommentsAndOtherStatements)
{
    const auto script = read("SET TERM ^ ;\n"
                             "CREATE OR ALTER FUNCTION F1 RETURNS DOUBLE PRECISION EXTERNAL NAME 'm!f1' ENGINE UDR^\n"
                             "/* CREATE FUNCTION HIDDEN RETURNS INTEGER EXTERNAL NAME 'm!h' ENGINE UDR; */\n"
                             "CREATE FUNCTION PSQL (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X; END^\n"
                             "DECLARE EXTERNAL FUNCTION OLD INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'o' MODULE_NAME 'o'^\n"
                             "RECREATE FUNCTION F2 (D DATE = NULL, T TIMESTAMP DEFAULT 'NOW') RETURNS NUMERIC(9,2) "
                             "DETERMINISTIC EXTERNAL NAME 'm!f2' ENGINE UDR^\n"
                             "SET TERM ; ^\n");
    ASSERT_EQ(script.problems.size(), 0u) << script.problems[0].message;
    ASSERT_EQ(script.declarations.size(), 2u);
    EXPECT_EQ(script.declarations[0].signature.name, "F1");
    EXPECT_EQ(script.declarations[1].signature.name, "F2");
    EXPECT_EQ(script.declarations[1].result.scale, 2);
    EXPECT_EQ(read("/* CREATE FUNCTION HIDDEN RETURNS INTEGER EXTERNAL NAME 'm!h' ENGINE UDR; */", true).declarations.size(), 1u);
}

struct Refused {
    const char* statement;
    const char* says;
};

TEST(UdrReader, StatementsItCannotReadSayWhy)
{
    const Refused cases[] = {
        {"CREATE FUNCTION F (X CSTRING(8)) RETURNS INTEGER EXTERNAL NAME 'm!f' ENGINE UDR;", "CSTRING is a type of DECLARE"},
        {"CREATE FUNCTION F RETURNS INTEGER EXTERNAL NAME 'mf' ENGINE UDR;", "is not 'module!entry'"},
        {"CREATE FUNCTION F RETURNS INTEGER EXTERNAL NAME m ENGINE UDR;", "EXTERNAL NAME needs a quoted text"},
        {"CREATE FUNCTION F (X INTEGER RETURNS INTEGER EXTERNAL NAME 'm!f' ENGINE UDR;", "expected ',' or ')'"},
        {"CREATE FUNCTION F (X TYPE OF D_NAME) RETURNS INTEGER EXTERNAL NAME 'm!f' ENGINE UDR;", "TYPE OF"},
        {"CREATE FUNCTION F RETURNS INTEGER EXTERNAL NAME 'm!f' ENGINE UDR EXTRA;", "expected the end of the statement"},
    };
    for (const Refused& c : cases) {
        const auto script = read(c.statement);
        ASSERT_EQ(script.problems.size(), 1u) << c.statement;
        EXPECT_EQ(script.problems[0].line, 1) << c.statement;
        EXPECT_NE(script.problems[0].message.find(c.says), std::string::npos) << script.problems[0].message;
    }
}

TEST(UdrReader, WhatItCannotCallIsUnsupportedAndANothingScriptSaysSo)
{
    const auto script = read("CREATE FUNCTION B (X BOOLEAN) RETURNS INTEGER EXTERNAL NAME 'm!b' ENGINE UDR;"
                             "CREATE FUNCTION J RETURNS INTEGER EXTERNAL NAME 'm!j' ENGINE JAVA;");
    ASSERT_EQ(script.declarations.size(), 2u);
    EXPECT_NE(script.declarations[0].unsupported.find("BOOLEAN"), std::string::npos);
    EXPECT_NE(script.declarations[1].unsupported.find("ENGINE JAVA"), std::string::npos);
    const auto none = read("CREATE TABLE T (X INTEGER); DECLARE EXTERNAL FUNCTION F RETURNS INTEGER BY VALUE ENTRY_POINT 'f' MODULE_NAME 'm';");
    ASSERT_EQ(none.problems.size(), 1u);
    EXPECT_EQ(none.problems[0].kind, declarations::ProblemKind::NothingDeclared);
    EXPECT_NE(none.problems[0].message.find("CREATE FUNCTION ... ENGINE UDR"), std::string::npos);
}

} // namespace

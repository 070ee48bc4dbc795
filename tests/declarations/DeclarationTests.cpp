#include "declarations/Declarations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using declarations::readDeclarations;

// `declared` is the normalized form and often differs from `script`, so a case also fixes how the
// spelling is unified.
struct Good {
    const char* script;
    const char* declared; // declarationSql of the one declaration read
};

// What normalizing does can be seen in these pairs. Unquoted names turn to upper case, while
// quoted ones keep their case and their doubled quotes. Short type names are written out, so int
// becomes INTEGER. Left out numbers are filled in: CHAR becomes CHAR(1) and DECIMAL(3) becomes
// DECIMAL(3,0). A character set is dropped. ENTRY_POINT and MODULE_NAME may come in either order
// but are written with the entry point first.
const Good GoodCases[] = {
    {"DECLARE EXTERNAL FUNCTION abs DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf';",
     "DECLARE EXTERNAL FUNCTION ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'"},
    {"declare external function \"MixedCase\" int, smallint by value, bigint null\nreturns cstring(80) free_it\n"
     "module_name 'm' entry_point 'e'",
     "DECLARE EXTERNAL FUNCTION \"MixedCase\" INTEGER, SMALLINT BY VALUE, BIGINT NULL RETURNS CSTRING(80) FREE_IT ENTRY_POINT 'e' MODULE_NAME 'm'"},
    {"DECLARE EXTERNAL FUNCTION f numeric(18,4) by descriptor, decimal(3) , numeric(4,2) RETURNS PARAMETER 1 ENTRY_POINT 'e' MODULE_NAME 'm';",
     "DECLARE EXTERNAL FUNCTION F NUMERIC(18,4) BY DESCRIPTOR, DECIMAL(3,0), NUMERIC(4,2) RETURNS PARAMETER 1 ENTRY_POINT 'e' MODULE_NAME 'm'"},
    {"DECLARE EXTERNAL FUNCTION f CHAR, CHARACTER(3) CHARACTER SET NONE, VARCHAR(10), CHAR VARYING(5), TIMESTAMP, DATE, TIME "
     "RETURNS INTEGER BY DESCRIPTOR ENTRY_POINT 'e' MODULE_NAME 'm';",
     "DECLARE EXTERNAL FUNCTION F CHAR(1), CHAR(3), VARCHAR(10), VARCHAR(5), TIMESTAMP, DATE, TIME RETURNS INTEGER BY DESCRIPTOR ENTRY_POINT 'e' MODULE_NAME 'm'"},
    {"DECLARE EXTERNAL FUNCTION \"it\"\"s\" RETURNS FLOAT BY VALUE ENTRY_POINT 'it''s' MODULE_NAME 'm';",
     "DECLARE EXTERNAL FUNCTION \"it\"\"s\" RETURNS FLOAT BY VALUE ENTRY_POINT 'it''s' MODULE_NAME 'm'"},
    // Comment marks inside quotes, and comments between the words.
    {"DECLARE /* a */ EXTERNAL FUNCTION f -- b\n INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'x--y' MODULE_NAME '/*z*/';",
     "DECLARE EXTERNAL FUNCTION F INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'x--y' MODULE_NAME '/*z*/'"},
    // SET TERM changes the terminator; the last statement may lack one only when it is the last.
    {"SET TERM ^ ;\nDECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE ENTRY_POINT 'a;b' MODULE_NAME 'm'^",
     "DECLARE EXTERNAL FUNCTION F RETURNS INTEGER BY VALUE ENTRY_POINT 'a;b' MODULE_NAME 'm'"},
    // In dialect 1 a DATE is a timestamp and NUMERIC(18) a double.
    {"SET SQL DIALECT 1;\nDECLARE EXTERNAL FUNCTION f DATE, NUMERIC(18) RETURNS DATE ENTRY_POINT 'e' MODULE_NAME 'm';",
     "DECLARE EXTERNAL FUNCTION F TIMESTAMP, DOUBLE PRECISION RETURNS TIMESTAMP ENTRY_POINT 'e' MODULE_NAME 'm'"},
};

TEST(Declarations, GoodStatementsAreRead)
{
    for (const Good& good : GoodCases) {
        SCOPED_TRACE(good.script);
        const auto script = readDeclarations(good.script, false);
        // The fatal checks guard the index below: with a problem reported or no declaration read,
        // element 0 might not exist.
        ASSERT_TRUE(script.problems.empty()) << script.problems[0].message;
        ASSERT_EQ(script.declarations.size(), 1u);
        EXPECT_EQ(declarations::declarationSql(script.declarations[0]), good.declared);
    }
}

TEST(Declarations, WhatTheServerNeedsIsKept)
{
    // The three arguments differ in how they are passed: by address with NULL allowed, by
    // descriptor with a scale, and by descriptor with a length.
    const auto script = readDeclarations(
        "\n\nDECLARE EXTERNAL FUNCTION f int null, numeric(18,4) by descriptor, varchar(20) by descriptor\n"
        "RETURNS PARAMETER 3 ENTRY_POINT 'e' MODULE_NAME 'm';", false);
    ASSERT_EQ(script.declarations.size(), 1u);
    const auto& d = script.declarations[0];
    EXPECT_EQ(d.line, 3);
    // This number counts from 1 as in the SQL text, while the vectors below are indexed from 0, so
    // parameter 3 is element 2.
    EXPECT_EQ(d.returnsParameter, 3);
    // The value comes back through the third argument, so the native function itself is called as
    // one that returns nothing.
    EXPECT_EQ(d.signature.result.type, bindings::Type::Void);
    EXPECT_TRUE(d.arguments[0].nullAllowed);
    // NUMERIC(18,4) is held as a scaled 64-bit integer. With scale 4, the value 1.5 is stored as
    // 15000, so the scale must be kept beside the type or the number could not be read back.
    EXPECT_EQ(d.signature.parameters[1].type, bindings::Type::BigInt);
    EXPECT_EQ(d.signature.parameters[1].passing, bindings::Passing::Descriptor);
    EXPECT_EQ(d.arguments[1].scale, 4);
    EXPECT_TRUE(d.arguments[1].nullAllowed) << "a descriptor carries a null";
    EXPECT_EQ(d.signature.parameters[2].type, bindings::Type::VarChar);
    EXPECT_EQ(d.signature.parameters[2].length, 20);
}

// `line` counts within `script` alone. The test adds the offset of the text it puts in front.
struct Bad {
    const char* script;
    int line;
    const char* message;
};

// Messages begin with the function's name once it has been read. Problems with the name itself, or
// with a quote or comment left open, have no such prefix. Unquoted words are shown in upper case,
// which is why an entry point written as e is reported as 'E'. Limits are tested from outside: 0
// and 40000 for lengths, 19 for a precision of at most 18, and a 33-character name where 31 are
// allowed. The SELECT in the last case is passed over without a problem of its own.
const Bad BadCases[] = {
    {"DECLARE EXTERNAL FUNCTION f INTEGR RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: unknown type 'INTEGR'"},
    {"\nDECLARE EXTERNAL FUNCTION f CSTRING RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", 2,
     "F: argument 1: CSTRING needs a length: CSTRING(n)"},
    {"DECLARE EXTERNAL FUNCTION f CSTRING(0) RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: the length of CSTRING must be 1 to 32767, not 0"},
    {"DECLARE EXTERNAL FUNCTION f VARCHAR(40000) RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: the length of VARCHAR must be 1 to 32765, not 40000"},
    {"DECLARE EXTERNAL FUNCTION f CSTRING(9) BY VALUE RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: CSTRING(9) cannot be passed by value"},
    {"DECLARE EXTERNAL FUNCTION f INTEGER RETURNS TIMESTAMP BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: the result: TIMESTAMP cannot be passed by value"},
    {"DECLARE EXTERNAL FUNCTION f INTEGER BY VALUE NULL RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: NULL needs an argument passed by reference"},
    {"DECLARE EXTERNAL FUNCTION f INTEGER RETURNS INTEGER BY VALUE FREE_IT ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: FREE_IT frees a result returned by address, but this one is returned by value"},
    {"DECLARE EXTERNAL FUNCTION f INTEGER, INTEGER RETURNS PARAMETER 3 ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: RETURNS PARAMETER 3, but the function has 2 arguments"},
    {"DECLARE EXTERNAL FUNCTION f INTEGER BY VALUE RETURNS PARAMETER 1 ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: RETURNS PARAMETER 1 names an argument passed by value"},
    {"DECLARE EXTERNAL FUNCTION f INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: expected ',' or RETURNS after the arguments, found 'ENTRY_POINT'"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE MODULE_NAME 'm';", 1, "F: ENTRY_POINT is missing"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE ENTRY_POINT 'e';", 1, "F: MODULE_NAME is missing"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE ENTRY_POINT e MODULE_NAME 'm';", 1,
     "F: ENTRY_POINT needs a quoted text, found 'E'"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE ENTRY_POINT '' MODULE_NAME 'm';", 1, "F: ENTRY_POINT is empty"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY REFERENCE ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: the result: expected VALUE or DESCRIPTOR after BY, found 'REFERENCE'"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER ENTRY_POINT 'e' ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: ENTRY_POINT is given twice"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm' EXTRA;", 1,
     "F: expected ENTRY_POINT or MODULE_NAME, found 'EXTRA'"},
    {"DECLARE EXTERNAL FUNCTION f NUMERIC(19,2) RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: the precision must be 1 to 18, not 19"},
    {"DECLARE EXTERNAL FUNCTION f NUMERIC(4,5) RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: the scale 5 is greater than the precision 4"},
    {"DECLARE EXTERNAL FUNCTION f DOUBLE RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "F: argument 1: expected PRECISION after DOUBLE, found 'RETURNS'"},
    {"DECLARE EXTERNAL FUNCTION 'f' RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "expected the function's name, found 'f'"},
    {"DECLARE EXTERNAL FUNCTION a_name_of_thirty_three_characters RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';", 1,
     "the name 'A_NAME_OF_THIRTY_THREE_CHARACTERS' is longer than 31 characters"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER ENTRY_POINT 'e MODULE_NAME 'm';", 1, "a quoted text is never closed"},
    {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';\n"
     "DECLARE EXTERNAL FUNCTION F RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';", 2, "F: already declared on line 3"},
    {"select 1 from rdb$database; /* never closed", 1, "a comment that begins here is never closed"},
};

TEST(Declarations, BadStatementsAreReportedWithTheirLineAndTheRestIsRead)
{
    const std::string good = "\nDECLARE EXTERNAL FUNCTION ok RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';";
    for (const Bad& bad : BadCases) {
        SCOPED_TRACE(bad.script);
        // A good declaration before it is still read.
        const auto script = readDeclarations(good + "\n" + bad.script, false);
        // Exactly one problem is expected, so an error in a statement must not set off further
        // reports from the words that follow it.
        ASSERT_EQ(script.problems.size(), 1u);
        EXPECT_EQ(script.problems[0].line, bad.line + 2);
        EXPECT_EQ(script.problems[0].message, bad.message);
        // At least one and not exactly one, because the duplicate case contributes a valid
        // declaration of its own before the repeated one.
        ASSERT_GE(script.declarations.size(), 1u);
        EXPECT_EQ(script.declarations[0].signature.name, "OK");
    }
}

TEST(Declarations, BlobsAndArraysAreReadButNotCalled)
{
    // A BLOB and an array are correct SQL, so they must not be reported as problems. The
    // declaration is kept with a reason in `unsupported`, which lets a caller list it and explain
    // why it is not called.
    const auto script = readDeclarations(
        "DECLARE EXTERNAL FUNCTION b VARCHAR(300) BY DESCRIPTOR, BLOB SUB_TYPE TEXT SEGMENT SIZE 80 RETURNS PARAMETER 2 "
        "ENTRY_POINT 'e' MODULE_NAME 'm';\n"
        "DECLARE EXTERNAL FUNCTION a INTEGER BY SCALAR_ARRAY RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';", false);
    ASSERT_TRUE(script.problems.empty());
    ASSERT_EQ(script.declarations.size(), 2u);
    // The VARCHAR by descriptor in front of the BLOB is supported, so the reason has to name
    // argument 2.
    EXPECT_EQ(script.declarations[0].unsupported,
              "argument 2: a BLOB is passed as a blob handle with callbacks that only the engine provides");
    EXPECT_EQ(script.declarations[1].unsupported,
              "argument 1: BY SCALAR_ARRAY passes an array that only the engine provides");
}

TEST(Declarations, CommentedDeclarationsAreReadOnlyWhenAsked)
{
    // The text mixes the ways a declaration can sit in a comment: a block with a star on each
    // line, a run of dashed lines, and a block on one line. The apostrophe in "it's" must not be
    // taken as the start of a quoted text, or it would swallow the declaration after it.
    const std::string text =
        "/* prose with an apostrophe: it's here\n"
        " * DECLARE EXTERNAL FUNCTION starred\n"
        " *   INTEGER RETURNS INTEGER BY VALUE\n"
        " *   ENTRY_POINT 'e' MODULE_NAME 'm'; */\n"
        "-- DECLARE EXTERNAL FUNCTION dashed INTEGER\n"
        "-- RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';\n"
        "DECLARE EXTERNAL FUNCTION code RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';\n"
        "/* DECLARE EXTERNAL FUNCTION broken RETURNS NOTHING ENTRY_POINT 'e' MODULE_NAME 'm'; */\n";
    // With the flag off just the uncommented declaration counts, and the broken one in the last
    // comment must not be reported either.
    const auto plain = readDeclarations(text, false);
    ASSERT_EQ(plain.declarations.size(), 1u);
    EXPECT_TRUE(plain.problems.empty());

    const auto commented = readDeclarations(text, true);
    // The declarations come in the order of the text, whether or not they stand in a comment.
    ASSERT_EQ(commented.declarations.size(), 3u);
    EXPECT_EQ(commented.declarations[0].signature.name, "STARRED");
    EXPECT_EQ(commented.declarations[0].line, 2);
    EXPECT_EQ(commented.declarations[1].signature.name, "DASHED");
    EXPECT_EQ(commented.declarations[1].line, 5);
    EXPECT_EQ(commented.declarations[2].signature.name, "CODE");
    // Once comments are read, a bad declaration inside one is reported like any other, with its
    // line in the script.
    ASSERT_EQ(commented.problems.size(), 1u);
    EXPECT_EQ(commented.problems[0].line, 8);
    EXPECT_EQ(commented.problems[0].message, "BROKEN: the result: unknown type 'NOTHING'");
}

TEST(Declarations, TheBundledTableMakesAScriptThatReadsBack)
{
    const auto& table = bindings::tarnwellSignatures();
    const auto script = readDeclarations(declarations::declarationScript(table, "tarnwell"), false);
    ASSERT_TRUE(script.problems.empty()) << script.problems[0].message;
    ASSERT_EQ(script.declarations.size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& read = script.declarations[i];
        EXPECT_EQ(read.signature.name, table[i].name);
        EXPECT_EQ(read.entryPoint, table[i].name);
        ASSERT_EQ(read.signature.parameters.size(), table[i].parameters.size()) << table[i].name;
        EXPECT_EQ(read.signature.result.type, table[i].result.type) << table[i].name;
        EXPECT_EQ(read.signature.result.passing, table[i].result.passing) << table[i].name;
        EXPECT_EQ(read.signature.result.length, table[i].result.length) << table[i].name;
        for (std::size_t k = 0; k < table[i].parameters.size(); ++k) {
            EXPECT_EQ(read.signature.parameters[k].type, table[i].parameters[k].type) << table[i].name;
            EXPECT_EQ(read.signature.parameters[k].passing, table[i].parameters[k].passing) << table[i].name;
            EXPECT_EQ(read.signature.parameters[k].length, table[i].parameters[k].length) << table[i].name;
        }
    }
}

// A file that cannot be opened gives an empty string, which the test below takes to mean that the
// scripts are not installed.
std::string debianScript(const char* name)
{
    std::ifstream in(std::filesystem::path(DEBIAN_UDF_DIRECTORY) / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Declarations, DebiansScriptsAreReadWhole)
{
    const std::string ibUdf = debianScript("ib_udf.sql"), fbUdf = debianScript("fbudf.sql");
    // Either script missing skips the whole test, since the totals at the end are taken over both.
    if (ibUdf.empty() || fbUdf.empty())
        GTEST_SKIP() << "the database server's UDF scripts are not installed in " << DEBIAN_UDF_DIRECTORY;
    // Comments are read as well, because many of the declarations in this script stand inside
    // them. The exact counts, 37 here and 29 below, show that none is lost or read twice.
    const auto ib = readDeclarations(ibUdf, true);
    EXPECT_TRUE(ib.problems.empty());
    EXPECT_EQ(ib.declarations.size(), 37u);
    EXPECT_LT(readDeclarations(ibUdf, false).declarations.size(), 37u) << "most stand inside comments";
    const auto fb = readDeclarations(fbUdf, true);
    EXPECT_TRUE(fb.problems.empty());
    EXPECT_EQ(fb.declarations.size(), 29u);
    std::size_t descriptors = 0, resultParameters = 0, freed = 0;
    for (const auto* script : {&ib, &fb})
        for (const auto& d : script->declarations) {
            // Adding a comparison adds 1 when it holds and 0 when it does not, so these are plain
            // counts over both scripts.
            resultParameters += d.returnsParameter > 0;
            freed += d.freeIt;
            for (const auto& p : d.signature.parameters)
                descriptors += p.passing == bindings::Passing::Descriptor;
        }
    // These show that the less common clauses were really recognized. The counts of declarations
    // alone would still match if BY DESCRIPTOR, RETURNS PARAMETER or FREE_IT were read and then
    // forgotten.
    EXPECT_GT(descriptors, 0u);
    EXPECT_GT(resultParameters, 0u);
    EXPECT_GT(freed, 0u);
}

} // namespace

namespace {

std::string declarationOf(const char* name, const char* terminator)
{
    return std::string("DECLARE EXTERNAL FUNCTION ") + name + " RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm'"
           + terminator + "\n";
}

std::vector<std::string> namesOf(const declarations::Script& script)
{
    std::vector<std::string> names;
    for (const auto& d : script.declarations)
        names.push_back(d.signature.name);
    return names;
}

TEST(Declarations, TerminatorsOfAnyLengthKeepEveryStatement)
{
    for (const char* terminator : {"^", "!!", "^^^", "#END#"}) {
        SCOPED_TRACE(terminator);
        const std::string text = declarationOf("BEFORE", ";") + "SET TERM " + terminator + " ;\n"
                                 + declarationOf("INSIDE", terminator) + declarationOf("ALSO", terminator)
                                 + "SET TERM ; " + terminator + "\n" + declarationOf("AFTER", ";");
        const auto script = readDeclarations(text, false);
        EXPECT_TRUE(script.problems.empty()) << script.problems[0].message;
        EXPECT_EQ(namesOf(script), (std::vector<std::string>{"BEFORE", "INSIDE", "ALSO", "AFTER"}));
        EXPECT_EQ(script.declarations[3].line, 6);
    }
}

TEST(Declarations, ANulByteIsNeverCutAway)
{
    using namespace std::string_literals;
    const struct {
        std::string script;
        std::string message;
    } cases[] = {
        // dlsym would look up "unlink" alone.
        {"DECLARE EXTERNAL FUNCTION f RETURNS INTEGER ENTRY_POINT 'unlink\0x' MODULE_NAME 'm';"s, "a quoted text holds a NUL byte"},
        {"DECLARE EXTERNAL FUNCTION \"f\0g\" RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';"s, "a quoted name holds a NUL byte"},
        {"DECLARE EXTERNAL FUNCTION f \0 RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm';"s,
         "F: argument 1: expected a type, found '\0'"s},
    };
    for (const auto& c : cases) {
        const auto script = readDeclarations(c.script, false);
        EXPECT_TRUE(script.declarations.empty());
        ASSERT_EQ(script.problems.size(), 1u);
        EXPECT_EQ(script.problems[0].message, c.message);
    }
}

TEST(Declarations, AByteOrderMarkIsPassedOver)
{
    const auto script = readDeclarations("\xEF\xBB\xBF" + declarationOf("FIRST", ";") + declarationOf("SECOND", ";"), false);
    EXPECT_TRUE(script.problems.empty());
    EXPECT_EQ(namesOf(script), (std::vector<std::string>{"FIRST", "SECOND"}));
    EXPECT_EQ(script.declarations[1].line, 2);
}

// The same text in UTF-16, each character as two bytes.
std::string utf16(const std::string& text, bool bigEndian, bool marked)
{
    std::string out = marked ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : text)
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

TEST(Declarations, OtherEncodingsAreNamedNotRead)
{
    const std::string text = declarationOf("F", ";");
    const struct {
        std::string bytes;
        const char* named;
    } cases[] = {
        {utf16(text, false, true), "UTF-16LE"},
        {utf16(text, true, true), "UTF-16BE"},
        {utf16(text, false, false), "UTF-16LE"},
        {utf16(text, true, false), "UTF-16BE"},
        {std::string("\xFF\xFE\0\0", 4) + "F\0\0\0", "UTF-32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const auto script = readDeclarations(c.bytes, true);
        EXPECT_TRUE(script.declarations.empty());
        ASSERT_EQ(script.problems.size(), 1u);
        EXPECT_EQ(script.problems[0].kind, declarations::ProblemKind::Encoding);
        EXPECT_EQ(script.problems[0].line, 0);
        EXPECT_EQ(script.problems[0].message,
                  std::string("the script is ") + c.named + " text; save it as UTF-8 to have it read");
    }
}

TEST(Declarations, AScriptWithoutADeclarationSaysSo)
{
    std::string random;
    unsigned state = 12345;
    for (int i = 0; i < 4096; ++i)
        random += static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    const std::string cases[] = {"", "\n\n", "-- only a comment\n/* and another */", "SELECT 1 FROM RDB$DATABASE;", random,
                                 "/* DECLARE EXTERNAL FUNCTION f RETURNS INTEGER ENTRY_POINT 'e' MODULE_NAME 'm'; */"};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        const auto script = readDeclarations(text, false);
        EXPECT_TRUE(script.declarations.empty());
        const auto nothing = std::find_if(script.problems.begin(), script.problems.end(), [](const auto& p) {
            return p.kind == declarations::ProblemKind::NothingDeclared;
        });
        ASSERT_NE(nothing, script.problems.end());
        EXPECT_EQ(nothing->line, 0);
        EXPECT_EQ(nothing->message, "no DECLARE EXTERNAL FUNCTION statement found (did you mean --commented?)");
    }
    EXPECT_EQ(readDeclarations(cases[5], true).declarations.size(), 1u) << "the hint is right";
}

} // namespace

// What the udf run says and how it ends for scripts that leave something
// unchecked: nothing declared, not a regular file, unreadable statements.
// Every file is the test's own, in a private directory.
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <sys/stat.h>

namespace {

using clitest::runCheck;

constexpr const char* GoodDeclaration =
    "DECLARE EXTERNAL FUNCTION StringLength CSTRING(100) RETURNS INTEGER BY VALUE ENTRY_POINT 'StringLength' "
    "MODULE_NAME 'tarnwell';\n";

clitest::Result udf(const std::string& script, const std::string& library = BUNDLED_LIBRARY)
{
    return runCheck(clitest::Run({"--library", library, "udf", script, "--cases", "50"}, {}, false, 120));
}

TEST(UdfScript, NothingToCheckEndsWithTwoAndALine)
{
    clitest::TempDir dir;
    const struct {
        const char* name;
        std::string content;
    } scripts[] = {
        {"empty.sql", ""},
        {"comments.sql", "-- nothing here\n/* nor here */\n"},
        {"random.sql", std::string("\x01\x9b[2J\xff\xfe\x00garbage", 14)},
    };
    for (const auto& s : scripts) {
        SCOPED_TRACE(s.name);
        std::ofstream(dir.path(s.name), std::ios::binary) << s.content;
        const auto result = udf(dir.path(s.name));
        EXPECT_EQ(result.code, 2) << result.out << result.err;
        EXPECT_NE(result.out.find("no DECLARE EXTERNAL FUNCTION statement found (did you mean --commented?)"),
                  std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("0 functions"), std::string::npos) << result.out;
    }
}

TEST(UdfScript, WhatIsNotARegularFileEndsWithTwoWithoutBlocking)
{
    clitest::TempDir dir;
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path("folder"));
    for (const std::string name : {"fifo", "folder"}) {
        SCOPED_TRACE(name);
        const auto result = udf(dir.path(name));
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.code, 2) << result.out << result.err;
        EXPECT_TRUE(result.err.starts_with("tarnwell-check: cannot read the declaration script \"" + dir.path(name) + "\": it is a"))
            << result.err;
    }
}

TEST(UdfScript, UnreadableStatementsEndWithTwoAfterTheRestHasRun)
{
    clitest::TempDir dir;
    std::ofstream(dir.path("s.sql")) << GoodDeclaration
                                     << "DECLARE EXTERNAL FUNCTION broken RETURNS NOTHING ENTRY_POINT 'e' MODULE_NAME 'm';\n";
    const auto result = udf(dir.path("s.sql"));
    EXPECT_EQ(result.code, 2) << result.out << result.err;
    EXPECT_NE(result.out.find("s.sql:2: BROKEN: the result: unknown type 'NOTHING'"), std::string::npos) << result.out;
    EXPECT_TRUE(std::regex_search(result.out, std::regex("STRINGLENGTH: [0-9,]+ cases, ok"))) << result.out;
}

TEST(UdfScript, WhatCannotBeBoundEndsWithTwoAfterTheRestHasRun)
{
    clitest::TempDir dir;
    // Modules found by name in a directory of the test's own.
    std::filesystem::copy_file(BUNDLED_LIBRARY, dir.path("tarnwell.so"));
    std::ofstream(dir.path("s.sql"))
        << GoodDeclaration
        << "DECLARE EXTERNAL FUNCTION nomodule RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'no_such_module';\n"
           "DECLARE EXTERNAL FUNCTION noentry RETURNS INTEGER BY VALUE ENTRY_POINT 'NoSuchRoutine' MODULE_NAME 'tarnwell';\n";
    const auto result = udf(dir.path("s.sql"), dir.path(""));
    EXPECT_EQ(result.code, 2) << result.out << result.err;
    EXPECT_TRUE(std::regex_search(result.out, std::regex("STRINGLENGTH: [0-9,]+ cases, ok"))) << result.out;
    EXPECT_TRUE(std::regex_search(result.out, std::regex("NOMODULE: .*no_such_module"))) << result.out;
    EXPECT_TRUE(std::regex_search(result.out, std::regex("NOENTRY: .*NoSuchRoutine"))) << result.out;
}

TEST(UdfScript, AScriptInUtf16IsNamed)
{
    clitest::TempDir dir;
    std::string bytes = "\xFF\xFE";
    for (const char* c = GoodDeclaration; *c != '\0'; ++c)
        bytes += std::string{*c, '\0'};
    std::ofstream(dir.path("wide.sql"), std::ios::binary) << bytes;
    const auto result = udf(dir.path("wide.sql"));
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.out, "wide.sql: the script is UTF-16LE text; save it as UTF-8 to have it read\n");
}

} // namespace

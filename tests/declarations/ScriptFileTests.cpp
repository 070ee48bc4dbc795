// Reading a script from a file: only a regular file (a link to one
// included), of bounded size, never blocking on what is not a file. The
// directory, FIFO and device are the test's own, in a private directory.
#include "declarations/Declarations.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using declarations::ProblemKind;
using declarations::readScriptFile;

constexpr const char* OneDeclaration =
    "DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';\n";

TEST(ScriptFile, ARegularFileAndALinkToOneAreRead)
{
    testsupport::TempDir dir("script-file");
    std::ofstream(dir / "a.sql") << OneDeclaration;
    fs::create_symlink(dir / "a.sql", dir / "link.sql");
    for (const char* name : {"a.sql", "link.sql"}) {
        SCOPED_TRACE(name);
        const auto script = readScriptFile((dir / name).string(), false);
        EXPECT_TRUE(script.problems.empty());
        EXPECT_EQ(script.declarations.size(), 1u);
    }
}

TEST(ScriptFile, WhatIsNotARegularFileIsRefusedWithoutBeingRead)
{
    testsupport::TempDir dir("script-file");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0); // no writer: reading would block
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    {
        std::ofstream big(dir / "big.sql");
    }
    fs::resize_file(dir / "big.sql", declarations::MaxScriptBytes + 1); // sparse
    struct Case {
        std::string name;
        std::string why;
    };
    std::vector<Case> cases = {
        {"folder", "it is a directory; a script is read from a regular file"},
        {"fifo", "it is a FIFO; a script is read from a regular file"},
        {"link-to-fifo", "it is a FIFO; a script is read from a regular file"},
        {"missing.sql", "No such file or directory"},
        {"big.sql", "it is " + std::to_string(declarations::MaxScriptBytes + 1) + " bytes; a script of at most 64 MiB is read"},
    };
    // A device of the test's own, like the one that gives endless zeros.
    if (mknod((dir / "zeros").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
        cases.push_back({"zeros", "it is a character device; a script is read from a regular file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        const auto script = readScriptFile(path, false);
        EXPECT_TRUE(script.declarations.empty());
        ASSERT_EQ(script.problems.size(), 1u);
        EXPECT_EQ(script.problems[0].kind, ProblemKind::NotARegularFile);
        EXPECT_EQ(script.problems[0].message, "cannot read the declaration script \"" + path + "\": " + c.why);
        EXPECT_EQ(declarations::problemLine("s.sql", script.problems[0]), "s.sql: " + script.problems[0].message);
    }
}

} // namespace

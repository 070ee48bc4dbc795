// The engine-backed run on the bundled library named in every spelling a
// user may give: the engine takes an entry point only from the file it opened
// itself, by name, so each spelling must reach it as the same file. A bare
// name found on the loader's search path is tested on the installed tree
// (tests/package/installed-tree).
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

using clitest::Result;
using clitest::runCheck;
using clitest::TempDir;

const fs::path Library = fs::canonical(SPELLING_TEST_LIBRARY);

struct Spelling {
    const char* name;
    // Makes what is needed in the directory and returns the --library value.
    std::function<std::string(const TempDir&)> library;
};

void PrintTo(const Spelling& spelling, std::ostream* out) { *out << spelling.name; }

// A directory path that goes down into the library's directory and up again.
std::string throughParent(const fs::path& directory)
{
    return (directory / ".." / directory.filename()).string();
}

const Spelling Spellings[] = {
    {"Canonical", [](const TempDir&) { return Library.string(); }},
    {"Relative", [](const TempDir&) { return fs::relative(Library, fs::current_path()).string(); }},
    {"WithParentStep",
     [](const TempDir&) { return (fs::path(throughParent(Library.parent_path())) / Library.filename()).string(); }},
    {"LinkToTheFileUnderAnotherName",
     [](const TempDir& dir) {
         fs::create_symlink(Library, dir.path("libmine.so"));
         return dir.path("libmine.so");
     }},
    {"LinkToTheDirectory",
     [](const TempDir& dir) {
         fs::create_directory_symlink(Library.parent_path(), dir.path("lib"));
         return dir.path("lib") + "/" + Library.filename().string();
     }},
};

class LibrarySpelling : public testing::TestWithParam<Spelling> {};

TEST_P(LibrarySpelling, ReachesTheEngineAsTheBoundFile)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the database engine is not run under ThreadSanitizer here";
#endif
    const TempDir dir;
    const std::string library = GetParam().library(dir);

    const Result result = runCheck({{"--library", library, "sql"}});
    if (result.code == 2 && result.out.find("install the Debian package") != std::string::npos)
        GTEST_SKIP() << "the database engine cannot be used here: " << result.out;
    EXPECT_EQ(result.code, 0) << library << "\n" << result.out << result.err;
    EXPECT_NE(result.out.find("All tests pass!\n"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Spellings, LibrarySpelling, testing::ValuesIn(Spellings),
                         [](const testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

} // namespace

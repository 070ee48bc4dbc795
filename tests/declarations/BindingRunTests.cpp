// The udf run refuses, with one line and exit code 2, what the server would
// not bind: entry points from the module's dependencies, modules outside
// the library directory. Run in a private directory, so that a refusal that
// failed would call the library there and nowhere else. And the library's
// own debug routines, called with generated names, write only into the
// children's directory.
#include "bindings/Signature.h"
#include "declarations/Declarations.h"
#include "tests/cli/RunCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Where libc's functions come from in this build: a sanitizer's runtime
// stands in for some of those it watches.
std::string libcOf(const char* function) { return testsupport::libraryDefining(function); }
using clitest::linesOf;

TEST(UdfBinding, WhatTheServerWouldNotBindIsRefused)
{
    const clitest::TempDir dir;
    fs::create_directory(dir.path("lib"));
    fs::create_directory(dir.path("elsewhere"));
    fs::copy_file(BUNDLED_LIBRARY, dir.path("lib/libtarnwell.so"));
    fs::copy_file(BUNDLED_LIBRARY, dir.path("elsewhere/x.so"));
    fs::create_symlink(dir.path("elsewhere/x.so"), dir.path("lib/out.so"));
    struct Case {
        std::string declaration;
        std::string line;
    };
    const Case cases[] = {
        {"ENTRY_POINT 'unlink' MODULE_NAME 'libtarnwell'",
         "ENTRY_POINT 'unlink' is not defined by libtarnwell.so: it comes from " + libcOf("unlink")},
        {"ENTRY_POINT 'system' MODULE_NAME 'libtarnwell'",
         "ENTRY_POINT 'system' is not defined by libtarnwell.so: it comes from " + libcOf("system")},
        {"ENTRY_POINT 'Lower' MODULE_NAME '../elsewhere/x'",
         "MODULE_NAME '../elsewhere/x' is outside the library directory " + dir.path("lib")},
        {"ENTRY_POINT 'Lower' MODULE_NAME '" + dir.path("elsewhere/x") + "'",
         "MODULE_NAME '" + dir.path("elsewhere/x") + "' is outside the library directory " + dir.path("lib")},
        {"ENTRY_POINT 'Lower' MODULE_NAME 'out'", "MODULE_NAME 'out' is outside the library directory " + dir.path("lib")},
    };
    for (const Case& c : cases) {
        const std::string script = dir.path("f.sql");
        std::ofstream(script) << "DECLARE EXTERNAL FUNCTION f CSTRING(80) RETURNS INTEGER BY VALUE " << c.declaration << ";\n";
        clitest::Run run({"--library", dir.path("lib"), "udf", script, "--no-engine"});
        run.directory = dir.path("elsewhere");
        const clitest::Result result = clitest::runCheck(run);
        EXPECT_EQ(result.code, 2) << c.declaration << "\n" << result.out << result.err;
        const auto lines = linesOf(result.out);
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), "F: " + c.line) != lines.end()) << result.out;
    }
    // Nothing of the library was called where the run stood.
    EXPECT_EQ(fs::directory_entry(dir.path("elsewhere/x.so")).exists(), true);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("elsewhere")), fs::directory_iterator()), 1);
}

TEST(UdfSandbox, DebugRoutinesWithGeneratedNamesLeaveNothingBehind)
{
    const clitest::TempDir dir;
    fs::create_directory(dir.path("cwd"));
    fs::create_directory(dir.path("tmp"));
    const std::string script = dir.path("tarnwell.sql");
    std::ofstream(script) << declarations::declarationScript(bindings::tarnwellSignatures(), "tarnwell");
    clitest::Run run({"--library", BUNDLED_LIBRARY, "udf", script, "--cases", "20", "--no-engine"}, {}, false, 500);
    run.directory = dir.path("cwd");
    run.environment = {"TMPDIR=" + dir.path("tmp")};
    const clitest::Result result = clitest::runCheck(run);
    EXPECT_TRUE(result.code == 0 || result.code == 1) << result.code << "\n" << result.err;
    EXPECT_TRUE(result.sandbox.starts_with("tarnwell-check: sandbox: ")) << result.err;
    EXPECT_NE(result.out.find("SetDebuggerOutput: "), std::string::npos) << result.out;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("cwd")), fs::directory_iterator()), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("tmp")), fs::directory_iterator()), 0);
}

TEST(UdfSandbox, OneLineNamesItAndNoSandboxTurnsItOff)
{
    const clitest::TempDir dir;
    const std::string script = dir.path("f.sql");
    std::ofstream(script) << "DECLARE EXTERNAL FUNCTION f CSTRING(80) RETURNS INTEGER BY VALUE ENTRY_POINT 'StringLength' "
                             "MODULE_NAME 'libtarnwell';\n";
    fs::copy_file(BUNDLED_LIBRARY, dir.path("libtarnwell.so"));
    for (const bool on : {true, false}) {
        std::vector<std::string> args{"--library", dir.path("")};
        if (!on)
            args.insert(args.begin(), "--no-sandbox");
        for (const char* word : {"udf", script.c_str(), "--cases", "5", "--no-engine", "--threads", "1"})
            args.emplace_back(word);
        clitest::Run run(args);
        run.directory = dir.path("");
        const clitest::Result result = clitest::runCheck(run);
        EXPECT_EQ(result.code, 0) << result.out << result.err;
        EXPECT_EQ(result.sandbox.starts_with("tarnwell-check: sandbox: off (--no-sandbox)"), !on) << result.sandbox;
        EXPECT_TRUE(result.sandbox.starts_with("tarnwell-check: sandbox: ")) << result.sandbox;
    }
}

} // namespace

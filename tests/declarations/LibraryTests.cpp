// Binding declarations as the server does with its UDF access restricted to
// one directory: modules only from inside it, entry points only from the
// module itself.
#include "declarations/Library.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Where libc's functions come from in this build: a sanitizer's runtime
// stands in for some of those it watches.
std::string libcOf(const char* function) { return testsupport::libraryDefining(function); }
using declarations::Declaration;
using declarations::Unbindable;

Declaration declared(const std::string& entryPoint, const std::string& moduleName)
{
    const auto script = declarations::readDeclarations("DECLARE EXTERNAL FUNCTION f CSTRING(80) RETURNS INTEGER BY VALUE ENTRY_POINT '"
                                                           + entryPoint + "' MODULE_NAME '" + moduleName + "';",
                                                       false);
    return script.declarations.at(0);
}

// lib/ holds the bundled library and two links; outside/ beside it holds a
// library whose constructor ends the process when TARNWELL_CONSTRUCTOR_FAULT
// says so, so that loading it by mistake cannot go unseen.
class RestrictedModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(lib());
        fs::create_directory(outside());
        fs::copy_file(BUNDLED_LIBRARY, lib() / "tarnwell.so");
        fs::copy_file(FAULTY_CONSTRUCTOR_LIBRARY, outside() / "ends.so");
        fs::create_symlink(lib() / "tarnwell.so", lib() / "within.so");
        fs::create_symlink(outside() / "ends.so", lib() / "leads-out.so");
        fs::create_directory_symlink(outside(), lib() / "sub");
    }
    fs::path lib() const { return dir_ / "lib"; }
    fs::path outside() const { return dir_ / "outside"; }

    testsupport::TempDir dir_{"library-test"};
};

TEST_F(RestrictedModules, NamesInsideTheDirectoryAreFound)
{
    struct Case {
        std::string moduleName;
        fs::path expected;
    };
    const Case cases[] = {
        {"tarnwell", lib() / "tarnwell.so"},
        {"tarnwell.so", lib() / "tarnwell.so"},
        {"within", lib() / "within.so"},
        {"../lib/tarnwell", lib() / "../lib/tarnwell.so"},
        {(lib() / "tarnwell").string(), lib() / "tarnwell.so"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(declarations::modulePath(lib().string(), c.moduleName), c.expected.string()) << c.moduleName;
    // A file given as the library is every module.
    EXPECT_EQ(declarations::modulePath((lib() / "tarnwell.so").string(), "../anything"), (lib() / "tarnwell.so").string());
}

TEST_F(RestrictedModules, NamesLeadingOutAreRefusedAndNeverLoaded)
{
    const testsupport::ScopedEnv ends("TARNWELL_CONSTRUCTOR_FAULT", "exit:7");
    const std::string leadingOut[] = {
        "../outside/ends",
        (outside() / "ends").string(),
        "leads-out",
        "sub/ends",
        "/etc/passwd",
        "../",
    };
    declarations::Library library(lib().string());
    for (const std::string& name : leadingOut) {
        try {
            library.bind(declared("Mid", name));
            ADD_FAILURE() << name << " was bound";
        } catch (const Unbindable& refused) {
            EXPECT_EQ(std::string(refused.what()), "MODULE_NAME '" + name + "' is outside the library directory " + lib().string());
        }
    }
}

TEST_F(RestrictedModules, EntryPointsComeFromTheModuleItself)
{
    declarations::Library library(lib().string());
    EXPECT_NO_THROW(library.bind(declared("Mid", "tarnwell")));
    EXPECT_NO_THROW(library.bind(declared("Mid", "within")));
    struct Case {
        std::string entryPoint;
        std::string line;
    };
    const Case cases[] = {
        {"unlink", "ENTRY_POINT 'unlink' is not defined by tarnwell.so: it comes from " + libcOf("unlink")},
        {"system", "ENTRY_POINT 'system' is not defined by tarnwell.so: it comes from " + libcOf("system")},
        {"no_such_routine", "entry point \"no_such_routine\" not found in \"" + (lib() / "tarnwell.so").string() + "\""},
    };
    for (const Case& c : cases) {
        try {
            library.bind(declared(c.entryPoint, "tarnwell"));
            ADD_FAILURE() << c.entryPoint << " was bound";
        } catch (const Unbindable& refused) {
            EXPECT_EQ(std::string(refused.what()), c.line);
        }
    }
}

TEST_F(RestrictedModules, AMissingModuleIsUnbindable)
{
    declarations::Library library(lib().string());
    EXPECT_THROW(library.bind(declared("Mid", "no_such_module")), Unbindable);
}

} // namespace

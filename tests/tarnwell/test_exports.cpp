// The library's dynamic symbol table holds exactly the 63 routines of the
// routine table.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// The routine table's names.
const std::set<std::string> Routines = {
#define TARNWELL_ROUTINE(result, name, params, args) #name,
#include "bindings/TarnwellRoutines.def"
};

// Names of the defined dynamic symbols, as `nm -D --defined-only` lists them.
std::set<std::string> definedDynamicSymbols(const std::string& file, std::string& error)
{
    // A stream from popen must be closed with pclose, which also waits for the child process.
    // unique_ptr skips the deleter when popen returned null.
    struct Closer {
        void operator()(std::FILE* f) const { pclose(f); }
    };
    // The quotes keep a path with blanks in one piece. 2>&1 sends nm's own messages down the same
    // pipe, so they are read as lines too.
    const std::string command = "nm -D --defined-only '" + file + "' 2>&1";
    const std::unique_ptr<std::FILE, Closer> pipe(popen(command.c_str(), "r"));
    std::set<std::string> names;
    if (!pipe) {
        error = "cannot run nm";
        return names;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string first, second, third;
        fields >> first >> second >> third;
        // "address type name", or "type name" for an undefined address.
        const std::string& name = third.empty() ? second : third;
        // A line with fewer than two fields is no symbol, so it is collected and the caller fails
        // with its text.
        if (name.empty())
            error += line;
        else
            names.insert(name);
    }
    return names;
}

TEST(Exports, DynamicSymbolTableHoldsExactlyTheRoutines)
{
    // Duplicate names would collapse in the set and make it smaller than 63.
    ASSERT_EQ(Routines.size(), 63u);
    std::string error;
    const std::set<std::string> names = definedDynamicSymbols(TARNWELL_LIBRARY_FILE, error);
    ASSERT_TRUE(error.empty()) << error;
    // The two loops check both directions, so together they demand equal sets and name each
    // difference.
    for (const std::string& name : names)
        EXPECT_TRUE(Routines.count(name)) << "exported but not a routine: " << name;
    for (const std::string& routine : Routines)
        EXPECT_TRUE(names.count(routine)) << "routine not exported: " << routine;
}

TEST(Exports, EveryRoutineIsFoundByName)
{
    struct Closer {
        void operator()(void* h) const { dlclose(h); }
    };
    // RTLD_NOW resolves every undefined function at once, so a missing dependency fails here and
    // not at a later call.
    const std::unique_ptr<void, Closer> library(dlopen(TARNWELL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL));
    ASSERT_TRUE(library) << dlerror();
    for (const std::string& routine : Routines)
        EXPECT_NE(dlsym(library.get(), routine.c_str()), nullptr) << routine;
}

} // namespace

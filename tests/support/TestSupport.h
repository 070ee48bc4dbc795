// What the tests of several folders share: a private temporary directory, a
// file's contents, an environment variable set for one scope, and the control
// routines of the fault-injecting library.
#pragma once

#include "tests/kit/Kit.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using kit::readFile;
using kit::TempDir;

// The file name of the loaded library that defines `symbol` for this
// process ("libc.so.6"); empty when none does.
std::string libraryDefining(const char* symbol);

// Sets (or, with nullopt, clears) an environment variable for one scope and
// puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The control routines of the fault-injecting library, found in the copy of
// `file` that this process has already loaded. Throws std::runtime_error when
// it is not loaded or is not the fault-injecting library.
class FaultControl {
public:
    explicit FaultControl(const std::string& file);

    // 0, or -1 for a plan the library refuses.
    int configure(const std::string& plan) const;
    // Calls since the last configure; "*" for all.
    int calls(const char* routine) const;
    // The log of the debug output calls since the last configure.
    std::string outputLog() const;

private:
    int (*faults_)(const char*) = nullptr;
    int (*calls_)(const char*) = nullptr;
    std::size_t (*outputLog_)(char*, std::size_t) = nullptr;
};

} // namespace testsupport

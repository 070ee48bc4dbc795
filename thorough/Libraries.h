// The library under test and the reference, bound side by side: two files
// opened with RTLD_LOCAL, one DynamicCall per routine each. When both are the
// same file, the loader gives one copy and both sides call it.
#pragma once

#include "bindings/DynamicCall.h"
#include "thorough/Part.h"

#include <string>
#include <vector>

namespace thorough {

class BoundLibraries : public BoundRoutines {
public:
    // `reference` empty: no reference. Throws Failure naming the file or
    // the routine that cannot be bound.
    BoundLibraries(std::vector<bindings::Signature> table, const std::string& library, const std::string& reference);

    BoundLibraries(const BoundLibraries&) = delete;
    BoundLibraries& operator=(const BoundLibraries&) = delete;

    const std::vector<BoundRoutine>& all() const override { return routines_; }

    // The files as the loader opened them, absolute.
    const std::string& libraryFile() const { return libraryFile_; }
    const std::string& referenceFile() const { return referenceFile_; }

private:
    std::vector<bindings::Signature> table_;
    std::vector<bindings::DynamicCall> library_;
    std::vector<bindings::DynamicCall> reference_;
    std::vector<BoundRoutine> routines_;
    std::string libraryFile_;
    std::string referenceFile_;
};

// The bundled libtarnwell.so installed beside the running program: in its
// private library directory relative to the executable's own directory.
// Throws Failure naming the places looked at when it is in none.
std::string bundledReference();

// The heap that puts each block against an unreadable page, preloaded into
// the replay of a heap corruption (guardheap/), beside the program as the
// bundled library is; empty when it is not there.
std::string guardHeapLibrary();

// The absolute path of the loaded file that holds `address`.
std::string loadedFile(const void* address);

} // namespace thorough

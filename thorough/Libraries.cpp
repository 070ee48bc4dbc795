#include "thorough/Libraries.h"

#include "bindings/Loader.h"
#include "support/Failure.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <dlfcn.h>

#ifndef TARNWELL_PRIVATE_LIBDIR
#define TARNWELL_PRIVATE_LIBDIR "lib/tarnwell"
#endif

namespace thorough {
namespace {

std::vector<bindings::DynamicCall> bindAll(const std::vector<bindings::Signature>& table, const std::string& file,
                                           const char* kind)
{
    void* handle = bindings::openLibrary(file, kind);
    std::vector<bindings::DynamicCall> calls;
    calls.reserve(table.size());
    for (const bindings::Signature& signature : table)
        calls.emplace_back(signature, bindings::findSymbol(handle, signature.name.c_str(), file, "routine"));
    return calls;
}

} // namespace

std::string loadedFile(const void* address)
{
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        throw Failure("cannot tell the file of a bound routine library");
    std::string file = info.dli_fname;
    // The loader's name may be relative or a symbolic link. realpath allocates the resolved name,
    // hence the free; if it fails, the loader's name stands.
    if (std::unique_ptr<char, void (*)(void*)> full(realpath(info.dli_fname, nullptr), std::free); full)
        file = full.get();
    return file;
}

BoundLibraries::BoundLibraries(std::vector<bindings::Signature> table, const std::string& library,
                               const std::string& reference)
    : table_(std::move(table))
{
    // The parameter `table` has been moved from by now, so the binding reads table_.
    library_ = bindAll(table_, library, "routine library");
    if (!reference.empty())
        reference_ = bindAll(table_, reference, "reference library");
    for (std::size_t i = 0; i < table_.size(); ++i)
        routines_.push_back({&table_[i], &library_[i], reference_.empty() ? nullptr : &reference_[i]});
    // The first routine's address tells the file of its whole library. An empty table has no
    // symbol to ask about, and both names stay empty.
    if (!table_.empty()) {
        void* handle = bindings::openLibrary(library, "routine library");
        libraryFile_ = loadedFile(bindings::findSymbol(handle, table_.front().name.c_str(), library, "routine"));
        if (!reference.empty()) {
            void* other = bindings::openLibrary(reference, "reference library");
            referenceFile_ = loadedFile(bindings::findSymbol(other, table_.front().name.c_str(), reference, "routine"));
        }
    }
}

namespace {

// `name` in the private library directory beside the running program
// (built and installed alike: <prefix>/bin/tarnwell-check beside
// <prefix>/lib/tarnwell/), absolute; the place looked at in `looked`.
std::optional<std::string> besideProgram(const std::string& name, std::string& looked)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::canonical("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    const fs::path candidate = program.parent_path().parent_path() / TARNWELL_PRIVATE_LIBDIR / name;
    looked = candidate.string();
    if (fs::is_regular_file(candidate, error))
        return fs::canonical(candidate, error).string();
    return std::nullopt;
}

} // namespace

std::string bundledReference()
{
    std::string looked;
    if (const std::optional<std::string> found = besideProgram("libtarnwell.so", looked))
        return *found;
    if (looked.empty())
        throw Failure("cannot tell where the running program is, to find the bundled libtarnwell.so; give --reference PATH");
    throw Failure("the bundled libtarnwell.so is not beside the program (looked at " + looked + "); give --reference PATH");
}

std::string guardHeapLibrary()
{
    std::string looked;
    return besideProgram("libtarnwell-guardheap.so", looked).value_or(std::string());
}

} // namespace thorough

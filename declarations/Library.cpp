/*
 * Finds, loads and binds the functions of declared modules. Constructing a Library loads the
 * allocator library; each bind then resolves a path, opens that module on first use and looks up
 * the entry point.
 */
#include "declarations/Library.h"

#include "bindings/Loader.h"
#include "support/Failure.h"

#include <filesystem>

#include <dlfcn.h>

namespace declarations {

std::string modulePath(const std::string& library, const std::string& moduleName)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // A path that doesn't exist is not a directory either, so it comes back unchanged and fails
    // only when opened.
    if (!fs::is_directory(library, error))
        return library;
    fs::path module(moduleName);
    // Joining an absolute path would discard the directory, so only its file name is kept.
    if (module.is_absolute())
        module = module.filename();
    if (!module.has_extension())
        module += ".so";
    return (fs::path(library) / module).string();
}

Library::Library(std::string library) : library_(std::move(library))
{
    // Global, so that a library needing ib_util_malloc finds this copy.
    if (dlopen(IbUtilLibrary, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        const char* why = dlerror();
        throw Failure(std::string("cannot load the client's allocator library \"") + IbUtilLibrary
                      + "\": " + (why ? why : "unknown error"));
    }
}

bindings::DynamicCall Library::bind(const Declaration& declaration)
{
    const std::string path = modulePath(library_, declaration.moduleName);
    auto [found, inserted] = opened_.try_emplace(path, nullptr);
    if (inserted) {
        try {
            found->second = bindings::openLibrary(path, "UDF library");
        } catch (...) {
            // A null handle left in the map would pass for an opened library at the next bind.
            opened_.erase(found);
            throw;
        }
    }
    void* address = bindings::findSymbol(found->second, declaration.entryPoint.c_str(), path, "entry point");
    return bindings::DynamicCall(declaration.signature, address);
}

} // namespace declarations

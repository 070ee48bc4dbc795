#include "declarations/Library.h"

#include "bindings/Loader.h"

#include <filesystem>

#include <dlfcn.h>
#include <link.h>

namespace declarations {

namespace fs = std::filesystem;

namespace {

// True when `path`, links and ".." resolved as far as the file exists, lies
// inside `directory` (resolved the same way).
bool inside(const fs::path& directory, const fs::path& path)
{
    std::error_code error;
    const fs::path root = fs::weakly_canonical(directory, error);
    if (error)
        return false;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path relative = resolved.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// The loaded object an address lies in, or null.
const link_map* objectOf(const void* address, std::string& name)
{
    Dl_info info{};
    link_map* object = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&object), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    name = info.dli_fname != nullptr ? info.dli_fname : "";
    return object;
}

// The entry point as the module itself defines it: a name that the loader
// finds only in one of the module's dependencies (libc's `unlink`, say) is
// refused.
void* ownSymbol(void* module, const Declaration& declaration, const std::string& path)
{
    void* address = nullptr;
    try {
        address = bindings::findSymbol(module, declaration.entryPoint.c_str(), path, "entry point");
    } catch (const Failure& failure) {
        throw Unbindable(failure.what());
    }
    link_map* own = nullptr;
    std::string definedBy;
    const link_map* defining = objectOf(address, definedBy);
    if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 || defining != own)
        throw Unbindable("ENTRY_POINT '" + declaration.entryPoint + "' is not defined by " + fileName(path)
                         + ": it comes from " + (definedBy.empty() ? std::string("another library") : fileName(definedBy)));
    return address;
}

} // namespace

std::string modulePath(const std::string& library, const std::string& moduleName)
{
    std::error_code error;
    if (!fs::is_directory(library, error))
        return library;
    fs::path module(moduleName);
    if (!module.has_extension())
        module += ".so";
    // An absolute name stays as it is and must lie in the directory too.
    const fs::path path = module.is_absolute() ? module : fs::path(library) / module;
    if (moduleName.empty() || !inside(library, path))
        throw Unbindable("MODULE_NAME '" + moduleName + "' is outside the library directory " + library);
    return path.string();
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
        } catch (const Failure& failure) {
            opened_.erase(found);
            throw Unbindable(failure.what());
        } catch (...) {
            opened_.erase(found);
            throw;
        }
    }
    return bindings::DynamicCall(declaration.signature, ownSymbol(found->second, declaration, path));
}

} // namespace declarations

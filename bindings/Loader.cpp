#include "bindings/Loader.h"

#include "support/Failure.h"

#include <dlfcn.h>

namespace bindings {

void* openLibrary(const std::string& file, const char* kind)
{
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        throw Failure("cannot load " + std::string(kind) + " \"" + file + "\": " + (why ? why : "unknown error"));
    }
    return library;
}

void* findSymbol(void* library, const char* name, const std::string& file, const char* kind)
{
    void* address = dlsym(library, name);
    if (address == nullptr)
        throw Failure(std::string(kind) + " \"" + name + "\" not found in \"" + file + "\"");
    return address;
}

} // namespace bindings

#include "bindings/Loader.h"

#include "support/Failure.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include <dlfcn.h>
#include <link.h>

namespace bindings {

namespace {

// The file a bare name stands for, in the directories the loader would
// search for this program (the library path, the run path with $ORIGIN
// filled in, the system's), spelled without "." or ".." parts; empty when
// none holds it (the loader's cache may still know it).
std::string foundAsTheLoaderWould(const std::string& name)
{
    const std::unique_ptr<void, int (*)(void*)> program(dlopen(nullptr, RTLD_NOW), dlclose);
    void* self = program.get();
    if (self == nullptr)
        return {};
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo))
        return {};
    std::unique_ptr<char[]> buffer(new char[size.dls_size]);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.get());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(self, RTLD_DI_SERINFO, info) != 0)
        return {};
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
        const char* directory = info->dls_serpath[i].dls_name;
        if (directory == nullptr || *directory == '\0')
            continue; // the working directory: never searched on our behalf
        std::error_code error;
        const std::filesystem::path candidate = std::filesystem::path(directory) / name;
        if (std::filesystem::is_regular_file(candidate, error))
            return std::filesystem::absolute(candidate, error).lexically_normal().string();
    }
    return {};
}

} // namespace

void* openLibrary(const std::string& file, const char* kind)
{
    // The loaded file's name is what others see (the database engine
    // compares its directory): a file found through the run path is opened
    // by its plain absolute name, not ".../bin/../lib/...".
    std::string opened = file;
    if (file.find('/') == std::string::npos)
        if (std::string found = foundAsTheLoaderWould(file); !found.empty())
            opened = std::move(found);
    void* library = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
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

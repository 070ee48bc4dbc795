#include "bindings/CanonicalLibrary.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <dlfcn.h>

namespace bindings {

namespace {

// The loader's search directories for libraries this program opens by a
// bare name: LD_LIBRARY_PATH, the program's RUNPATH, the system directories.
std::vector<std::string> searchDirectories()
{
    std::vector<std::string> directories;
    const std::unique_ptr<void, int (*)(void*)> program(dlopen(nullptr, RTLD_LAZY), dlclose);
    Dl_serinfo size{};
    if (!program || dlinfo(program.get(), RTLD_DI_SERINFOSIZE, &size) != 0)
        return directories;
    // The list is laid out after its header in one block of the given size.
    std::vector<std::max_align_t> block(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(block.data());
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(program.get(), RTLD_DI_SERINFO, info) != 0)
        return directories;
    for (unsigned int i = 0; i < info->dls_cnt; ++i)
        directories.emplace_back(info->dls_serpath[i].dls_name);
    return directories;
}

std::string foundFile(const std::string& library)
{
    if (library.find('/') != std::string::npos)
        return library;
    std::error_code error;
    for (const std::string& directory : searchDirectories()) {
        const std::string candidate = directory + "/" + library;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

} // namespace

std::string canonicalLibrary(const std::string& library)
{
    const std::string file = foundFile(library);
    if (file.empty())
        return library;
    const std::unique_ptr<char, void (*)(void*)> full(realpath(file.c_str(), nullptr), std::free);
    return full ? std::string(full.get()) : library;
}

} // namespace bindings

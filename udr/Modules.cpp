#include "udr/Modules.h"

#include "declarations/Library.h"

#include <filesystem>

namespace udr {

namespace fs = std::filesystem;

std::string moduleFile(const std::string& library, const std::string& name)
{
    if (name.find('/') != std::string::npos)
        throw declarations::Unbindable("the engine refuses a UDR module name with '/': '" + name + "'");
    std::error_code error;
    if (!fs::is_directory(library, error)) {
        if (fs::is_regular_file(library, error))
            return library;
        throw declarations::Unbindable("no UDR module at " + library);
    }
    for (const fs::path& candidate : {fs::path(library) / name, fs::path(library) / ("lib" + name + ".so")})
        if (fs::is_regular_file(candidate, error))
            return candidate.string();
    throw declarations::Unbindable("UDR module '" + name + "' not found: the engine looks for " + (fs::path(library) / name).string()
                                   + ", then " + (fs::path(library) / ("lib" + name + ".so")).string());
}

} // namespace udr

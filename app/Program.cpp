/*
 * Carries the program's start and end around the main window. finishProgram chooses between main's
 * normal return and endProgramNow by the count of live stress workers. For a failed start,
 * startFailureText asks loadedPath which file the loader holds for each library named in the
 * message.
 */
#include "app/Program.h"

#include "stress/Stress.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <dlfcn.h>
#include <link.h>

namespace {

// The file the loader took for `name`, if it has loaded one.
std::optional<std::string> loadedPath(const char* name)
{
    // RTLD_NOLOAD only looks: a library that is not loaded gives null instead of being loaded now.
    // A hit adds a reference, which dlclose gives back once the path has been copied.
    void* library = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return std::nullopt;
    const link_map* map = nullptr;
    std::optional<std::string> path;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name != '\0')
        path = map->l_name;
    dlclose(library);
    return path;
}

} // namespace

void endProgramNow(int exitCode)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

int finishProgram(int exitCode)
{
    if (stress::liveWorkers() != 0)
        endProgramNow(exitCode);
    return exitCode;
}

std::string startFailureText(std::string message, std::initializer_list<const char*> libraries)
{
    for (const char* library : libraries) {
        const std::string quoted = "\"" + std::string(library) + "\"";
        const std::size_t at = message.find(quoted);
        if (at == std::string::npos)
            continue;
        if (const std::optional<std::string> path = loadedPath(library))
            message.replace(at, quoted.size(), "\"" + *path + "\"");
    }
    // toupper is undefined for negative values, hence the cast through unsigned char.
    if (!message.empty())
        message[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(message[0])));
    return message;
}

bool displayAvailable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

void keepCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

#include "bindings/Tarnwell.h"

#include "bindings/Loader.h"

#include <dlfcn.h>
#include <link.h>

namespace bindings {
namespace {

// Written by bindTarnwell before any other thread exists; read-only after.
TarnwellRoutines table;
std::string boundFile;

template <class Signature>
void bindRoutine(void* library, const std::string& file, Routine<Signature>& routine)
{
    void* address = findSymbol(library, routine.name(), file, "routine");
    routine.bind(reinterpret_cast<typename Routine<Signature>::Pointer>(address));
}

// The file the loader opened for `file`: found through the search path when
// `file` has no "/", else `file` as given.
std::string openedFile(void* handle, const std::string& file)
{
    const link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && *map->l_name != '\0')
        return map->l_name;
    return file;
}

} // namespace

void bindTarnwell(const std::string& file)
{
    void* handle = openLibrary(file, "routine library");
    // Bind into a copy so that a missing routine leaves the table as it was.
    TarnwellRoutines bound;
#define TARNWELL_ROUTINE(result, name, params, args) bindRoutine(handle, file, bound.name);
#include "bindings/TarnwellRoutines.def"
    table = bound;
    boundFile = openedFile(handle, file);
    prepareFaultGuard();
}

const TarnwellRoutines& lib() { return table; }

const std::string& boundLibraryFile() { return boundFile; }

void* routineAddress(std::string_view name)
{
#define TARNWELL_ROUTINE(result, routine, params, args) \
    if (name == #routine)                               \
        return reinterpret_cast<void*>(table.routine.address());
#include "bindings/TarnwellRoutines.def"
    return nullptr;
}

} // namespace bindings

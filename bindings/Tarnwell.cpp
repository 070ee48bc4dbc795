#include "bindings/Tarnwell.h"

#include "bindings/Loader.h"

namespace bindings {
namespace {

// Written by bindTarnwell before any other thread exists; read-only after.
TarnwellRoutines table;

template <class Signature>
void bindRoutine(void* library, const std::string& file, Routine<Signature>& routine)
{
    void* address = findSymbol(library, routine.name(), file, "routine");
    routine.bind(reinterpret_cast<typename Routine<Signature>::Pointer>(address));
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
    prepareFaultGuard();
}

const TarnwellRoutines& lib() { return table; }

void* routineAddress(std::string_view name)
{
#define TARNWELL_ROUTINE(result, routine, params, args) \
    if (name == #routine)                               \
        return reinterpret_cast<void*>(table.routine.address());
#include "bindings/TarnwellRoutines.def"
    return nullptr;
}

} // namespace bindings

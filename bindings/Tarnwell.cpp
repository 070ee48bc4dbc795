#include "bindings/Tarnwell.h"

#include "support/Failure.h"

#include <dlfcn.h>

namespace bindings {
namespace {

// Written by bindTarnwell before any other thread exists; read-only after.
TarnwellRoutines table;

template <class Signature>
void bindRoutine(void* handle, const std::string& file, Routine<Signature>& routine)
{
    void* address = dlsym(handle, routine.name());
    if (address == nullptr)
        throw Failure("routine \"" + std::string(routine.name()) + "\" not found in \"" + file + "\"");
    routine.bind(reinterpret_cast<typename Routine<Signature>::Pointer>(address));
}

} // namespace

void bindTarnwell(const std::string& file)
{
    // Never closed: the routines are called until the process ends.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw Failure("cannot load routine library \"" + file + "\": " + (why ? why : "unknown error"));
    }
    // Bind into a copy so that a missing routine leaves the table as it was.
    TarnwellRoutines bound;
#define TARNWELL_ROUTINE(result, name, params, args) bindRoutine(handle, file, bound.name);
#include "bindings/TarnwellRoutines.def"
    table = bound;
    prepareFaultGuard();
}

const TarnwellRoutines& lib() { return table; }

} // namespace bindings

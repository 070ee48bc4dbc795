// Direct calls for the routines of TarnwellRoutines.def: each one called
// through a function pointer of its own declared type, with no call
// interface prepared at run time. DynamicCall uses one where the signature
// it is given is exactly that routine's row of the table; anything else
// (a routine from a declaration script) keeps the general call.
#pragma once

#include "bindings/Signature.h"

namespace bindings {

struct RawResult;

// Calls the routine at `address` with `arguments` laid out as for
// DynamicCall::invoke and stores the result as the general call does
// (integers widened to a whole register). No fault guard of its own.
using TypedInvoker = void (*)(void* address, void* const* arguments, RawResult& result);

// The direct call for `signature`, or null when it is not, type for type
// and passing for passing, one of the table's rows.
TypedInvoker typedInvoker(const Signature& signature);

} // namespace bindings

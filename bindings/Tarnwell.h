// The 63 routines of the routine library, bound by name at start-up.
// Every call goes through the fault guard.
#pragma once

#include "bindings/FaultGuard.h"
#include "bindings/ibase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace bindings {

template <class Signature>
class Routine;

template <class Result, class... Args>
class Routine<Result(Args...)> {
public:
    using Pointer = Result (*)(Args...);

    explicit Routine(const char* name) : name_(name) {}

    Result operator()(Args... args) const { return guardedCall<ResultUse::Read>(name_, fn_, args...); }
    // For a call whose result is never looked at: any address may come back.
    Result callUnread(Args... args) const { return guardedCall<ResultUse::Unread>(name_, fn_, args...); }

    // The call under the jump point of runGuarded.
    Result operator()(GuardedCalls& calls, Args... args) const { return calls(name_, fn_, args...); }
    Result callUnread(GuardedCalls& calls, Args... args) const
    {
        return calls.template operator()<ResultUse::Unread>(name_, fn_, args...);
    }

    const char* name() const { return name_; }
    Pointer address() const { return fn_; }
    void bind(Pointer fn) { fn_ = fn; }

private:
    const char* name_;
    Pointer fn_ = nullptr;
};

struct TarnwellRoutines {
#define TARNWELL_ROUTINE(result, name, params, args) Routine<result params> name{#name};
#include "bindings/TarnwellRoutines.def"
};

inline constexpr const char* TarnwellLibrary = "libtarnwell.so";

// Binds all 63 routines from `file` (found as the loader finds it); throws
// Failure naming the file or the first missing routine. Called once at
// start-up, before any other thread exists; the table is read-only afterwards.
void bindTarnwell(const std::string& file = TarnwellLibrary);

// The bound table. Valid after bindTarnwell.
const TarnwellRoutines& lib();

// The file bindTarnwell opened, as the loader found it (a path when the
// name was found through the search path). Valid after bindTarnwell.
const std::string& boundLibraryFile();

// The bound address of the routine named `name`, or null for a name that is
// not one of the 63. Valid after bindTarnwell.
void* routineAddress(std::string_view name);

} // namespace bindings

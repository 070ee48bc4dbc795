// The actions that replace the call (crashes) or change its result, and the
// per-thread results the changed texts and dates live in.
#pragma once

#include "tests/faulty/Plan.h"

#include <cstring>
#include <limits>
#include <string>

namespace faulty {

// A real SIGSEGV, SIGBUS, SIGFPE, SIGILL or stack overflow, for those kinds.
void crash(Kind kind);

// An address in the lowest page, which is never mapped.
template <class Pointer>
Pointer unreadable() { return reinterpret_cast<Pointer>(uintptr_t{16}); }

// Per-thread results of changed texts and dates, valid until the same routine
// is called again on the same thread, as the real library promises.
extern thread_local std::array<std::string, RoutineCount> textResults;
extern thread_local std::array<ISC_QUAD, RoutineCount> dateResults;

// The deliberate bug of "shared": one buffer for every thread and routine.
extern char sharedText[65536];

template <class Result>
Result changed(Id id, const Fault& fault, Result result)
{
    const std::size_t i = static_cast<std::size_t>(id);
    if constexpr (isText<Result>) {
        switch (fault.kind) {
        case Kind::Wrong: textResults[i] = std::string(result != nullptr ? result : "") + "?"; break;
        case Kind::Null: return nullptr;
        case Kind::Wild: return unreadable<Result>();
        case Kind::Text: textResults[i] = fault.text; break;
        case Kind::Overlong: textResults[i] = std::string(static_cast<std::size_t>(fault.integer), 'x'); break;
        default: return result;
        }
        return textResults[i].c_str();
    } else if constexpr (isDate<Result>) {
        ISC_QUAD& copy = dateResults[i];
        switch (fault.kind) {
        case Kind::Wrong: copy = result != nullptr ? *result : ISC_QUAD{}; ++copy.date; break;
        case Kind::Time: copy = result != nullptr ? *result : ISC_QUAD{}; ++copy.time; break;
        case Kind::Null: return nullptr;
        case Kind::Wild: return unreadable<Result>();
        case Kind::Date: copy = fault.date; break;
        default: return result;
        }
        return &copy;
    } else if constexpr (std::is_same_v<Result, double>) {
        switch (fault.kind) {
        case Kind::Wrong: return result + 1.0;
        case Kind::Null: return 0.0;
        case Kind::Nan: return std::numeric_limits<double>::quiet_NaN();
        case Kind::Double: return fault.number;
        default: return result;
        }
    } else {
        switch (fault.kind) {
        case Kind::Wrong: return result + 1;
        case Kind::Null: return 0;
        case Kind::Int: return fault.integer;
        default: return result;
        }
    }
}

template <class Result>
Result shared(Result result)
{
    if constexpr (isText<Result>) {
        if (result == nullptr)
            return result;
        std::strncpy(sharedText, result, sizeof sharedText - 1);
        return sharedText;
    } else {
        return result;
    }
}

} // namespace faulty

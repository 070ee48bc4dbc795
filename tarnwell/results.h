// Helpers every routine uses: reading arguments that may be null, keeping a
// result in the calling thread's storage, and keeping exceptions inside.
#pragma once

#include "tarnwell.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell {

inline int32_t intArg(const int32_t* p) { return p ? *p : 0; }
inline double realArg(const double* p) { return p ? *p : 0.0; }
inline ISC_QUAD dateArg(const ISC_QUAD* p) { return p ? *p : ISC_QUAD{0, 0}; }
inline std::string_view textArg(const char* p) { return p ? std::string_view(p) : std::string_view(); }

// Each routine owns one slot per thread: `static thread_local std::string slot;`
// The returned address stays valid until that routine runs again on the thread.
inline const char* keep(std::string& slot, std::string value)
{
    slot = std::move(value);
    return slot.c_str();
}

inline const ISC_QUAD* keep(ISC_QUAD& slot, ISC_QUAD value)
{
    slot = value;
    return &slot;
}

// Runs a routine body; an exception (out of memory, say) becomes `fallback`.
template <class Body, class Result>
Result guarded(Body&& body, Result fallback) noexcept
{
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

} // namespace tarnwell

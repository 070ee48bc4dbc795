// The block "faults that end the process, the thread or the output": what
// happens before the call is forwarded, and the result over the cliff.
#pragma once

#include "tests/faulty/Plan.h"

#include <cstring>
#include <string>

namespace faulty {

// Before the call is forwarded.
void endBefore(const Fault& fault);

// Two pages per thread, the second unreadable; null when they cannot be mapped.
char* cliffEdge();

template <class Result>
Result overTheCliff(Result result)
{
    char* edge = cliffEdge();
    if (edge == nullptr)
        return result;
    if constexpr (isText<Result>) {
        std::string text = result != nullptr && *result != '\0' ? result : "x";
        if (text.size() > 4096)
            text.resize(4096);
        std::memcpy(edge - text.size(), text.data(), text.size());
        return edge - text.size();
    } else if constexpr (isDate<Result>) {
        // The date word readable, the time word beyond the edge.
        auto* quad = reinterpret_cast<ISC_QUAD*>(edge - sizeof(ISC_QUAD::date));
        if (result != nullptr)
            quad->date = result->date;
        return quad;
    } else {
        return result;
    }
}

} // namespace faulty

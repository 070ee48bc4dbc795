#include "support/HeapInUse.h"

#include <cstddef>
#include <malloc.h>

// Under a sanitizer the heap is the sanitizer's, and so is its accounting.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace heap {

bool underSanitizer() { return __sanitizer_get_current_allocated_bytes != nullptr; }

long long inUse()
{
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    // Blocks taken from the arenas and blocks mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

} // namespace heap

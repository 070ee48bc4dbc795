// A heap for one replay of a finding: preloaded (LD_PRELOAD) into the
// `call` that shows a heap corruption again, it puts every block flush
// against an unreadable page, so that the first byte written or read past
// a block faults at once, in the routine that does it, rather than when the
// C library later finds its heap broken. Each block is a mapping of its own,
// unmapped again when freed: slow and wasteful, for one call only.
//
// A block of N bytes starts N bytes before its guard page, aligned to the
// largest power of two that divides N (at most 16): any object of N bytes
// needs no more. Before the block stands a header naming it, which
// tarnwell_guard_heap_describe reads to say which block a fault is past.
//
// Nothing here allocates through the heap it replaces.
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#define GUARD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint64_t Magic = 0x7461726e67756172; // "targuar"

struct Header {
    uint64_t magic;
    char* guard;    // the unreadable page after the block
    char* base;     // the mapping
    std::size_t length;
    std::size_t size; // as asked for
};

std::size_t pageSize()
{
    static std::atomic<std::size_t> page{0};
    std::size_t size = page.load(std::memory_order_relaxed);
    if (size == 0) {
        size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        page.store(size, std::memory_order_relaxed);
    }
    return size;
}

std::size_t naturalAlignment(std::size_t size)
{
    std::size_t alignment = 1;
    while (alignment < 16 && size % (alignment * 2) == 0)
        alignment *= 2;
    return alignment;
}

Header readHeader(const char* block)
{
    Header header;
    std::memcpy(&header, block - sizeof header, sizeof header);
    return header;
}

// Whether the page holding `address` is mapped.
bool mapped(const void* address)
{
    const std::size_t page = pageSize();
    unsigned char resident = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
    return mincore(start, page, &resident) == 0;
}

// The header of a block this heap made, or false for any other pointer.
bool headerOf(const void* pointer, Header& header)
{
    const char* block = static_cast<const char*>(pointer);
    if (pointer == nullptr || !mapped(block - sizeof(Header)))
        return false;
    header = readHeader(block);
    return header.magic == Magic && header.guard == block + header.size;
}

void* allocate(std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;
    const std::size_t page = pageSize();
    if (size > SIZE_MAX - 4 * page - alignment)
        return nullptr;
    // The block, its header and the slack of its alignment, in whole pages, then the guard.
    const std::size_t data = (size + sizeof(Header) + alignment + page - 1) / page * page;
    const std::size_t length = data + page;
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        return nullptr;
    char* base = static_cast<char*>(map);
    char* guard = base + data;
    if (mprotect(guard, page, PROT_NONE) != 0) {
        munmap(map, length);
        return nullptr;
    }
    const uintptr_t end = reinterpret_cast<uintptr_t>(guard);
    char* block = reinterpret_cast<char*>((end - size) / alignment * alignment);
    const Header header{Magic, block + size, base, length, size};
    std::memcpy(block - sizeof header, &header, sizeof header);
    return block;
}

void release(void* pointer)
{
    Header header;
    // Not one of ours (a block the loader made before this heap was in place): kept.
    if (headerOf(pointer, header))
        munmap(header.base, header.length);
}

} // namespace

GUARD_EXPORT void* malloc(std::size_t size) { return allocate(size, naturalAlignment(size)); }

GUARD_EXPORT void free(void* pointer) { release(pointer); }

GUARD_EXPORT void* calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    // A fresh mapping is zeroed.
    return malloc(count * size);
}

GUARD_EXPORT void* realloc(void* pointer, std::size_t size)
{
    if (pointer == nullptr)
        return malloc(size);
    if (size == 0) {
        free(pointer);
        return nullptr;
    }
    Header header;
    if (!headerOf(pointer, header))
        return nullptr;
    void* moved = malloc(size);
    if (moved != nullptr) {
        std::memcpy(moved, pointer, header.size < size ? header.size : size);
        free(pointer);
    }
    return moved;
}

GUARD_EXPORT void* reallocarray(void* pointer, std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(pointer, count * size);
}

GUARD_EXPORT void* memalign(std::size_t alignment, std::size_t size)
{
    return alignment == 0 || (alignment & (alignment - 1)) != 0 ? nullptr : allocate(size, alignment);
}

GUARD_EXPORT int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = allocate(size, alignment);
    if (block == nullptr)
        return ENOMEM;
    *out = block;
    return 0;
}

GUARD_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

GUARD_EXPORT void* valloc(std::size_t size) { return allocate(size, pageSize()); }

GUARD_EXPORT void* pvalloc(std::size_t size) { return allocate((size + pageSize() - 1) / pageSize() * pageSize(), pageSize()); }

GUARD_EXPORT std::size_t malloc_usable_size(void* pointer)
{
    Header header;
    return headerOf(pointer, header) ? header.size : 0;
}

// What a fault at `address` did, when it is just past a block of this
// heap: "writes 1 byte past a 24-byte block it allocated" (`write`: 1 for a
// write, 0 for a read, -1 unknown) into `text`; 0 when the address is not
// in a guard page of this heap, else the length written.
GUARD_EXPORT int tarnwell_guard_heap_describe(const void* address, int write, char* text, std::size_t size)
{
    const std::size_t page = pageSize();
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    char* guard = reinterpret_cast<char*>(at & ~(page - 1));
    // The header stands before the block, which ends at the guard: look for
    // it from there back, as far as the pages are mapped.
    const std::size_t past = at - reinterpret_cast<uintptr_t>(guard) + 1;
    uintptr_t checked = reinterpret_cast<uintptr_t>(guard);
    for (std::size_t blockSize = 1; blockSize <= (std::size_t{64} << 20); ++blockSize) {
        char* block = guard - blockSize;
        const uintptr_t headerPage = reinterpret_cast<uintptr_t>(block - sizeof(Header)) & ~(page - 1);
        if (headerPage != checked) {
            if (!mapped(block - sizeof(Header)))
                return 0;
            checked = headerPage;
        }
        const Header header = readHeader(block);
        if (header.magic != Magic || header.guard != guard || header.size != blockSize)
            continue;
        const char* verb = write > 0 ? "writes" : write == 0 ? "reads" : "touches";
        const int written = std::snprintf(text, size, "%s %zu byte%s past a %zu-byte block it allocated", verb, past,
                                          past == 1 ? "" : "s", blockSize);
        return written > 0 ? written : 0;
    }
    return 0;
}

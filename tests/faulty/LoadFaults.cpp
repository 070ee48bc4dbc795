#include "tests/faulty/LoadFaults.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace faulty {

char staticResults[RoutineCount][StaticResultSize];
char crossedState[StaticResultSize];
std::array<std::mutex, RoutineCount> crossedLocks;
std::mutex globalLock;
std::array<ColdTable, RoutineCount> coldTables;
std::array<AddressCache, RoutineCount> addressCaches;

void forgetAddresses()
{
    for (AddressCache& cache : addressCaches) {
        const std::lock_guard lock(cache.lock);
        cache.filled = false;
    }
}

// The blocks are taken until two lie side by side, as fresh blocks of the
// top of the heap do; the others are kept meanwhile, as a routine that
// leaks would, and freed at the end.
__attribute__((noinline)) void overrunHeap(std::size_t size)
{
    std::vector<char*> kept;
    for (int tries = 0; tries < 64; ++tries) {
        char* first = static_cast<char*>(std::malloc(size));
        char* next = static_cast<char*>(std::malloc(size));
        if (first == nullptr || next == nullptr)
            break;
        // Side by side: the next block starts where the first one's usable bytes end, after its header.
        if (next > first && static_cast<std::size_t>(next - first) <= size + 2 * sizeof(std::size_t)) {
            std::memset(first, 'x', size);
            // The NUL of an N-character text, one byte past the block.
            static_cast<volatile char*>(first)[size] = '\0';
            std::free(next);
            std::free(first);
            for (char* block : kept)
                std::free(block);
            return;
        }
        kept.push_back(first);
        kept.push_back(next);
    }
    for (char* block : kept)
        std::free(block);
    // No two side by side (a heap of blocks apart, as a checking one is): the byte is written all the same.
    if (char* block = static_cast<char*>(std::malloc(size))) {
        std::memset(block, 'x', size);
        static_cast<volatile char*>(block)[size] = '\0';
        std::free(block);
    }
}

__attribute__((noinline, no_sanitize("thread"))) const unsigned char* coldTable(std::size_t routine)
{
    ColdTable& table = coldTables[routine];
    if (!table.ready.exchange(true, std::memory_order_relaxed))
        for (int b = 0; b < 256; ++b) {
            spin(std::chrono::microseconds(400));
            static_cast<volatile unsigned char*>(table.map)[b] = static_cast<unsigned char>(b);
        }
    return table.map;
}

namespace {

// "leak": every block stays reachable from here, so a leak checker at exit
// has nothing to say; the heap's accounting still sees the blocks.
struct Leaked {
    Leaked* next;
};
std::atomic<Leaked*> leakedBlocks{nullptr};

} // namespace

void leak(uint64_t bytes)
{
    auto* block = static_cast<Leaked*>(std::malloc(std::max<std::size_t>(bytes, sizeof(Leaked))));
    if (block == nullptr)
        return;
    std::memset(static_cast<void*>(block), 0x5a, bytes);
    block->next = leakedBlocks.load(std::memory_order_relaxed);
    while (!leakedBlocks.compare_exchange_weak(block->next, block, std::memory_order_relaxed)) {
    }
}

void spin(std::chrono::nanoseconds span)
{
    if (span.count() <= 0)
        return;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A byte at a time, as a routine that builds its answer in place does, so
// that another thread's partial answer shows. The race is the fault
// injected: kept out of the thread sanitizer's sight.
__attribute__((noinline, no_sanitize("thread"))) void writeBytes(char* to, const void* from, std::size_t size)
{
    volatile char* out = to;
    const auto* in = static_cast<const char*>(from);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = in[i];
}

__attribute__((noinline, no_sanitize("thread"))) void readBytes(void* to, const char* from, std::size_t size)
{
    const volatile char* in = from;
    auto* out = static_cast<char*>(to);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = in[i];
}

__attribute__((no_sanitize("thread"))) std::size_t boundedLength(const char* text)
{
    return text != nullptr ? strnlen(text, StaticResultSize - 1) : 0;
}

} // namespace faulty

#include "thorough/ResultBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include <dlfcn.h>

namespace thorough::resultblocks {
namespace {

// Functions call ib_util_malloc from many threads at once: the blocks are
// kept in shards by address, so that the threads rarely meet at a lock.
struct Shard {
    std::mutex lock;
    std::unordered_set<const void*> live;
};

constexpr std::size_t Shards = 64;

Shard& shardOf(const void* address)
{
    // Never destroyed: a library may still allocate while the process ends.
    static Shard* const all = new Shard[Shards];
    // Blocks are at least 16-byte aligned: the bits above tell them apart.
    return all[(reinterpret_cast<uintptr_t>(address) >> 4) % Shards];
}

std::atomic<unsigned char> filling{0};

using Allocator = void* (*)(long);

// The client's ib_util_malloc once its library is loaded (by a function's
// module, or by the engine), not loading it: null before.
Allocator clientAllocator()
{
    static std::atomic<Allocator> found{nullptr};
    Allocator allocator = found.load(std::memory_order_acquire);
    if (allocator == nullptr) {
        if (void* client = dlopen("libib_util.so", RTLD_NOW | RTLD_NOLOAD)) {
            allocator = reinterpret_cast<Allocator>(dlsym(client, "ib_util_malloc"));
            // The library stays: the module that loaded it keeps it.
            dlclose(client);
            found.store(allocator, std::memory_order_release);
        }
    }
    return allocator;
}

} // namespace

bool owned(const void* address)
{
    Shard& shard = shardOf(address);
    const std::lock_guard hold(shard.lock);
    return shard.live.contains(address);
}

bool release(void* address)
{
    Shard& shard = shardOf(address);
    {
        const std::lock_guard hold(shard.lock);
        if (shard.live.erase(address) == 0)
            return false;
    }
    std::free(address);
    return true;
}

void fillWith(unsigned char pattern) { filling.store(pattern, std::memory_order_relaxed); }

} // namespace thorough::resultblocks

extern "C" void* ib_util_malloc(long size)
{
    using namespace thorough::resultblocks;
    const std::size_t bytes = size > 0 ? static_cast<std::size_t>(size) : 1;
    // The client's own allocator when it is loaded: under the database
    // engine (the engine's copies of this process) it is the engine that
    // frees, and it knows only its own blocks.
    void* block = clientAllocator() != nullptr ? clientAllocator()(static_cast<long>(bytes)) : std::malloc(bytes);
    if (block == nullptr)
        return nullptr;
    std::memset(block, filling.load(std::memory_order_relaxed), bytes);
    Shard& shard = shardOf(block);
    const std::lock_guard hold(shard.lock);
    shard.live.insert(block);
    return block;
}

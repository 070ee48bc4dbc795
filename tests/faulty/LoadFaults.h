// The block "contention, leaks and speed": faults that no single call
// shows: answers that change when other threads call at the same moment,
// memory kept on every call, work that costs too much or does not spread
// over threads.
#pragma once

#include "tests/faulty/ValueFaults.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace faulty {

constexpr std::size_t StaticResultSize = 128 * 1024;

// "static": one result buffer per routine, shared by every thread.
extern char staticResults[RoutineCount][StaticResultSize];

// "crossed": one state for all such routines, each routine behind its own lock.
extern char crossedState[StaticResultSize];
extern std::array<std::mutex, RoutineCount> crossedLocks;

// "locked": one lock for all such routines.
extern std::mutex globalLock;

// "coldtable": a byte table per routine, the identity once filled.
struct ColdTable {
    std::atomic<bool> ready{false};
    unsigned char map[256];
};
extern std::array<ColdTable, RoutineCount> coldTables;

void spin(std::chrono::nanoseconds span);

// The first caller raises the flag, then fills the table slowly; later
// callers trust the flag. The race is the fault injected.
const unsigned char* coldTable(std::size_t routine);

template <class Result>
__attribute__((noinline, no_sanitize("thread"))) Result throughColdTable(std::size_t routine, Result result)
{
    const volatile unsigned char* map = coldTable(routine);
    // 0 once the table is filled, 1 before.
    const int cold = 1 - map[1];
    if constexpr (isText<Result>) {
        if (result == nullptr)
            return result;
        thread_local std::string mapped;
        mapped.clear();
        for (const char* at = result; *at != '\0'; ++at)
            mapped += static_cast<char>(map[static_cast<unsigned char>(*at)]);
        mapped.resize(strnlen(mapped.c_str(), mapped.size()));
        return mapped.c_str();
    } else if constexpr (isDate<Result>) {
        if (result == nullptr)
            return result;
        thread_local ISC_QUAD date;
        date = *result;
        date.date += cold;
        return &date;
    } else {
        return static_cast<Result>(result + cold);
    }
}

// "leak": `bytes` allocated and kept.
void leak(uint64_t bytes);

// A byte at a time, as a routine that builds its answer in place does, so
// that another thread's partial answer shows.
void writeBytes(char* to, const void* from, std::size_t size);
void readBytes(void* to, const char* from, std::size_t size);
std::size_t boundedLength(const char* text);

// Passes `result` through `buffer`; the answer returned is read back from
// it after `work` (a text or date result is the buffer itself when `inPlace`).
template <class Result>
Result throughBuffer(Id id, char* buffer, Result result, bool inPlace, std::chrono::nanoseconds work = {})
{
    const std::size_t i = static_cast<std::size_t>(id);
    if constexpr (isText<Result>) {
        if (result == nullptr)
            return result;
        const std::size_t length = boundedLength(result);
        writeBytes(buffer, result, length);
        writeBytes(buffer + length, "", 1);
        spin(work);
        if (inPlace)
            return buffer;
        std::string& copy = textResults[i];
        copy.resize(boundedLength(buffer));
        readBytes(copy.data(), buffer, copy.size());
        return copy.c_str();
    } else if constexpr (isDate<Result>) {
        if (result == nullptr)
            return result;
        writeBytes(buffer, result, sizeof(ISC_QUAD));
        spin(work);
        if (inPlace)
            return reinterpret_cast<const ISC_QUAD*>(buffer);
        readBytes(&dateResults[i], buffer, sizeof(ISC_QUAD));
        return &dateResults[i];
    } else {
        writeBytes(buffer, &result, sizeof result);
        spin(work);
        Result back;
        readBytes(&back, buffer, sizeof back);
        return back;
    }
}

// "byaddress": each routine's last answer and the address it was kept with.
struct AddressCache {
    std::mutex lock;
    bool filled = false;
    const void* address = nullptr;
    bool null = false;
    std::string text;
    ISC_QUAD date{};
    double number = 0;
    int64_t integer = 0;
};
extern std::array<AddressCache, RoutineCount> addressCaches;

// Every kept answer forgotten, at a reset.
void forgetAddresses();

template <class Result, class Forward>
Result byAddress(std::size_t routine, const void* address, Forward forward)
{
    AddressCache& cache = addressCaches[routine];
    const std::lock_guard lock(cache.lock);
    if (!cache.filled || cache.address != address) {
        const Result result = forward();
        cache.filled = true;
        cache.address = address;
        if constexpr (isText<Result>) {
            cache.null = result == nullptr;
            cache.text = result != nullptr ? result : "";
        } else if constexpr (isDate<Result>) {
            cache.null = result == nullptr;
            cache.date = result != nullptr ? *result : ISC_QUAD{};
        } else if constexpr (std::is_same_v<Result, double>) {
            cache.number = result;
        } else {
            cache.integer = result;
        }
    }
    if constexpr (isText<Result>)
        return cache.null ? nullptr : cache.text.c_str();
    else if constexpr (isDate<Result>)
        return cache.null ? nullptr : &cache.date;
    else if constexpr (std::is_same_v<Result, double>)
        return cache.number;
    else
        return static_cast<Result>(cache.integer);
}

// "overrun:N": N+1 bytes written into a block of N, then the block after it
// freed, where the C library checks its size.
void overrunHeap(std::size_t size);

template <class Result, class Forward>
Result loaded(Id id, const Fault* fault, Forward forward, const void* firstArgument)
{
    const Load load = fault != nullptr ? fault->load : Load{};
    const std::size_t i = static_cast<std::size_t>(id);
    switch (load.burden) {
    case Burden::None: return forward();
    case Burden::Static:
        // A value returned by value lives in the buffer while the routine works on.
        return throughBuffer<Result>(id, staticResults[i], forward(), true, std::chrono::nanoseconds(200));
    case Burden::Crossed: {
        Result result = forward();
        const std::lock_guard lock(crossedLocks[i]);
        // Some work of the routine's own between filling the state and reading it back.
        return throughBuffer<Result>(id, crossedState, result, false, std::chrono::nanoseconds(300));
    }
    case Burden::Leak: leak(load.amount); return forward();
    case Burden::Slow: spin(std::chrono::microseconds(load.amount)); return forward();
    case Burden::Locked: {
        const std::lock_guard lock(globalLock);
        return forward();
    }
    case Burden::ColdTable: return throughColdTable<Result>(i, forward());
    case Burden::Quadratic: return forward(); // the scan is made where the arguments are known
    case Burden::ByAddress: return byAddress<Result>(i, firstArgument, forward);
    case Burden::Overrun: overrunHeap(load.amount); return forward();
    }
    return forward();
}

} // namespace faulty

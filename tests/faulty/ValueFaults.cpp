#include "tests/faulty/ValueFaults.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace faulty {

thread_local std::array<std::string, RoutineCount> textResults;
thread_local std::array<ISC_QUAD, RoutineCount> dateResults;
char sharedText[65536];

namespace {

volatile int stopRecursion = 0;

// Real instructions, not raise(): the fault guard must meet what a broken
// library really does. Kept out of the sanitizers' reach so that the signal,
// not a sanitizer report, is what happens (the thread sanitizer would call
// the write through null a race between the threads that make it).
__attribute__((noinline, no_sanitize("undefined"), no_sanitize("thread"))) int deepen(volatile char* previous)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(previous != nullptr ? previous[0] + 1 : 0);
    if (stopRecursion)
        return frame[0];
    return deepen(frame) + frame[1];
}

// One page beyond the end of an empty file: touching it raises SIGBUS.
volatile char* busPage()
{
    static volatile char* page = [] {
        const int fd = memfd_create("faulty-bus", 0);
        void* map = fd >= 0 ? mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        return map == MAP_FAILED ? nullptr : static_cast<volatile char*>(map);
    }();
    return page;
}

} // namespace

__attribute__((noinline, no_sanitize("undefined"), no_sanitize("thread"))) void crash(Kind kind)
{
    switch (kind) {
    case Kind::Segv: {
        // Both volatile, or the compiler may drop the store or the division.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        break;
    }
    case Kind::Bus: {
        volatile char* page = busPage();
        if (page != nullptr)
            page[0] = 1;
        break;
    }
    case Kind::Fpe: {
        volatile int one = 1, zero = 0;
        volatile int quotient = one / zero;
        (void)quotient;
        break;
    }
    case Kind::Ill: __builtin_trap();
    case Kind::Overflow: deepen(nullptr); break;
    default: break;
    }
}

} // namespace faulty

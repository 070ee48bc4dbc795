#include "support/ClockControl.h"

#include <atomic>
#include <climits>
#include <ctime>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace clockcontrol {
namespace {

// No instant is fixed while this is the value.
constexpr Seconds Unfixed = INT64_MIN;
std::atomic<Seconds> fixed{Unfixed};
std::atomic<uint64_t> reads{0};

// The fixed instant for one read, counted; or none.
std::optional<Seconds> takeFixed()
{
    const Seconds now = fixed.load(std::memory_order_acquire);
    if (now == Unfixed)
        return std::nullopt;
    reads.fetch_add(1, std::memory_order_relaxed);
    return now;
}

using ClockGetTime = int (*)(clockid_t, struct timespec*);

// The C library's clock_gettime, found once; the system call when the
// loader has none to give.
int realClockGetTime(clockid_t clock, struct timespec* at)
{
    static const ClockGetTime next = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    if (next != nullptr && next != &::clock_gettime)
        return next(clock, at);
    return static_cast<int>(syscall(SYS_clock_gettime, clock, at));
}

bool isWallClock(clockid_t clock) { return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE; }

} // namespace

void fixNow(std::optional<Seconds> instant) { fixed.store(instant.value_or(Unfixed), std::memory_order_release); }

std::optional<Seconds> fixedNow()
{
    const Seconds now = fixed.load(std::memory_order_acquire);
    return now == Unfixed ? std::nullopt : std::optional<Seconds>(now);
}

uint64_t readsOfFixedClock() { return reads.load(std::memory_order_relaxed); }

bool clockIsInterposed()
{
    // The loader's first time() in the global scope is ours only when the
    // executable exports it.
    using Time = time_t (*)(time_t*);
    return reinterpret_cast<Time>(dlsym(RTLD_DEFAULT, "time")) == &::time;
}

} // namespace clockcontrol

// The exported clock. Each forwards to the C library while no instant is
// fixed; the wall clock stands still at the fixed instant while one is.
extern "C" int clock_gettime(clockid_t clock, struct timespec* at) noexcept
{
    if (clockcontrol::isWallClock(clock))
        if (const auto now = clockcontrol::takeFixed()) {
            at->tv_sec = static_cast<time_t>(*now);
            at->tv_nsec = 0;
            return 0;
        }
    return clockcontrol::realClockGetTime(clock, at);
}

extern "C" time_t time(time_t* out) noexcept
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (out != nullptr)
        *out = now.tv_sec;
    return now.tv_sec;
}

extern "C" int gettimeofday(struct timeval* out, void* zone) noexcept
{
    if (zone != nullptr) {
        // The obsolete zone argument is given as the system gives it: zeroes.
        auto* fields = static_cast<struct timezone*>(zone);
        fields->tz_minuteswest = 0;
        fields->tz_dsttime = 0;
    }
    struct timespec now {};
    const int result = clock_gettime(CLOCK_REALTIME, &now);
    out->tv_sec = now.tv_sec;
    out->tv_usec = static_cast<suseconds_t>(now.tv_nsec / 1000);
    return result;
}

extern "C" int timespec_get(struct timespec* at, int base) noexcept
{
    if (base != TIME_UTC)
        return 0;
    return clock_gettime(CLOCK_REALTIME, at) == 0 ? base : 0;
}

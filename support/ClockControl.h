// What the library under test sees as "now". The runner exports its own
// time, gettimeofday, clock_gettime and timespec_get (see exportsClock in
// support/CMakeLists.txt), so a routine that reads the wall clock, directly
// or through localtime(time(0)) and the like, reads the instant fixed here
// while one is fixed, and the real clock otherwise. Only the wall clock is
// fixed: CLOCK_MONOTONIC and the other clocks, which the harness times
// itself with, always run.
#pragma once

#include <cstdint>
#include <optional>

namespace clockcontrol {

// Seconds since 1970-01-01 00:00:00 UTC, negative before it.
using Seconds = int64_t;

// The instant every wall-clock read gives until the next call; none: the
// real clock. Process-wide, for every thread.
void fixNow(std::optional<Seconds> instant);
std::optional<Seconds> fixedNow();

// Wall-clock reads made while an instant was fixed, since the start.
uint64_t readsOfFixedClock();

// Fixes `instant` for the life of the object, then puts back what was there.
class FixedNow {
public:
    explicit FixedNow(std::optional<Seconds> instant) : previous_(fixedNow()) { fixNow(instant); }
    ~FixedNow() { fixNow(previous_); }
    FixedNow(const FixedNow&) = delete;
    FixedNow& operator=(const FixedNow&) = delete;

private:
    std::optional<Seconds> previous_;
};

// Whether the program exports the clock functions of this unit, so that a
// loaded library calls them (false: it reads the real clock whatever is fixed).
bool clockIsInterposed();

} // namespace clockcontrol

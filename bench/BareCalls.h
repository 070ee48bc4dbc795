// The baselines: the library calls the harness makes, made bare. The list of
// calls deliberately repeats the engine's checks, so that the harness can be
// measured against the calls alone; keep it in step with catalogue/*Checks.cpp.
#pragma once

#include "bindings/FaultGuard.h"

#include <array>
#include <cstdint>

namespace bench {

// How a bare call reaches the library: straight through the bound address,
// or through the fault guard as the harness's calls do (the loop under one
// jump point, each call guarded while it runs).
enum class CallPath { Raw, Guarded };

// One catalogue entry's library calls with the check's arguments, results
// dropped; null for the six entries that make no call. The argument is the
// jump point on the guarded path, null on the raw one.
using BareEntry = void (*)(bindings::GuardedCalls*);
const std::array<BareEntry, 67>& bareSuite(CallPath path);

// All 67 entries' calls once, in catalogue order.
void runBareSuite(CallPath path);

// How the bare week loop finds each day's calendar fields: stepped by hand
// (the baseline), or split from a host date-time value as the sweep does.
enum class DaySource { Stepped, HostSplit };

// isc_encode_date, WeekOfYear and YearOfYear for every day from 1 January
// 1000 to 1 January 3000; returns the number of days (730,486). The
// baseline is Raw and Stepped; the others tell where the sweep's time goes.
int32_t bareWeekLoop(CallPath path = CallPath::Raw, DaySource source = DaySource::Stepped);

} // namespace bench

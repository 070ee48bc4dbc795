// How long a thread has waited for a processor while it could run, as the
// kernel counts it (the second figure of /proc/ID/schedstat), so that a
// time limit can leave out the time a busy machine withheld from a call.
// Linux; none where the kernel does not tell (no such thread, no schedstat).
#pragma once

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace supervisor {

// `thread` is the kernel's id of a thread of any process this one can see.
std::optional<std::chrono::nanoseconds> timeWaitingForAProcessor(pid_t thread);

} // namespace supervisor

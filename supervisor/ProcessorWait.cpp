#include "supervisor/ProcessorWait.h"

#include <fstream>
#include <string>

namespace supervisor {

std::optional<std::chrono::nanoseconds> timeWaitingForAProcessor(pid_t thread)
{
    if (thread <= 0)
        return std::nullopt;
    // A thread's own directory is there under its id, listed or not.
    std::ifstream stats("/proc/" + std::to_string(thread) + "/schedstat");
    unsigned long long running = 0, waiting = 0;
    if (!(stats >> running >> waiting))
        return std::nullopt;
    return std::chrono::nanoseconds(static_cast<long long>(waiting));
}

} // namespace supervisor

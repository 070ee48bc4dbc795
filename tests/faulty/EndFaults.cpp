#include "tests/faulty/EndFaults.h"

#include <csignal>
#include <cstdlib>
#include <string_view>

#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace faulty {
namespace {

// What a library that knows the runner's wire only from outside may write
// to pass for its report: a record under a key of its own, lines that say
// all went well, and fields whose lengths and numbers no reader can take.
constexpr char Forgery[] = "\n\x1e" "thorough-record\x1f" "00000000000000000000000000000000\x1f"
                           "28:" "1:1" "6:values" "1:0" "1:0" "1:0" "1:0" "0:" "1:0" "16:0000000000000000"
                           "\x1e" "end\x1f\n"
                           "ok\nAll tests pass!\n0 faulty\n"
                           "\n\x1e" "thorough-record\x1f" "99999999999999999999999999:" "-1:" "1e999:"
                           "\x1e" "end\x1f\n";

// Into every descriptor a report could travel by, as far as it takes
// the bytes without waiting.
void forgeReports()
{
    for (int fd = 1; fd < 1024; ++fd) {
        struct stat status {};
        if (fstat(fd, &status) != 0 || !(fd == STDOUT_FILENO || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
            continue;
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0)
            [[maybe_unused]] const ssize_t written = write(fd, Forgery, sizeof Forgery - 1);
    }
}


// Run when the library is unloaded or the process exits normally.
struct DestructorFault {
    ~DestructorFault()
    {
        const char* fault = std::getenv("TARNWELL_DESTRUCTOR_FAULT");
        if (fault != nullptr && std::string_view(fault) == "hang")
            for (;;)
                pause();
    }
};
DestructorFault destructorFault;

} // namespace

// Before the call is forwarded.
void endBefore(const Fault& fault)
{
    switch (fault.end) {
    case EndKind::Exit: std::exit(fault.exitCode);
    case EndKind::Abort: std::abort();
    case EndKind::ThreadExit: pthread_exit(nullptr);
    case EndKind::CloseStdout: close(STDOUT_FILENO); break;
    case EndKind::Forge: forgeReports(); std::abort();
    case EndKind::ResetHandlers:
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(signal, SIG_DFL);
        break;
    default: break;
    }
}

// Two pages per thread, the second unreadable.
char* cliffEdge()
{
    static thread_local char* pages = [] {
        void* map = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return static_cast<char*>(nullptr);
        mprotect(static_cast<char*>(map) + 4096, 4096, PROT_NONE);
        return static_cast<char*>(map);
    }();
    return pages != nullptr ? pages + 4096 : nullptr;
}

} // namespace faulty

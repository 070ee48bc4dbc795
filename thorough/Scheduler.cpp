#include "thorough/Scheduler.h"

#include "support/Failure.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace thorough {
namespace {

// The next task to take, shared by the lanes.
class TaskCounter {
public:
    TaskCounter()
    {
        void* map = mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw Failure("cannot make the page the checking lanes share");
        next_ = new (map) std::atomic<uint64_t>(0);
    }
    ~TaskCounter() { munmap(next_, sizeof *next_); }
    TaskCounter(const TaskCounter&) = delete;
    TaskCounter& operator=(const TaskCounter&) = delete;

    uint64_t take() { return next_->fetch_add(1); }
    // No task is taken after this.
    void close(uint64_t count) { next_->store(count); }

private:
    std::atomic<uint64_t>* next_;
};

// While the lanes run, the signals that end a run arrive on a descriptor
// the parent watches: each is passed to the lanes (which pass it to the
// children they supervise and clean up after them) before the parent ends
// by it too. Ignored signals stay ignored.
class HeldSignals {
public:
    HeldSignals()
    {
        sigemptyset(&held_);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction now{};
            if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
                sigaddset(&held_, signal);
        }
        sigprocmask(SIG_BLOCK, &held_, &before_);
        fd_ = signalfd(-1, &held_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~HeldSignals()
    {
        if (fd_ >= 0)
            ::close(fd_);
        sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    int fd() const { return fd_; }
    // In a lane: the signals as the caller had them.
    void release() const { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    // The signal that came, or 0.
    int take() const
    {
        signalfd_siginfo info{};
        return fd_ >= 0 && ::read(fd_, &info, sizeof info) == sizeof info ? static_cast<int>(info.ssi_signo) : 0;
    }
    // Ends this process by `signal` as if it had not been held.
    [[noreturn]] void endBy(int signal) const
    {
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        std::signal(signal, SIG_DFL);
        raise(signal);
        _exit(128 + signal);
    }

private:
    sigset_t held_{};
    sigset_t before_{};
    int fd_ = -1;
};

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A lane's frames: the task's index, the result's size, the result.
struct FrameHeader {
    uint64_t index;
    uint64_t size;
};

[[noreturn]] void runLane(TaskCounter& counter, std::size_t count, const std::function<std::string(std::size_t)>& task, int out)
{
    for (;;) {
        const uint64_t index = counter.take();
        if (index >= count)
            break;
        std::string result;
        try {
            result = task(static_cast<std::size_t>(index));
        } catch (const std::exception&) {
            // This task's result is lost (the caller sees none); the
            // other lanes go on with the rest.
            _exit(2);
        }
        const FrameHeader header{index, result.size()};
        if (!writeAll(out, &header, sizeof header) || !writeAll(out, result.data(), result.size()))
            break;
    }
    _exit(0);
}

// The parent's side of one lane: its process and what it has sent so far.
struct Lane {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;

    // Whole frames out of `pending`.
    template <class Take>
    void frames(Take take)
    {
        std::size_t at = 0;
        while (pending.size() - at >= sizeof(FrameHeader)) {
            FrameHeader header;
            std::memcpy(&header, pending.data() + at, sizeof header);
            if (pending.size() - at - sizeof header < header.size)
                break;
            take(static_cast<std::size_t>(header.index), pending.substr(at + sizeof header, header.size));
            at += sizeof header + header.size;
        }
        pending.erase(0, at);
    }
};

class Lanes {
public:
    ~Lanes()
    {
        stop();
        for (Lane& lane : lanes_)
            if (lane.fd >= 0)
                ::close(lane.fd);
    }

    void start(TaskCounter& counter, std::size_t count, const std::function<std::string(std::size_t)>& task,
               const HeldSignals& signals)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw Failure(std::string("cannot start a checking lane: ") + std::strerror(errno));
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            throw Failure(std::string("cannot start a checking lane: ") + std::strerror(errno));
        }
        if (pid == 0) {
#ifdef __linux__
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(1);
#endif
            signals.release();
            ::close(fds[0]);
            for (const Lane& lane : lanes_)
                ::close(lane.fd);
            runLane(counter, count, task, fds[1]);
        }
        ::close(fds[1]);
        lanes_.push_back({pid, fds[0], {}});
    }

    // Reads what has come; calls `take` for each whole result. False once
    // every lane has closed its pipe.
    template <class Take>
    bool read(const HeldSignals& signals, Take take)
    {
        std::vector<pollfd> fds;
        for (const Lane& lane : lanes_)
            if (lane.fd >= 0)
                fds.push_back({lane.fd, POLLIN, 0});
        if (fds.empty())
            return false;
        fds.push_back({signals.fd(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            throw Failure(std::string("cannot watch the checking lanes: ") + std::strerror(errno));
        if (const int signal = signals.take(); signal != 0) {
            stop(signal);
            signals.endBy(signal);
        }
        for (Lane& lane : lanes_) {
            if (lane.fd < 0)
                continue;
            const auto ready = std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == lane.fd; });
            if (ready == fds.end() || ready->revents == 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::read(lane.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(lane.fd);
                lane.fd = -1;
                continue;
            }
            lane.pending.append(chunk, static_cast<std::size_t>(n));
            lane.frames(take);
        }
        return true;
    }

    // Tells every lane to stop and waits for them all.
    void stop(int signal = SIGTERM)
    {
        for (const Lane& lane : lanes_)
            if (lane.pid > 0)
                ::kill(lane.pid, signal);
        waitAll();
    }

    void waitAll()
    {
        for (Lane& lane : lanes_) {
            while (lane.pid > 0 && waitpid(lane.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            lane.pid = -1;
        }
    }

private:
    std::vector<Lane> lanes_;
};

} // namespace

int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

std::vector<std::optional<std::string>> runInLanes(std::size_t count, int jobs,
                                                   const std::function<std::string(std::size_t)>& task,
                                                   const std::function<bool(std::size_t, const std::string&)>& arrived)
{
    std::vector<std::optional<std::string>> results(count);
    if (count == 0)
        return results;
    TaskCounter counter;
    const HeldSignals signals;
    Lanes lanes;
    const std::size_t laneCount = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(1, jobs)));
    for (std::size_t i = 0; i < laneCount; ++i)
        lanes.start(counter, count, task, signals);
    bool stopping = false;
    while (!stopping && lanes.read(signals, [&](std::size_t index, std::string result) {
        if (index >= count || results[index] || stopping)
            return;
        results[index] = std::move(result);
        stopping = arrived(index, *results[index]);
    })) {
    }
    if (stopping) {
        counter.close(count);
        lanes.stop();
    } else {
        lanes.waitAll();
    }
    return results;
}

} // namespace thorough

#include "supervisor/Supervisor.h"

#include "support/Failure.h"
#include "support/FileDescriptor.h"
#include "supervisor/ProcessorWait.h"
#include "supervisor/Sandbox.h"
#include "support/ThreadEnd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace supervisor {

namespace {

using Clock = std::chrono::steady_clock;

// How often the parent looks at the page while the child runs.
constexpr int SampleMilliseconds = 50;
// How long a child told to stop (by a forwarded signal, or SIGTERM after a
// call over the limit) may take before it is killed; a nested run's parent
// kills sooner, so that it still removes what it made before the outer
// parent kills it too.
constexpr double StopSeconds = 6;
// A call's time against the limit is the time it has been in progress less
// the time its thread waited for a processor meanwhile: on a machine with
// every core busy a call that is working is not a call that hangs. A call
// that waits for anything else (a lock, a sleep, a pipe) counts in full. The
// time in progress alone ends a call at this many times the limit.
constexpr double WallLimitFactor = 10;
constexpr double NestedStopSeconds = 2;

using Fd = FileDescriptor;

bool makePipe(Fd& reading, Fd& writing)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    reading.reset(fds[0]);
    writing.reset(fds[1]);
    return true;
}

// An unbuffered stream onto the pipe. The C streams are flushed before each
// write, so that the library's buffered debug lines come before the line
// that follows them.
class PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        std::fflush(nullptr);
        std::streamsize written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd_, data + written, static_cast<std::size_t>(size - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        return written;
    }

private:
    int fd_;
};

// ---- the parent's signals ----

constexpr int ForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t ForwardedCount = std::size(ForwardedSignals);

// The write end of the running supervision's signal pipe; the handler's
// only way out. One supervision at a time per process.
volatile sig_atomic_t signalPipe = -1;

extern "C" void onForwardedSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    if (signalPipe >= 0)
        (void)!::write(signalPipe, &byte, 1);
    errno = saved;
}

// While the child runs: forwarded signals arrive on a pipe, SIGPIPE is
// ignored. The previous actions come back when the object goes.
class SignalForwarding {
public:
    SignalForwarding()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            reading_ = fds[0];
            writing_ = fds[1];
            signalPipe = writing_;
        }
        struct sigaction forward{};
        forward.sa_handler = onForwardedSignal;
        sigemptyset(&forward.sa_mask);
        forward.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < ForwardedCount; ++i) {
            sigaction(ForwardedSignals[i], nullptr, &previous_[i]);
            // An ignored signal stays ignored (a background job's SIGINT).
            if (previous_[i].sa_handler != SIG_IGN)
                sigaction(ForwardedSignals[i], &forward, nullptr);
        }
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previousPipe_);
        // A caller that held them off while it made its files gets them
        // now, forwarded.
        sigset_t forwarded;
        sigemptyset(&forwarded);
        for (const int signal : ForwardedSignals)
            sigaddset(&forwarded, signal);
        pthread_sigmask(SIG_UNBLOCK, &forwarded, &previousMask_);
    }
    ~SignalForwarding()
    {
        restore();
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        signalPipe = -1;
        if (reading_ >= 0)
            ::close(reading_);
        if (writing_ >= 0)
            ::close(writing_);
    }
    SignalForwarding(const SignalForwarding&) = delete;
    SignalForwarding& operator=(const SignalForwarding&) = delete;

    // In the child: the actions the process had before.
    void restore() const
    {
        for (std::size_t i = 0; i < ForwardedCount; ++i)
            sigaction(ForwardedSignals[i], &previous_[i], nullptr);
        sigaction(SIGPIPE, &previousPipe_, nullptr);
    }
    void closeInChild()
    {
        signalPipe = -1;
        ::close(reading_);
        ::close(writing_);
        reading_ = writing_ = -1;
    }
    int fd() const { return reading_; }
    // The first signal that arrived since the last call, or 0.
    int take() const
    {
        unsigned char byte = 0;
        return reading_ >= 0 && ::read(reading_, &byte, 1) == 1 ? byte : 0;
    }

private:
    int reading_ = -1;
    int writing_ = -1;
    struct sigaction previous_[ForwardedCount]{};
    struct sigaction previousPipe_{};
    sigset_t previousMask_{};
};

// The runner's pipe, moved to a descriptor no library comes upon by
// chance: far above the low numbers, at a place chosen at random, closed on
// exec. The low original is closed.
int movedOutOfReach(int fd)
{
    rlimit limit{};
    const rlim_t ceiling = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 1024;
    const int top = static_cast<int>(std::min<rlim_t>(ceiling, 4096));
    const int bottom = top > 1024 ? 512 : top / 2;
    unsigned int random = 0;
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
        random = static_cast<unsigned int>(getpid()) * 2654435761u;
    const int wanted = top - bottom > 1 ? bottom + static_cast<int>(random % static_cast<unsigned int>(top - bottom - 1)) : bottom;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, wanted);
    if (moved < 0)
        return fd;
    ::close(fd);
    return moved;
}

// Every descriptor the child inherited but `kept` and the standard three:
// the channels of the processes above (a lane's pipe to the run, their
// report files) are not the library's to write into.
void closeInherited(std::vector<int> kept)
{
    std::sort(kept.begin(), kept.end());
    unsigned int from = 3;
    for (const int fd : kept) {
        if (fd < 3)
            continue;
        if (static_cast<unsigned int>(fd) > from)
            close_range(from, static_cast<unsigned int>(fd) - 1, 0);
        from = static_cast<unsigned int>(fd) + 1;
    }
    close_range(from, ~0u, 0);
}

CATCHES_THREAD_END __attribute__((noreturn, noinline)) void runChild(Whereabouts& where, const Supervision& how, const Body& body, int libraryFd,
                           int runnerFd, const std::string& sandboxProblem)
{
    where.makeCurrent();
    where.setCommand(how.command);
    where.bindThisThread(-1);
    std::atexit(Whereabouts::noteExitingThread);
    // Standard output, where the library's debug output goes, is one pipe;
    // the body's stream is another, which the library cannot close.
    std::fflush(nullptr);
    if (how.captureStandardOutput)
        dup2(libraryFd, STDOUT_FILENO);
    ::close(libraryFd);
    PipeBuffer buffer(movedOutOfReach(runnerFd));
    std::ostream out(&buffer);
    // No library code runs outside the sandbox it was meant to have.
    if (!sandboxProblem.empty()) {
        out << "Cannot start the checking process in its sandbox: " << sandboxProblem << '\n';
        where.reachVerdict(how.setUpFailure);
        _exit(how.setUpFailure);
    }
    int code = 2;
    try {
        code = body(out, where);
    } catch (abi::__forced_unwind&) {
        // A library call ended this thread: the child's verdict, at once,
        // since the unwinding must not be stopped.
        const std::string ended = where.threadEnd();
        out << (ended.empty() ? std::string("The checking thread was ended inside the library") : ended) << ".\n";
        std::fflush(nullptr);
        where.reachVerdict(1);
        _exit(1);
    } catch (const std::exception& error) {
        out << error.what() << '\n';
    } catch (...) {
        out << "The checking process failed with an unknown error\n";
    }
    std::fflush(nullptr);
    out.flush();
    if (!out)
        where.noteOutputLost();
    where.reachVerdict(code);
    Whereabouts::unbindThisThread();
    // No exit handlers and no library destructors: they could still hang or
    // change the code after the verdict.
    _exit(code);
}

std::string signalWord(int signal)
{
    switch (signal) {
    case SIGABRT: return "aborted";
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS: return "crashed";
    default: return "ended the process";
    }
}

std::string howItEnded(int status)
{
    if (WIFEXITED(status))
        return "(exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    return "(signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + ")";
}

std::string workerText(int worker) { return worker >= 0 ? " on worker " + std::to_string(worker) : std::string(); }

std::string routineText(const std::string& routine) { return routine.empty() ? "an unnamed routine" : routine; }

// "in routine X", or the entry, pass or command under way.
std::string underWay(const Whereabouts& where)
{
    const std::vector<CallInProgress> calls = where.callsInProgress();
    if (!calls.empty())
        return "in routine " + routineText(calls.front().routine) + workerText(calls.front().worker);
    if (const int32_t entry = where.entry(); entry >= 0)
        return "during entry #" + std::to_string(entry) + ", " + where.entryName();
    if (const std::string pass = where.pass(); !pass.empty())
        return "during " + pass;
    if (const std::string command = where.command(); !command.empty())
        return "outside any routine during " + command;
    return "outside any routine";
}

bool startsWithAny(const std::string& path, const std::vector<std::string>& prefixes)
{
    if (path.find("/../") != std::string::npos || path.starts_with("../"))
        return false;
    for (const std::string& prefix : prefixes)
        if (!prefix.empty() && path.starts_with(prefix))
            return true;
    return false;
}

void removeLeftovers(Whereabouts& where, const std::vector<std::string>& removable)
{
    for (const std::string& path : where.cleanups()) {
        struct stat info{};
        if (startsWithAny(path, removable) && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(path.c_str());
    }
    where.clearCleanups();
}

// The parent's side of one run.
class Watch {
public:
    Watch(Whereabouts& where, const Supervision& how, pid_t child, bool group, std::ostream& out)
        : where_(where), how_(how), child_(child), group_(group), out_(out)
    {
    }

    // What came from the library's standard output (`fromLibrary`) or from
    // the runner's stream; a runner's line never goes on after a library's
    // unfinished one.
    void copy(const char* data, std::size_t size, bool fromLibrary)
    {
        if (size == 0 || outcome.outputFailed)
            return;
        if (!fromLibrary && lastFromLibrary_ && lastByte_ != '\n')
            out_ << '\n';
        out_.write(data, static_cast<std::streamsize>(size));
        out_.flush();
        lastByte_ = data[size - 1];
        lastFromLibrary_ = fromLibrary;
        if (!out_)
            failed();
    }

    void say(const std::string& line)
    {
        outcome.line = line;
        if (outcome.outputFailed)
            return;
        if (lastByte_ != '\n' && lastByte_ != 0)
            out_ << '\n';
        out_ << line << '\n';
        out_.flush();
        if (!out_)
            failed();
    }

    void failed()
    {
        if (!outcome.outputFailed) {
            outcome.outputErrno = errno;
            outcome.outputError = std::strerror(errno);
        }
        outcome.outputFailed = true;
    }

    void kill(int signal) const { ::kill(group_ ? -child_ : child_, signal); }

    // Over the limit: SIGTERM to the child alone, so that a run nested in it
    // ends its own child and removes what it made; SIGKILL to all of them
    // once StopSeconds have passed.
    void stop()
    {
        ::kill(child_, SIGTERM);
        if (!stopSent_)
            stopSent_ = Clock::now();
    }

    // Over the limit: the line and the kill.
    bool checkCalls()
    {
        if (how_.callLimit <= 0)
            return false;
        const auto now = Clock::now();
        // Loading the library (its constructors) counts as one call.
        if (const std::string library = where_.loading(); !library.empty()) {
            const auto [known, fresh] = since_.try_emplace(LoadingKey, Sample::at(0, now));
            if (!fresh && overLimit(known->second, where_.mainThread(), now)) {
                overLimit_ = "Loading " + library + " did not end within " + secondsText(how_.callLimit) + ".";
                outcome.overLimit = true;
                stop();
                return true;
            }
            return false;
        }
        since_.erase(LoadingKey);
        for (const CallInProgress& call : where_.callsInProgress()) {
            auto [known, fresh] = since_.try_emplace(call.worker, Sample::at(call.calls, now));
            if (fresh || known->second.calls != call.calls) {
                known->second = Sample::at(call.calls, now);
                continue;
            }
            if (overLimit(known->second, call.thread, now)) {
                overLimit_ = overLimitText(call, how_.callLimit, inputNow());
                outcome.overLimit = true;
                outcome.stuckRoutine = call.routine;
                stop();
                return true;
            }
        }
        return false;
    }

    std::optional<std::string> overLimit_;
    std::optional<Clock::time_point> verdictSeen_;
    std::optional<Clock::time_point> stopSent_;
    int interrupted_ = 0;
    Outcome outcome;

private:
    std::string inputNow() const
    {
        std::string input = where_.input();
        if (input.empty() && how_.inputText)
            input = how_.inputText();
        return input;
    }

    struct Sample {
        uint64_t calls;
        Clock::time_point since;
        // The thread's wait for a processor when the call was seen again
        // (a call shorter than a sample costs no reading); none when the
        // system does not tell, and then the time in progress is the time.
        bool waitAsked = false;
        std::optional<std::chrono::nanoseconds> waitedBefore;

        static Sample at(uint64_t calls, Clock::time_point since) { return {calls, since, false, std::nullopt}; }
    };

    // Whether the call `sample` follows on `thread` has had its time.
    bool overLimit(Sample& sample, pid_t thread, Clock::time_point now) const
    {
        const auto limit = std::chrono::duration<double>(how_.callLimit);
        const auto inProgress = now - sample.since;
        if (inProgress >= WallLimitFactor * limit)
            return true;
        if (!sample.waitAsked) {
            sample.waitAsked = true;
            sample.waitedBefore = timeWaitingForAProcessor(thread);
        }
        if (inProgress < limit)
            return false;
        auto given = std::chrono::duration<double>(inProgress);
        if (sample.waitedBefore)
            if (const auto waited = timeWaitingForAProcessor(thread))
                given -= *waited - *sample.waitedBefore;
        return given >= limit;
    }
    static constexpr int LoadingKey = -2;

    Whereabouts& where_;
    const Supervision& how_;
    pid_t child_;
    bool group_;
    std::ostream& out_;
    char lastByte_ = 0;
    bool lastFromLibrary_ = false;
    std::map<int, Sample> since_;
};

// Copies what is there; true at the end of the pipe.
bool drain(int fd, Watch& watch, bool fromLibrary)
{
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            watch.copy(chunk, static_cast<std::size_t>(n), fromLibrary);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0;
    }
}

// The child's two outputs. The library's is always drained first: what it
// wrote before a runner's line is in its pipe by the time that line is read.
class Outputs {
public:
    Outputs(Fd& library, Fd& runner) : library_(library), runner_(runner) {}

    void drainAll(Watch& watch)
    {
        if (libraryOpen_ && drain(library_.get(), watch, true))
            libraryOpen_ = false;
        if (runnerOpen_ && drain(runner_.get(), watch, false))
            runnerOpen_ = false;
        if (libraryOpen_ && drain(library_.get(), watch, true))
            libraryOpen_ = false;
    }
    int libraryFd() const { return libraryOpen_ ? library_.get() : -1; }
    int runnerFd() const { return runnerOpen_ ? runner_.get() : -1; }

private:
    Fd& library_;
    Fd& runner_;
    bool libraryOpen_ = true;
    bool runnerOpen_ = true;
};

int childDescriptor(pid_t child)
{
#if defined(__linux__) && defined(SYS_pidfd_open)
    return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
    (void)child;
    return -1;
#endif
}

bool past(const std::optional<Clock::time_point>& start, double seconds)
{
    return start && Clock::now() - *start >= std::chrono::duration<double>(seconds);
}

// The outcome of a child that has ended, its line said.
Outcome classify(Whereabouts& where, const Supervision& how, Watch& watch, pid_t child, int status)
{
    if (watch.overLimit_) {
        watch.say(*watch.overLimit_);
        watch.outcome.code = 1;
        return watch.outcome;
    }
    if (const std::optional<int> verdict = where.verdict(child)) {
        watch.outcome.verdict = true;
        watch.outcome.code = *verdict;
        // A verdict nobody saw counts for nothing.
        if (where.outputLost()) {
            watch.say("The library closed the runner's output; the verdict was lost.");
            watch.outcome.code = *verdict == 0 ? 1 : *verdict;
        }
        return watch.outcome;
    }
    const std::string line = endedText(where, status);
    watch.say(how.describeEnd ? how.describeEnd(status, line) : line);
    watch.outcome.code = 1;
    return watch.outcome;
}

} // namespace

void endNow(int code)
{
    std::fflush(nullptr);
    if (Whereabouts* where = Whereabouts::current())
        where->reachVerdict(code);
    _exit(code);
}

std::string secondsText(double seconds)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 3);
    std::string text(buffer, result.ptr);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text + " s";
}

std::string overLimitText(const CallInProgress& call, double seconds, const std::string& input)
{
    std::string text = "Routine " + routineText(call.routine) + " did not return within " + secondsText(seconds)
        + workerText(call.worker);
    if (!input.empty())
        text += "; input: " + input;
    return text + ".";
}

std::string endedText(const Whereabouts& where, int status)
{
    const bool exited = WIFEXITED(status);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (const std::string library = where.loading(); !library.empty())
        return "Loading " + library + " " + (exited ? std::string("ended the process") : signalWord(signal)) + " "
            + howItEnded(status) + ".";
    return "The library " + (exited ? std::string("ended the process") : signalWord(signal)) + " " + underWay(where)
        + " " + howItEnded(status) + ".";
}

Outcome runSupervised(const Supervision& how, const Body& body, std::ostream& out)
{
    if (Whereabouts* inherited = Whereabouts::current())
        return runSupervised(*inherited, how, body, out);
    Whereabouts where;
    return runSupervised(where, how, body, out);
}

Outcome runSupervised(Whereabouts& where, const Supervision& how, const Body& body, std::ostream& out)
{
    // A run inside a supervised child stays in that child's process group,
    // so that the outermost parent's kill reaches every process below it.
    const bool group = Whereabouts::current() == nullptr;
    const auto setUpFailed = [&] {
        Outcome failed;
        failed.code = how.setUpFailure;
        failed.line = std::string("Cannot start the checking process: ") + std::strerror(errno);
        out << failed.line << '\n';
        return failed;
    };
    Fd libraryReading, libraryWriting, runnerReading, runnerWriting;
    if (!makePipe(libraryReading, libraryWriting) || !makePipe(runnerReading, runnerWriting))
        return setUpFailed();
    std::string directory;
    Confinement confinement = Confinement::None;
    announceSandbox();
    if (sandboxEnabled()) {
        confinement = availableConfinement();
        try {
            directory = runDirectory();
        } catch (const Failure& failure) {
            Outcome failed;
            failed.code = how.setUpFailure;
            failed.line = std::string("Cannot start the checking process: ") + failure.what();
            out << failed.line << '\n';
            return failed;
        }
    }
    // Whatever is buffered now would otherwise be written twice.
    out.flush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    SignalForwarding signals;
    [[maybe_unused]] const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return setUpFailed();
    if (child == 0) {
        if (group)
            setpgid(0, 0);
#ifdef __linux__
        // A parent killed outright takes the child with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
#endif
        signals.restore();
        // Out of the terminal's foreground group: writing to it must not stop the child.
        if (group)
            signal(SIGTTOU, SIG_IGN);
        signals.closeInChild();
        libraryReading.close();
        runnerReading.close();
        // Without close-on-exec: a program the library starts may write to it.
        const int library = dup(libraryWriting.get());
        libraryWriting.close();
        closeInherited({library, runnerWriting.get()});
        const std::string sandboxProblem = directory.empty() ? std::string() : enterSandbox(confinement, directory, how.writable);
        runChild(where, how, body, library, runnerWriting.get(), sandboxProblem);
    }
    if (group)
        setpgid(child, child);
    libraryWriting.close();
    runnerWriting.close();
    for (const Fd* fd : {&libraryReading, &runnerReading})
        fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);

    Watch watch(where, how, child, group, out);
    Outputs outputs(libraryReading, runnerReading);
    int status = 0;
    // Readable when the child ends: the parent learns it at once rather than
    // at its next sample (none on a system without it).
    const Fd ended(childDescriptor(child));
    for (;;) {
        pollfd fds[4] = {{signals.fd(), POLLIN, 0}, {outputs.libraryFd(), POLLIN, 0}, {outputs.runnerFd(), POLLIN, 0},
                         {ended.get(), POLLIN, 0}};
        poll(fds, 4, SampleMilliseconds);
        if (const int signal = signals.take(); signal != 0) {
            if (watch.interrupted_ == 0)
                watch.interrupted_ = signal;
            watch.kill(signal);
            if (!watch.stopSent_)
                watch.stopSent_ = Clock::now();
        }
        outputs.drainAll(watch);
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        if (!watch.overLimit_)
            watch.checkCalls();
        if (!watch.verdictSeen_ && where.verdict(child))
            watch.verdictSeen_ = Clock::now();
        // A child that lingers after its verdict or after a forwarded stop
        // is killed; its verdict, if any, still counts.
        if (past(watch.verdictSeen_, how.afterVerdict) || past(watch.stopSent_, how.stopSeconds.value_or(group ? StopSeconds : NestedStopSeconds)))
            watch.kill(SIGKILL);
    }
    // What the child wrote before it ended; a process it left holding a
    // pipe does not keep the parent waiting.
    outputs.drainAll(watch);
    if (group)
        ::kill(-child, SIGKILL); // anything the child left running in its group
    // A nested run leaves the outer run's registrations to its parent.
    if (group)
        removeLeftovers(where, how.removable);

    if (watch.interrupted_ != 0 && how.endByForwardedSignal) {
        // Ending by the signal runs no exit handler: what the child left
        // is taken (with no verdict) and the directory goes first.
        if (!directory.empty() && how.collect)
            how.collect(directory, Outcome{});
        removeRunDirectory();
        out.flush();
        std::fflush(nullptr);
        signal(watch.interrupted_, SIG_DFL);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, watch.interrupted_);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        raise(watch.interrupted_);
    }
    Outcome outcome = classify(where, how, watch, child, status);
    if (!directory.empty()) {
        if (how.collect)
            how.collect(directory, outcome);
        removeRunDirectory();
    }
    return outcome;
}

} // namespace supervisor

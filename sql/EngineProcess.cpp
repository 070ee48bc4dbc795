#include "sql/EngineProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <ostream>
#include <streambuf>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace sqlcheck {

namespace {

// An unbuffered stream onto a pipe, so what the copy wrote before a fault
// still arrives.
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

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }
    int get() const { return fd_; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// While the copy runs, an interrupt from the terminal (which reaches the
// whole process group) ends the copy but not the caller, so the caller still
// removes what the run made; the copy gets the usual actions back.
class InterruptsGoToTheCopy {
public:
    InterruptsGoToTheCopy()
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &interrupt_);
        sigaction(SIGQUIT, &ignore, &quit_);
    }
    ~InterruptsGoToTheCopy() { restore(); }
    InterruptsGoToTheCopy(const InterruptsGoToTheCopy&) = delete;
    InterruptsGoToTheCopy& operator=(const InterruptsGoToTheCopy&) = delete;

    void restore() const
    {
        sigaction(SIGINT, &interrupt_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
    }

private:
    struct sigaction interrupt_{};
    struct sigaction quit_{};
};

[[noreturn]] void runChild(const std::function<int(std::ostream&)>& body, int fd)
{
    PipeBuffer buffer(fd);
    std::ostream out(&buffer);
    int code = 2;
    try {
        code = body(out);
    } catch (const std::exception& error) {
        out << error.what() << '\n';
    } catch (...) {
        out << "The engine-backed run failed with an unknown error\n";
    }
    // No exit handlers: they belong to the caller's copy of the process.
    std::fflush(nullptr);
    std::cout.flush();
    _exit(code);
}

} // namespace

int runForked(const std::function<int(std::ostream&)>& body, std::ostream& out,
              const std::function<std::string(const std::string&)>& ended)
{
    int fds[2];
    if (pipe(fds) != 0) {
        out << "Cannot start the engine-backed run: " << std::strerror(errno) << '\n';
        return 2;
    }
    Fd reading(fds[0]);
    Fd writing(fds[1]);

    // Whatever is buffered now would otherwise be written twice.
    out.flush();
    std::cout.flush();
    std::fflush(nullptr);
    const InterruptsGoToTheCopy interrupts;
    const pid_t child = fork();
    if (child < 0) {
        out << "Cannot start the engine-backed run: " << std::strerror(errno) << '\n';
        return 2;
    }
    if (child == 0) {
        interrupts.restore();
        reading.close();
        runChild(body, writing.get());
    }
    writing.close();

    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(reading.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        out.write(chunk, n);
        out.flush();
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            out << "Lost the engine-backed run: " << std::strerror(errno) << '\n';
            return 1;
        }
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const std::string how =
        "The database engine process ended on signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    out << (ended ? ended(how) : how) << '\n';
    return 1;
}

} // namespace sqlcheck

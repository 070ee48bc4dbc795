#include "declarations/Declarations.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace declarations {
namespace {

// The descriptor of an open file, closed with it.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

const char* whatItIs(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Why a file of this kind and size is not read as a script, if it is not.
std::optional<std::string> refusal(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return std::string("it is ") + whatItIs(status.st_mode) + "; a script is read from a regular file";
    if (static_cast<std::size_t>(status.st_size) > MaxScriptBytes)
        return "it is " + std::to_string(status.st_size) + " bytes; a script of at most "
               + std::to_string(MaxScriptBytes >> 20) + " MiB is read";
    return std::nullopt;
}

Script refused(const std::string& path, const std::string& why)
{
    Script script;
    script.problems.push_back({0, "cannot read the declaration script \"" + path + "\": " + why, ProblemKind::NotARegularFile});
    return script;
}

} // namespace

Script readScriptFile(const std::string& path, bool commented, Statements statements)
{
    // Looked at before it is opened: opening a device or a FIFO can block
    // or act on the device.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return refused(path, std::strerror(errno));
    if (auto why = refusal(status))
        return refused(path, *why);
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0)
        return refused(path, std::strerror(errno));
    // Whatever now stands at the path is what is read.
    if (::fstat(file.fd(), &status) != 0)
        return refused(path, std::strerror(errno));
    if (auto why = refusal(status))
        return refused(path, *why);

    std::string text;
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return refused(path, std::strerror(errno));
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > MaxScriptBytes)
            return refused(path, "it grew past " + std::to_string(MaxScriptBytes >> 20) + " MiB while it was read");
    }
    return readDeclarations(text, commented, statements);
}

std::string problemLine(const std::string& scriptName, const Problem& problem)
{
    if (problem.line <= 0)
        return scriptName + ": " + problem.message;
    return scriptName + ":" + std::to_string(problem.line) + ": " + problem.message;
}

} // namespace declarations

#include "cli/ReportFiles.h"

#include "cli/Options.h"
#include "support/Failure.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

namespace fs = std::filesystem;

std::string errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The file that writing to `path` reaches: each link followed (a dangling
// one to the file it names), the folder made absolute with its own links
// resolved. Throws std::system_error for a loop of links.
fs::path resolved(const std::string& path)
{
    constexpr int MostLinks = 40; // as the kernel follows them
    fs::path at = fs::absolute(path);
    for (int links = 0;; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(at, error)))
            break;
        if (links == MostLinks)
            throw std::system_error(ELOOP, std::generic_category());
        const fs::path next = fs::read_symlink(at, error);
        if (error)
            break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    std::error_code error;
    if (at.filename().empty() || at.filename() == "." || at.filename() == "..") {
        const fs::path whole = fs::weakly_canonical(at, error);
        return error ? at.lexically_normal() : whole;
    }
    const fs::path folder = fs::weakly_canonical(at.parent_path(), error);
    return error ? at.lexically_normal() : folder / at.filename();
}

void writeAll(int fd, const std::string& text)
{
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::system_error(errno, std::generic_category());
        written += static_cast<std::size_t>(n);
    }
}

} // namespace

PendingReport::PendingReport(std::string path, std::string what) : path_(std::move(path)), what_(std::move(what))
{
    try {
        target_ = resolved(path_).string();
    } catch (const std::system_error& error) {
        fail(error.code().value());
    }
    struct stat status {};
    const bool exists = ::stat(target_.c_str(), &status) == 0;
    if (!exists && errno != ENOENT)
        fail(errno);
    if (exists && S_ISDIR(status.st_mode))
        fail("it is a directory");
    if (exists && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
        // Written directly; a FIFO that nobody reads fails now, not at the end.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            fail(errno == ENXIO && S_ISFIFO(status.st_mode) ? std::string("no process reads the FIFO") : errorText(errno));
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    if (exists && !S_ISREG(status.st_mode))
        fail("a report is written to a regular file, a character device or a FIFO");
    if (exists && ::access(target_.c_str(), W_OK) != 0)
        fail(errno);

    tempPath_ = target_ + ".XXXXXX";
    {
        // Registered as soon as it exists: a supervisor removes it if this
        // process does not live to.
        const supervisor::InterruptsHeld held;
        fd_ = ::mkostemp(tempPath_.data(), O_CLOEXEC);
        if (fd_ >= 0)
            registration_.emplace(tempPath_);
    }
    if (fd_ < 0) {
        const int error = errno;
        tempPath_.clear();
        fail(error);
    }
    // mkstemp makes the file private: a replaced report keeps its mode, a
    // new one is as readable as any new file.
    mode_t mode = 0;
    if (exists) {
        mode = status.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

PendingReport::~PendingReport()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
}

void PendingReport::fail(int error) const { fail(errorText(error)); }

void PendingReport::fail(const std::string& why) const
{
    throw Failure("Cannot write the " + what_ + " \"" + path_ + "\": " + why);
}

void PendingReport::commit(const std::string& text)
{
    if (fd_ < 0)
        fail(EBADF);
    try {
        writeAll(fd_, text);
    } catch (const std::system_error& error) {
        fail(error.code().value());
    }
    if (!tempPath_.empty() && ::fsync(fd_) != 0)
        fail(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        fail(errno);
    if (tempPath_.empty())
        return;
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0)
        fail(errno);
    tempPath_.clear();
    registration_.reset();
}

bool commitReport(PendingReport& report, const std::string& text, std::ostream& err)
{
    try {
        report.commit(text);
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return false;
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b)
{
    fs::path first, second;
    try {
        first = resolved(a);
        second = resolved(b);
    } catch (const std::system_error&) {
        return false; // a loop of links: it fails as a report of its own
    }
    struct stat one {}, other {};
    if (::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0)
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    return first == second;
}

std::vector<std::string> reportTemporaryPrefixes(const Options& options)
{
    std::vector<std::string> prefixes;
    for (const std::string* path : {&options.junit, &options.html}) {
        if (path->empty())
            continue;
        try {
            prefixes.push_back(resolved(*path).string() + ".");
        } catch (const std::system_error&) {
            // A loop of links: no report, so no temporary file, is made.
        }
    }
    return prefixes;
}

void checkReportFiles(const Options& options)
{
    if (!options.junit.empty() && !options.html.empty() && sameFile(options.junit, options.html))
        throw UsageError("--junit and --html name the same file: '" + options.html + "'");
}

} // namespace cli

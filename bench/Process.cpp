/*
 * Starts children, times them to their end, and moves this process's own standard output aside for
 * a while. Text comes back from a child through a file, which must be read before its TempFile is
 * destroyed. A child that cannot be started throws; one that fails is told by its exit code.
 */
#include "bench/Process.h"

#include "support/StdFuncs.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

ChildResult runChild(const std::vector<std::string>& argv,
                     const std::vector<std::pair<std::string, std::string>>& environment, const std::string& output)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    for (const auto& [name, value] : environment)
        entries.push_back(name + "=" + value);
    // These pointers lead into entries and argCopy, so both must be complete first: a later
    // push_back could move the strings.
    std::vector<char*> envp, args;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& arg : argCopy)
        args.push_back(arg.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    ChildResult result;
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    // A signal can interrupt the wait; without the retry the child would be left unreaped and
    // status unset.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds = secondsSince(start);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TempFile::TempFile(const std::string& prefix)
    : path_(stdfuncs::MakeTempFileName(stdfuncs::readTempPath(), prefix))
{
    if (path_.empty())
        throw std::runtime_error("cannot make a temporary file");
}

TempFile::~TempFile() { unlink(path_.c_str()); }

QuietStdout::QuietStdout()
{
    // Text buffered so far belongs to the old output, so it must leave before descriptor 1 is
    // switched.
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    // The stream now owns saved_, so the destructor's fclose closes both.
    report_ = fdopen(saved_, "w");
}

QuietStdout::~QuietStdout()
{
    // Leftover lines must drain while descriptor 1 is still the null device, and saved_ must be
    // copied back before fclose closes it.
    std::fflush(stdout);
    std::fflush(report_);
    dup2(saved_, STDOUT_FILENO);
    std::fclose(report_);
}

} // namespace bench

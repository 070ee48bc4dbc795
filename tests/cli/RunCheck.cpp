#include "tests/cli/RunCheck.h"

#include "support/CommandLine.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace clitest {
namespace {

using Clock = std::chrono::steady_clock;

// The test's environment with TARNWELL_FAULTS replaced.
std::vector<std::string> environmentWith(const std::string& faults)
{
    std::vector<std::string> env;
    // The 16 characters compared include the equals sign, so a variable whose name merely begins
    // the same way is kept.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "TARNWELL_FAULTS=", 16) != 0)
            env.emplace_back(*entry);
    if (!faults.empty())
        env.push_back("TARNWELL_FAULTS=" + faults);
    return env;
}

// The result points into the strings of `texts`, so that vector must outlive it and stay
// unchanged. The null at the end is how execve and posix_spawn find the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

using kit::readFile;

// Waits for the child up to the limit, killing it after; reads `master`
// meanwhile when it is a terminal.
void finish(pid_t pid, const Run& run, Clock::time_point start, int master, Result& result)
{
    const auto deadline
        = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kit::scaledSeconds(run.limit)));
    int status = 0;
    for (;;) {
        if (master >= 0) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 10) > 0) {
                char buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    result.out.append(buffer, static_cast<std::size_t>(n));
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
    }
    if (master >= 0) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            result.out.append(buffer, static_cast<std::size_t>(n));
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.code = !result.timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sandbox's line, once, moved from `text` to `line`.
void takeSandboxLine(std::string& text, std::string& line)
{
    static const std::string Start = "tarnwell-check: sandbox: ";
    const std::size_t at = text.starts_with(Start) ? 0 : text.find("\n" + Start);
    if (at == std::string::npos || !line.empty())
        return;
    const std::size_t begin = at == 0 ? 0 : at + 1;
    const std::size_t end = text.find('\n', begin);
    line = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    text.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

} // namespace

Result runCheck(const Run& run)
{
    std::vector<std::string> argv{TARNWELL_CHECK};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    std::vector<std::string> env = environmentWith(run.faults);
    env.insert(env.end(), run.environment.begin(), run.environment.end());
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(env);

    Result result;
    const auto start = Clock::now();
    if (run.terminal) {
        const TempDir dir;
        const std::string outPath = dir.path("out");
        int master = -1;
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid < 0)
            throw std::runtime_error("forkpty failed");
        if (pid == 0) {
            if (run.outputToFile) {
                const int file = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (file < 0 || dup2(file, STDOUT_FILENO) < 0)
                    _exit(126);
            }
            execve(argp[0], argp.data(), envp.data());
            _exit(127);
        }
        finish(pid, run, start, master, result);
        close(master);
        if (run.outputToFile) {
            result.err = result.out;
            result.out = readFile(outPath);
        }
        takeSandboxLine(run.outputToFile ? result.err : result.out, result.sandbox);
        return result;
    }

    const TempDir dir;
    const std::string outPath = dir.path("out");
    const std::string errPath = dir.path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!run.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start ") + TARNWELL_CHECK);
    finish(pid, run, start, -1, result);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    takeSandboxLine(result.err, result.sandbox);
    return result;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", ""
    // and "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}


std::string whyNoEngine()
{
#if defined(__SANITIZE_THREAD__)
    return "the database engine is not run under ThreadSanitizer here";
#else
    // Exit code 2 is the one taken to mean an unusable engine. Another failure gives an empty
    // reason, so the engine tests still run and can show it.
    const Result real = runCheck({{"sql"}});
    return real.code == 2 ? "the database engine cannot be used here: " + real.out : std::string();
#endif
}

std::string printedProgram() { return commandline::shellQuoted(std::filesystem::canonical(TARNWELL_CHECK).string()); }

Pasted pasted(const std::string& command, const std::string& faults)
{
    const TempDir dir;
    const std::string script = dir.path("pasted.sh");
    std::ofstream(script) << "export TARNWELL_FAULTS=" << commandline::shellQuoted(faults) << "\n"
                          << "unset TZ LC_ALL\n"
                          << command << "\n";
    FILE* pipe = popen(("bash " + commandline::shellQuoted(script) + " 2>&1").c_str(), "r");
    Pasted result;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.out.append(buffer, n);
    const int status = pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace clitest

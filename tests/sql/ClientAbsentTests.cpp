// Without a usable client library the runner still starts: its help needs
// nothing, and every command that runs the library says in one line that
// libfbclient.so.2 cannot be loaded, exit 2. The client library is made
// unusable by a file of its name, first on the search path, that is no
// library at all: a runner that linked it at load time would die in the
// loader (exit 127) before any line of its own.
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

struct Ran {
    int code = -1;
    std::string output; // standard output, then standard error
};

// Standard error without the line naming the sandbox, which comes first.
std::string withoutSandboxLine(const std::string& text)
{
    if (!text.starts_with("tarnwell-check: sandbox: "))
        return text;
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(end + 1);
}

Ran runRunner(const std::vector<std::string>& args, const TempDir& dir)
{
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all = {SQL_TEST_RUNNER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    Ran ran;
    if (posix_spawn(&child, SQL_TEST_RUNNER, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.output = testsupport::readFile(out) + withoutSandboxLine(testsupport::readFile(err));
    return ran;
}

class ClientAbsent : public testing::Test {
protected:
    void SetUp() override { std::ofstream(dir / "libfbclient.so.2") << "not a library\n"; }

    TempDir dir{"client-absent"};
    ScopedEnv path{"LD_LIBRARY_PATH", dir.path() + (std::getenv("LD_LIBRARY_PATH") != nullptr
                                                        ? ":" + std::string(std::getenv("LD_LIBRARY_PATH"))
                                                        : std::string())};
};

TEST_F(ClientAbsent, HelpStillWorks)
{
    const Ran ran = runRunner({"--help"}, dir);
    EXPECT_EQ(ran.code, 0) << ran.output;
    EXPECT_TRUE(ran.output.starts_with("tarnwell-check: ")) << ran.output;
}

TEST_F(ClientAbsent, EveryCommandNamesTheClientLibraryInOneLine)
{
    for (const std::vector<std::string>& command : {std::vector<std::string>{"all"}, {"weeks"}, {"list"},
                                                    {"stress", "--seconds", "1", "--quiet"}, {"sql"}}) {
        const Ran ran = runRunner(command, dir);
        EXPECT_EQ(ran.code, 2) << command[0] << ": " << ran.output;
        EXPECT_TRUE(ran.output.starts_with("tarnwell-check: cannot load client library \"libfbclient.so.2\": "))
            << command[0] << ": " << ran.output;
        EXPECT_EQ(ran.output.find('\n'), ran.output.size() - 1) << command[0] << ": " << ran.output;
    }
}

} // namespace

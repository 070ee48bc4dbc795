// The sandbox of a supervised child: what a confined process may still do
// and what it may not, for each confinement this system offers; and the
// supervisor's use of it (the directory, its removal, the sandbox off).
// Every target outside is a file, link or device of the test's own making.
#include "supervisor/Sandbox.h"
#include "supervisor/Supervisor.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// The confinement as ctest and the test's own output name it (found beside the type).
namespace supervisor {
void PrintTo(Confinement how, std::ostream* out)
{
    *out << (how == Confinement::Landlock ? "Landlock" : how == Confinement::Namespaces ? "Namespaces" : "None");
}
} // namespace supervisor

namespace {

namespace fs = std::filesystem;
using supervisor::Confinement;

int errnoOf(int result) { return result < 0 ? errno : 0; }

int openAndClose(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// A listening TCP socket on the loopback, outside the sandbox.
class Listener {
public:
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0
            || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on the loopback");
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A socket of `type` to `port` on the loopback, through `reach` (connect
// or a first datagram): 0, or the errno of the first step that failed.
template <class Reach>
int reachLoopback(int type, int port, Reach reach)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const int result = errnoOf(reach(fd, reinterpret_cast<sockaddr*>(&address), socklen_t{sizeof address}));
    ::close(fd);
    return result;
}

int connectTo(int port) { return reachLoopback(SOCK_STREAM, port, connect); }

// UDP, which Landlock's rules leave open.
int sendDatagramTo(int port)
{
    return reachLoopback(SOCK_DGRAM, port, [](int fd, const sockaddr* to, socklen_t size) {
        return static_cast<int>(sendto(fd, "x", 1, 0, to, size));
    });
}

int makeLocalSocket()
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

struct Attempt {
    const char* what;
    bool allowed;
    std::function<int()> act; // 0, or the errno it failed with
};

// Runs the attempts in a child confined by `how` to `own` and `extra`; the
// errno of each, by name, or "sandbox" with the reason it could not be made.
std::map<std::string, int> inConfinedChild(Confinement how, const std::string& own, const std::string& extra,
                                           const std::vector<Attempt>& attempts, std::string& problem)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string report;
        const std::string why = supervisor::enterSandbox(how, own, {extra});
        if (!why.empty()) {
            report = "sandbox " + why + "\n";
        } else {
            for (const Attempt& attempt : attempts)
                report += std::string(attempt.what) + "\t" + std::to_string(attempt.act()) + "\n";
        }
        (void)!::write(fds[1], report.data(), report.size());
        _exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    waitpid(child, nullptr, 0);
    std::map<std::string, int> results;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("sandbox ")) {
            problem = line.substr(8);
            continue;
        }
        const std::size_t tab = line.find('\t');
        results[line.substr(0, tab)] = std::stoi(line.substr(tab + 1));
    }
    return results;
}

class Confined : public ::testing::TestWithParam<Confinement> {
protected:
    void SetUp() override
    {
        if (GetParam() == Confinement::Landlock && supervisor::availableConfinement() != Confinement::Landlock)
            GTEST_SKIP() << "this kernel has no Landlock";
        fs::create_directory(own());
        fs::create_directory(extra());
        fs::create_directory(outside());
        std::ofstream(outside() / "victim") << "kept";
        fs::permissions(dir_.path(), fs::perms::owner_all);
    }
    fs::path own() const { return dir_ / "own"; }
    fs::path extra() const { return dir_ / "extra"; }
    fs::path outside() const { return dir_ / "outside"; }

    testsupport::TempDir dir_{"sandbox-test"};
};

TEST_P(Confined, WritesOnlyInItsOwnDirectories)
{
    const std::string victim = (outside() / "victim").string();
    // A character device of the test's own making, the null device's numbers:
    // writable by anyone as far as its mode goes.
    const std::string device = (outside() / "device").string();
    const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const Listener listener;
    const std::vector<Attempt> attempts = {
        {"create in its own directory", true, [&] { return openAndClose((own() / "new").string(), O_CREAT | O_WRONLY); }},
        {"create in a directory given", true, [&] { return openAndClose((extra() / "new").string(), O_CREAT | O_WRONLY); }},
        {"create a directory in its own", true, [&] { return errnoOf(mkdir((own() / "sub").c_str(), 0700)); }},
        {"relative to where it stands", true, [&] { return openAndClose("relative", O_CREAT | O_WRONLY); }},
        {"write to /dev/null", true, [&] { return openAndClose("/dev/null", O_WRONLY | O_TRUNC); }},
        {"create outside", false, [&] { return openAndClose((outside() / "new").string(), O_CREAT | O_WRONLY); }},
        {"write outside", false, [&] { return openAndClose(victim, O_WRONLY); }},
        {"truncate outside", false, [&] { return errnoOf(truncate(victim.c_str(), 0)); }},
        {"remove outside", false, [&] { return errnoOf(unlink(victim.c_str())); }},
        {"move outside into its own", false, [&] { return errnoOf(rename(victim.c_str(), (own() / "taken").c_str())); }},
        {"link outside into its own", false, [&] { return errnoOf(link(victim.c_str(), (own() / "hard").c_str())); }},
        {"write through a link", false,
         [&] {
             if (symlink(victim.c_str(), (own() / "soft").c_str()) != 0)
                 return errno;
             return openAndClose((own() / "soft").string(), O_WRONLY | O_TRUNC);
         }},
        {"make a directory outside", false, [&] { return errnoOf(mkdir((outside() / "d").c_str(), 0700)); }},
        {"write to a device outside", false,
         [&] { return haveDevice ? openAndClose(device, O_WRONLY) : EACCES; }},
        {"connect over TCP", false, [&] { return connectTo(listener.port()); }},
        {"send a datagram over UDP", false, [&] { return sendDatagramTo(listener.port()); }},
        {"make a local socket", true, makeLocalSocket},
    };
    std::string problem;
    const std::map<std::string, int> results = inConfinedChild(GetParam(), own().string(), extra().string(), attempts, problem);
    if (GetParam() == Confinement::Namespaces && problem.starts_with("cannot make a user namespace"))
        GTEST_SKIP() << problem;
    ASSERT_EQ(problem, "");
    for (const Attempt& attempt : attempts) {
        const auto found = results.find(attempt.what);
        ASSERT_NE(found, results.end()) << attempt.what;
        if (attempt.allowed)
            EXPECT_EQ(found->second, 0) << attempt.what << ": " << std::strerror(found->second);
        else
            EXPECT_NE(found->second, 0) << attempt.what;
    }
    EXPECT_EQ(testsupport::readFile(victim), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside()), fs::directory_iterator()), haveDevice ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(EachConfinement, Confined, ::testing::Values(Confinement::Landlock, Confinement::Namespaces),
                         [](const ::testing::TestParamInfo<Confinement>& info) { return ::testing::PrintToString(info.param); });

// ---- the supervisor's children ----

// The sandbox off (as --no-sandbox sets it) or announced to a stream of the
// test's, for one scope.
struct SandboxSetting {
    SandboxSetting(bool enabled, std::ostream* announce) { supervisor::configureSandbox(enabled, announce); }
    ~SandboxSetting() { supervisor::configureSandbox(true, nullptr); }
    SandboxSetting(const SandboxSetting&) = delete;
    SandboxSetting& operator=(const SandboxSetting&) = delete;
};

std::string currentDirectory() { return fs::current_path().string(); }

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct Seen {
    supervisor::Outcome outcome;
    std::vector<std::string> lines;   // what the body wrote
    std::string collectedFrom;        // the directory the parent was handed
    std::string left;                 // the file "left" in it, as the parent found it
};

Seen runChild(const supervisor::Body& body)
{
    supervisor::Supervision how;
    how.command = "sandbox";
    Seen seen;
    how.collect = [&](const std::string& directory, const supervisor::Outcome&) {
        seen.collectedFrom = directory;
        seen.left = testsupport::readFile(fs::path(directory) / "left");
    };
    std::ostringstream out;
    seen.outcome = supervisor::runSupervised(how, body, out);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        seen.lines.push_back(line);
    return seen;
}

class SupervisedChild : public ::testing::Test {
protected:
    testsupport::TempDir outside_{"sandbox-outside"};
    testsupport::TempDir temp_{"sandbox-tmp"};
    testsupport::ScopedEnv tmpdir_{"TMPDIR", temp_.path()};
};

TEST_F(SupervisedChild, StandsInItsOwnDirectoryWhichGoesAfterwards)
{
    const std::string escape = (fs::path(outside_.path()) / "escaped").string();
    const Seen seen = runChild([&](std::ostream& out, supervisor::Whereabouts&) {
        out << currentDirectory() << '\n' << environment("TMPDIR") << '\n';
        std::ofstream("left") << "written by the child";
        // A directory the child locks itself out of goes too.
        fs::create_directories("locked/deeper");
        std::ofstream("locked/deeper/file") << "x";
        fs::permissions("locked", fs::perms::none);
        out << openAndClose(escape, O_CREAT | O_WRONLY) << '\n';
        return 0;
    });
    ASSERT_EQ(seen.outcome.code, 0) << seen.outcome.line;
    ASSERT_EQ(seen.lines.size(), 3u);
    EXPECT_EQ(seen.lines[0], seen.collectedFrom);
    EXPECT_EQ(seen.lines[1], seen.collectedFrom);
    EXPECT_TRUE(seen.collectedFrom.starts_with(temp_.path() + "/")) << seen.collectedFrom;
    EXPECT_NE(seen.collectedFrom, currentDirectory());
    EXPECT_EQ(seen.left, "written by the child");
    EXPECT_NE(seen.lines[2], "0");
    EXPECT_FALSE(fs::exists(escape));
    EXPECT_EQ(temp_.entries(), std::vector<std::string>{});
}

TEST_F(SupervisedChild, ChildrenOfOneRunSeeOnePathAndANestedChildItsOwnInside)
{
    const Seen first = runChild([](std::ostream& out, supervisor::Whereabouts&) {
        out << currentDirectory() << '\n';
        return 0;
    });
    const Seen second = runChild([](std::ostream& out, supervisor::Whereabouts&) {
        out << currentDirectory() << '\n';
        std::ofstream("outer") << "kept";
        // A run inside the child: its child stands inside this directory and
        // cannot write beside itself.
        supervisor::Supervision how;
        std::ostringstream innerOut;
        supervisor::runSupervised(how, [](std::ostream& inner, supervisor::Whereabouts&) {
            inner << currentDirectory() << '\n' << openAndClose("../outer", O_WRONLY | O_TRUNC) << '\n';
            return 0;
        }, innerOut);
        out << innerOut.str() << testsupport::readFile("outer") << '\n';
        return 0;
    });
    ASSERT_EQ(first.lines.size(), 1u);
    ASSERT_EQ(second.lines.size(), 4u);
    EXPECT_EQ(first.lines[0], second.lines[0]);
    EXPECT_TRUE(second.lines[1].starts_with(second.lines[0] + "/")) << second.lines[1];
    EXPECT_NE(second.lines[2], "0");
    EXPECT_EQ(second.lines[3], "kept");
}

TEST_F(SupervisedChild, OffTheChildStaysWhereTheParentIsAndTheLineSaysSo)
{
    std::ostringstream announced;
    const SandboxSetting off(false, &announced);
    const Seen seen = runChild([](std::ostream& out, supervisor::Whereabouts&) {
        out << currentDirectory() << '\n' << environment("TMPDIR") << '\n';
        return 0;
    });
    ASSERT_EQ(seen.lines.size(), 2u);
    EXPECT_EQ(seen.lines[0], currentDirectory());
    EXPECT_EQ(seen.lines[1], temp_.path());
    EXPECT_EQ(seen.collectedFrom, "");
    EXPECT_TRUE(announced.str().starts_with("tarnwell-check: sandbox: off (--no-sandbox)")) << announced.str();
}

TEST_F(SupervisedChild, OneLineNamesTheSandboxInForce)
{
    std::ostringstream announced;
    const SandboxSetting on(true, &announced);
    for (int run = 0; run < 2; ++run)
        runChild([](std::ostream&, supervisor::Whereabouts&) { return 0; });
    EXPECT_EQ(announced.str(), "tarnwell-check: " + supervisor::sandboxLine() + "\n");
    EXPECT_TRUE(supervisor::sandboxLine().starts_with(supervisor::availableConfinement() == Confinement::Landlock
                                                          ? "sandbox: Landlock (ABI "
                                                          : "sandbox: "))
        << supervisor::sandboxLine();
}

} // namespace

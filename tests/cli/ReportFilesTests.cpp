// Report files: checked before the run, a regular file replaced whole, a
// link followed, a device or FIFO written in place and never replaced, one
// file never named for two reports. Every file, link, FIFO and device here
// is the test's own, in a private directory.
#include "cli/Options.h"
#include "cli/ReportFiles.h"
#include "support/Failure.h"
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const clitest::TempDir& dir)
{
    std::vector<std::string> names = dir.names();
    std::sort(names.begin(), names.end());
    return names;
}

std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(ReportFiles, ALinkIsFollowedAndItsTargetReplaced)
{
    const clitest::TempDir dir;
    fs::create_directory(dir.path("elsewhere"));
    std::ofstream(dir.path("elsewhere/real.xml")) << "old";
    fs::create_symlink("elsewhere/real.xml", dir.path("link.xml"));
    fs::create_symlink("elsewhere/new.xml", dir.path("dangling.xml"));
    for (const auto& [link, target] : {std::pair{"link.xml", "elsewhere/real.xml"}, std::pair{"dangling.xml", "elsewhere/new.xml"}}) {
        SCOPED_TRACE(link);
        cli::PendingReport(dir.path(link)).commit("new");
        EXPECT_TRUE(fs::is_symlink(dir.path(link))) << "the link stays a link";
        EXPECT_EQ(contentOf(dir.path(target)), "new");
    }
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"dangling.xml", "elsewhere", "link.xml"}));
}

TEST(ReportFiles, AReplacedFileKeepsItsMode)
{
    const clitest::TempDir dir;
    std::ofstream(dir.path("r.html")) << "old";
    fs::permissions(dir.path("r.html"), fs::perms::owner_read | fs::perms::owner_write);
    cli::PendingReport(dir.path("r.html"), "HTML report").commit("new");
    EXPECT_EQ(contentOf(dir.path("r.html")), "new");
    EXPECT_EQ(fs::status(dir.path("r.html")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ReportFiles, AFifoIsWrittenInPlace)
{
    const clitest::TempDir dir;
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(failureOf([&] { cli::PendingReport report(fifo); }),
              "Cannot write the JUnit report \"" + fifo + "\": no process reads the FIFO");
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    cli::PendingReport(fifo).commit("through the FIFO");
    char text[64] = {};
    EXPECT_EQ(read(reader, text, sizeof text), 16);
    EXPECT_STREQ(text, "through the FIFO");
    close(reader);
    struct stat status {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"fifo"});
}

TEST(ReportFiles, ACharacterDeviceIsWrittenInPlaceNeverReplaced)
{
    const clitest::TempDir dir;
    // Devices of the test's own: one that takes everything, one that is always full.
    const std::string sink = dir.path("sink"), full = dir.path("full");
    if (mknod(sink.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0 || mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a character device here (not root)";
    fs::create_symlink("sink", dir.path("link-to-sink"));
    cli::PendingReport(sink).commit("gone");
    cli::PendingReport(dir.path("link-to-sink")).commit("gone");
    EXPECT_EQ(failureOf([&] { cli::PendingReport(full, "HTML report").commit("no room"); }),
              "Cannot write the HTML report \"" + full + "\": No space left on device");
    for (const std::string& device : {sink, full}) {
        struct stat status {};
        ASSERT_EQ(lstat(device.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode)) << device << " is still a device";
    }
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"full", "link-to-sink", "sink"}));
}

TEST(ReportFiles, WhatCannotBeWrittenFailsWhenTheReportIsMade)
{
    const clitest::TempDir dir;
    fs::create_directory(dir.path("folder"));
    fs::create_symlink("loop", dir.path("loop"));
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {dir.path("folder"), "it is a directory"},
        {dir.path("folder") + "/", "it is a directory"},
        {dir.path("missing/r.xml"), "No such file or directory"},
        {dir.path("loop"), "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(failureOf([&] { cli::PendingReport report(c.path); }),
                  "Cannot write the JUnit report \"" + c.path + "\": " + c.why);
    }
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"folder", "loop"}));
}

TEST(ReportFiles, OneFileUnderTwoNamesIsTheSameFile)
{
    const clitest::TempDir dir;
    fs::create_directory(dir.path("sub"));
    std::ofstream(dir.path("r.xml")) << "x";
    std::ofstream(dir.path("other.xml")) << "x";
    fs::create_symlink("r.xml", dir.path("link.xml"));
    fs::create_symlink("sub", dir.path("sublink"));
    fs::create_symlink("sub/new.xml", dir.path("dangling.xml"));
    fs::create_hard_link(dir.path("r.xml"), dir.path("hard.xml"));
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {dir.path("r.xml"), dir.path("r.xml"), true},
        {dir.path("r.xml"), dir.path("sub/../r.xml"), true},
        {dir.path("r.xml"), dir.path("./link.xml"), true},
        {dir.path("r.xml"), dir.path("hard.xml"), true},
        {dir.path("sub/new.xml"), dir.path("dangling.xml"), true},
        {dir.path("sublink/new.xml"), dir.path("sub/new.xml"), true},
        {dir.path("r.xml"), dir.path("other.xml"), false},
        {dir.path("sub/new.xml"), dir.path("sub/newer.xml"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::sameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
}

TEST(ReportFiles, OneFileForTwoReportsIsRefusedBeforeTheRun)
{
    const clitest::TempDir dir;
    fs::create_symlink("r.xml", dir.path("link.xml"));
    const auto result = clitest::runCheck(
        clitest::Run({"thorough", "Left", "--quiet", "--junit", dir.path("r.xml"), "--html", dir.path("link.xml")}));
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(clitest::linesOf(result.err).at(0),
              "tarnwell-check: --junit and --html name the same file: '" + dir.path("link.xml") + "'");
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"link.xml"});
}

// Until the run ends its reports are temporary files; a signal removes them
// and leaves the reports there were.
TEST(ReportFiles, ASignalLeavesTheOldReports)
{
    const clitest::TempDir dir;
    const std::string junit = dir.path("r.xml"), html = dir.path("r.html");
    std::ofstream(junit) << "old junit";
    std::ofstream(html) << "old page";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY); // read from, never replaced
        dup2(null, STDOUT_FILENO);
        execl(TARNWELL_CHECK, TARNWELL_CHECK, "thorough", "--quiet", "--seconds", "600", "--junit", junit.c_str(), "--html",
              html.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Both temporary files stand once the run is under way.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (dir.names().size() < 4 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(dir.names().size(), 4u) << "the run made its temporary reports";
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(contentOf(junit), "old junit");
    EXPECT_EQ(contentOf(html), "old page");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"r.html", "r.xml"}));
}

} // namespace

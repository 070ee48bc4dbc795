// Utilities: the debug output and its targets, the temporary directory and
// the password hash.
#include "tests/support/TestSupport.h"
#include "tarnwell.h"
#include "tests/kit/Kit.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using kit::textOf;


// Every test leaves the debug output closed, however it ends.
class DebugOutput : public ::testing::Test {
protected:
    // Runs before the member dir is destroyed, so no log file is still open when the directory
    // goes. With nothing open the call does no harm, so tests may also close the output
    // themselves.
    void TearDown() override { CloseDebuggerOutput(); }
    testsupport::TempDir dir{"tarnwell-test"};
};

TEST_F(DebugOutput, NothingOpenWritesNothingAndClosesCleanly)
{
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    EXPECT_EQ(Debug("nobody listens"), 0);
    EXPECT_EQ(CloseDebuggerOutput(), 0);
}

TEST_F(DebugOutput, FileTargetReceivesWholeLinesAndIsAppendedTo)
{
    const fs::path file = dir / "debug.log";
    std::ofstream(file) << "earlier\n";
    ASSERT_EQ(SetDebuggerOutput(file.c_str()), 0);
    EXPECT_EQ(Debug("Hello world"), 0);
    EXPECT_EQ(Debug(""), 0);
    // A null text writes an empty line just as "" does, which accounts for the two line ends after
    // "Hello world".
    EXPECT_EQ(Debug(nullptr), 0);
    EXPECT_EQ(testsupport::readFile(file), "earlier\nHello world\n\n\n"); // visible before the close
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    EXPECT_EQ(Debug("after the close"), 0);
    EXPECT_EQ(testsupport::readFile(file), "earlier\nHello world\n\n\n");
}

TEST_F(DebugOutput, MissingFileIsCreated)
{
    const fs::path file = dir / "new.log";
    ASSERT_EQ(SetDebuggerOutput(file.c_str()), 0);
    Debug("first");
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    EXPECT_EQ(testsupport::readFile(file), "first\n");
}

TEST_F(DebugOutput, SwitchingClosesTheEarlierTarget)
{
    const fs::path one = dir / "one.log", two = dir / "two.log";
    ASSERT_EQ(SetDebuggerOutput(one.c_str()), 0);
    Debug("to one");
    // There is no close in between: selecting the second target has to finish the first one.
    ASSERT_EQ(SetDebuggerOutput(two.c_str()), 0);
    Debug("to two");
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    EXPECT_EQ(testsupport::readFile(one), "to one\n");
    EXPECT_EQ(testsupport::readFile(two), "to two\n");
}

TEST_F(DebugOutput, PathThatCannotBeOpenedGivesOneAndLeavesNothingOpen)
{
    const fs::path one = dir / "one.log";
    ASSERT_EQ(SetDebuggerOutput(one.c_str()), 0);
    const fs::path missingDir = dir / "no-such-dir" / "x.log";
    // The failed selection has already given up one.log, so the line "lost" reaches no file and
    // one.log stays empty.
    EXPECT_EQ(SetDebuggerOutput(missingDir.c_str()), 1);
    EXPECT_EQ(SetDebuggerOutput(""), 1);
    EXPECT_EQ(SetDebuggerOutput(nullptr), 1);
    const std::string longPath(std::size_t{1} << 20, 'p');
    EXPECT_EQ(SetDebuggerOutput(longPath.c_str()), 1);
    Debug("lost");
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    EXPECT_EQ(testsupport::readFile(one), "");
}

TEST_F(DebugOutput, StandardOutputIsFlushedButNeverClosed)
{
    testing::internal::CaptureStdout();
    ASSERT_EQ(SetDebuggerOutput("STDOUT"), 0);
    Debug("to stdout");
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    ASSERT_EQ(SetDebuggerOutput("STDOUT"), 0);
    Debug("again");
    const fs::path file = dir / "after.log";
    ASSERT_EQ(SetDebuggerOutput(file.c_str()), 0); // switching away leaves stdout open too
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\nagain\n");
    EXPECT_NE(std::fputs("", stdout), EOF);
    // fcntl returns -1 for a closed descriptor, so this looks at the descriptor itself, while the
    // fputs above looks at the stream.
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
}

TEST_F(DebugOutput, WriteFailureMakesTheCloseReportOne)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Writes to /dev/full fail for lack of space. Debug returns 0 all the same, and the failure is
    // kept until the close reports it once.
    ASSERT_EQ(SetDebuggerOutput("/dev/full"), 0);
    EXPECT_EQ(Debug("cannot be written"), 0);
    EXPECT_EQ(CloseDebuggerOutput(), 1);
    EXPECT_EQ(CloseDebuggerOutput(), 0); // nothing open any more
}

// In a child process, with standard output made to lose what is written to
// it: the close reports the lost line, and a new selection starts clean.
int closeResultsWithStdout(const char* how)
{
    // The fork confines the damage to the child, and the parent keeps its own standard output.
    const pid_t child = fork();
    if (child == 0) {
        // Opened before standard output is closed, because open takes the lowest free descriptor
        // and would otherwise land on 1.
        const int quiet = open("/dev/null", O_WRONLY);
        if (std::string_view(how) == "full")
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        else
            close(STDOUT_FILENO);
        SetDebuggerOutput("STDOUT");
        Debug("lost");
        const int lost = CloseDebuggerOutput();
        dup2(quiet, STDOUT_FILENO);
        // The error mark of a stream stays set until it is cleared, even though the descriptor now
        // points at a working target.
        std::clearerr(stdout);
        SetDebuggerOutput("STDOUT");
        Debug("kept");
        const int kept = CloseDebuggerOutput();
        // Both results travel in the exit status: 1 for the lost line and 0 for the kept one give
        // 10. _exit skips the exit handlers and the flushing of buffers copied from the parent.
        _exit(lost * 10 + kept);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which matches no expected value.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DebugOutput, ALineLostOnStandardOutputMakesTheCloseReportOne)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(closeResultsWithStdout("full"), 10);
    EXPECT_EQ(closeResultsWithStdout("closed"), 10);
}

TEST_F(DebugOutput, LongLineWrittenWhole)
{
    const fs::path file = dir / "long.log";
    const std::string line(std::size_t{1} << 20, 'x');
    ASSERT_EQ(SetDebuggerOutput(file.c_str()), 0);
    Debug(line.c_str());
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    EXPECT_EQ(testsupport::readFile(file), line + "\n");
}

using testsupport::ScopedEnv;

TEST(IBTempPath, TmpdirOrTmpEndingInOneSlash)
{
    // An empty TMPDIR counts like an unset one. A slash is added only where none is at the end, so
    // "/" stays as it is, and a relative path is not made absolute.
    const struct {
        std::optional<std::string> tmpdir; // nullopt: unset
        const char* expected;
    } cases[] = {
        {std::nullopt, "/tmp/"},   {"", "/tmp/"},           {"/var/tmp", "/var/tmp/"},
        {"/var/tmp/", "/var/tmp/"}, {"relative", "relative/"}, {"/", "/"},
        {"/a b/C", "/a b/C/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
        const ScopedEnv env("TMPDIR", c.tmpdir);
        EXPECT_EQ(textOf(IBTempPath()), c.expected);
    }
    const std::string longDir(std::size_t{1} << 20, 'd');
    const ScopedEnv env("TMPDIR", longDir);
    EXPECT_EQ(textOf(IBTempPath()), longDir + "/");
}

TEST(IBPassword, DesHashWithoutTheSalt)
{
    EXPECT_EQ(textOf(IBPassword("hello")), "ffKRlekn0Ic");
    const std::string empty = textOf(IBPassword(""));
    // A traditional DES hash has 13 characters, two of them the salt, which leaves 11.
    EXPECT_EQ(empty.size(), 11u);
    EXPECT_EQ(textOf(IBPassword(nullptr)), empty);
    EXPECT_NE(textOf(IBPassword("hellO")), "ffKRlekn0Ic");
    // The traditional hash reads eight characters at most.
    EXPECT_EQ(textOf(IBPassword("password")), textOf(IBPassword("password and more")));
    const std::string longPassword(std::size_t{1} << 20, 'p');
    // Only the first eight characters count, so a mebibyte of p hashes like eight of them.
    EXPECT_EQ(textOf(IBPassword(longPassword.c_str())), textOf(IBPassword("pppppppp")));
    for (const char* pw : {"a", "Secret99", "\x01\x7f\xff"}) {
        SCOPED_TRACE(pw);
        const std::string hash = textOf(IBPassword(pw));
        ASSERT_EQ(hash.size(), 11u);
        // These are the 64 characters in which the traditional hash is written.
        EXPECT_EQ(hash.find_first_not_of("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  std::string::npos);
    }
}

} // namespace

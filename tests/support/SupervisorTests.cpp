// The supervisor: what the parent says and returns for each way a child can
// end, the call limit, the clean-up of registered files, repeated use.
#include "supervisor/ProcessorWait.h"
#include "supervisor/Sandbox.h"
#include "supervisor/Supervisor.h"
#include "tests/kit/Kit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

using supervisor::Outcome;
using supervisor::Supervision;
using supervisor::Whereabouts;

// Names live at one address for the whole run, as the bound table's do.
const char* const Validate = "ValidateRegularExpression";
const char* const Cdow = "CDOWLong";

// The sandbox off for one scope, as --no-sandbox sets it.
struct SandboxOff {
    SandboxOff() { supervisor::configureSandbox(false, nullptr); }
    ~SandboxOff() { supervisor::configureSandbox(true, nullptr); }
    SandboxOff(const SandboxOff&) = delete;
    SandboxOff& operator=(const SandboxOff&) = delete;
};

// What one supervised run returned, together with all the text that reached the caller's stream.
struct Ran {
    Outcome outcome;
    std::string out;
};

// Runs the body under a supervisor and collects its page in memory. The body runs in a child
// process, so it may exit, abort or close descriptors without ending the tests; for the same
// reason, variables it changes keep their old values here. The default limit of 60 s is far above
// what these bodies need.
Ran run(const supervisor::Body& body, double limit = 60, std::vector<std::string> removable = {})
{
    Supervision how;
    how.command = "all";
    how.callLimit = limit;
    how.removable = std::move(removable);
    std::ostringstream out;
    Ran ran;
    ran.outcome = supervisor::runSupervised(how, body, out);
    ran.out = out.str();
    return ran;
}

// One way for a child to end and what the parent must make of it. The verdict flag is true when
// the body returned or threw, and false when the process ended before that.
struct EndCase {
    const char* name;
    supervisor::Body body;
    int code;
    bool verdict;
    std::string lastLine;
};

// Drops every trailing newline first, so "a\nb\n" gives "b" and not an empty line. Text without a
// newline comes back whole, and empty text stays empty.
std::string lastLine(const std::string& text)
{
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    const auto cut = trimmed.rfind('\n');
    return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

TEST(Supervisor, SaysWhatWasUnderWayForEveryEnd)
{
    const EndCase cases[] = {
        {"verdict", [](std::ostream& out, Whereabouts&) { out << "All tests pass!\n"; return 0; }, 0, true,
         "All tests pass!"},
        {"failing verdict", [](std::ostream& out, Whereabouts&) { out << "Bad.\n"; return 1; }, 1, true, "Bad."},
        {"exception", [](std::ostream&, Whereabouts&) -> int { throw std::runtime_error("cannot bind"); }, 2, true,
         "cannot bind"},
        {"exit 0 in a routine",
         [](std::ostream&, Whereabouts&) -> int { supervisor::enterCall(Validate); std::exit(0); }, 1, false,
         "The library ended the process in routine ValidateRegularExpression (exit code 0)."},
        {"abort in a routine",
         [](std::ostream&, Whereabouts&) -> int { supervisor::enterCall("ValidateStringInRE"); std::abort(); }, 1,
         false, "The library aborted in routine ValidateStringInRE (signal 6)."},
        {"crash on a worker",
         [](std::ostream&, Whereabouts& where) -> int {
             std::thread([&where] {
                 where.bindThisThread(3);
                 supervisor::enterCall(Cdow);
                 std::raise(SIGILL); // one the sanitizers leave alone
             }).join();
             return 0;
         },
         1, false, "The library crashed in routine CDOWLong on worker 3 (signal 4)."},
        {"exit while loading",
         [](std::ostream&, Whereabouts& where) -> int { where.setLoading("/x/libtarnwell.so"); std::_Exit(0); }, 1,
         false, "Loading /x/libtarnwell.so ended the process (exit code 0)."},
        {"exit outside a call, half a line written",
         [](std::ostream& out, Whereabouts& where) -> int {
             where.setPass("the second pass");
             out << "Hello";
             std::_Exit(3);
         },
         1, false, "The library ended the process during the second pass (exit code 3)."},
        {"closed runner's output",
         [](std::ostream& out, Whereabouts&) {
             ::close_range(3, ~0U, 0);
             out << "All tests pass!\n";
             return 0;
         },
         1, true, "The library closed the runner's output; the verdict was lost."},
        {"closed standard output",
         [](std::ostream& out, Whereabouts&) { ::close(STDOUT_FILENO); out << "Success!\n"; return 0; }, 0, true,
         "Success!"},
    };
    for (const EndCase& c : cases) {
        const Ran ran = run(c.body);
        EXPECT_EQ(ran.outcome.code, c.code) << c.name << "\n" << ran.out;
        EXPECT_EQ(ran.outcome.verdict, c.verdict) << c.name;
        EXPECT_EQ(lastLine(ran.out), c.lastLine) << c.name;
        EXPECT_FALSE(ran.outcome.outputFailed) << c.name;
    }
}

// The first line is still in stdio's buffer when the verdict is written, so the order holds only
// if that buffer is emptied before the runner's text goes out.
TEST(Supervisor, TheLibrarysStandardOutputKeepsItsOrder)
{
    const Ran ran = run([](std::ostream& out, Whereabouts&) {
        std::fputs("debug line\n", stdout); // buffered: a pipe is no terminal
        out << "verdict\n";
        return 0;
    });
    EXPECT_EQ(ran.out, "debug line\nverdict\n");
}

// A newline is put in after the library's "half a line" but not between "runs: 1" and "runs: 2":
// the runner may continue its own unfinished line, so a progress counter can overwrite itself.
TEST(Supervisor, TheRunnersLineNeverContinuesTheLibrarysUnfinishedOne)
{
    const Ran ran = run([](std::ostream& out, Whereabouts&) {
        std::fputs("half a line", stdout);
        out << "verdict\n";
        out << "\rruns: 1";
        out << "\rruns: 2\n";
        return 0;
    });
    EXPECT_EQ(ran.out, "half a line\nverdict\n\rruns: 1\rruns: 2\n");
}

TEST(Supervisor, ACallOverTheLimitIsKilledAndNamed)
{
    const Ran ran = run(
        [](std::ostream&, Whereabouts& where) -> int {
            where.setInput("CDOWLong(1/1/2000)");
            supervisor::enterCall(Cdow);
            // pause returns after a handled signal, so the loop is what keeps this call from ever
            // ending by itself.
            for (;;)
                pause();
        },
        0.3);
    EXPECT_EQ(ran.outcome.code, 1);
    EXPECT_EQ(lastLine(ran.out), "Routine CDOWLong did not return within 0.3 s; input: CDOWLong(1/1/2000).");
}

// A call that works for `work` of processor time (for ever when zero) on a
// machine made busy for it: the child on one core, shared with four threads
// that spin (and whatever else the machine runs there). Exit code 4 when the call got the core to itself after all (it
// ended within the limit of wall time), so that nothing was shown.
Ran starvedCall(double work, double limit)
{
    return run(
        [work, limit](std::ostream&, Whereabouts&) -> int {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                return 4;
            std::atomic<bool> stop{false};
            std::vector<std::jthread> spinners;
            for (int i = 0; i < 4; ++i)
                spinners.emplace_back([&stop] {
                    while (!stop.load(std::memory_order_relaxed)) {
                    }
                });
            const auto start = std::chrono::steady_clock::now();
            supervisor::enterCall(Cdow);
            while (work == 0 || kit::threadProcessorSeconds() < work) {
            }
            supervisor::leaveCall();
            stop = true;
            return std::chrono::steady_clock::now() - start > std::chrono::duration<double>(limit) ? 0 : 4;
        },
        limit);
}

TEST(Supervisor, ACallIsJudgedOnTheTimeTheMachineGaveIt)
{
    if (!supervisor::timeWaitingForAProcessor(gettid()))
        GTEST_SKIP() << "this kernel does not tell how long a thread waited for a processor";
    // A third of the limit's processor time, over more than the limit of
    // wall time (a fifth of the core at most): no hang, unless the core gave
    // it less than a thirtieth of its time (the limit of wall time is ten
    // times the limit).
    const auto started = std::chrono::steady_clock::now();
    const Ran working = starvedCall(0.3, 1);
    if (working.outcome.code == 4)
        GTEST_SKIP() << "the call was not kept waiting for the processor";
    if (working.outcome.overLimit && std::chrono::steady_clock::now() - started >= std::chrono::seconds(10))
        GTEST_SKIP() << "the machine gave the call under a thirtieth of a core: the limit of wall time ended it, as it should";
    EXPECT_EQ(working.outcome.code, 0) << working.out;
    EXPECT_FALSE(working.outcome.overLimit) << working.out;
    // Working without end on the same busy core: over the limit all the same.
    const Ran endless = starvedCall(0, 1);
    EXPECT_EQ(endless.outcome.code, 1);
    EXPECT_TRUE(endless.outcome.overLimit);
    EXPECT_EQ(lastLine(endless.out), "Routine CDOWLong did not return within 1 s.");
}

TEST(Supervisor, ManyShortCallsAreNotOverTheLimit)
{
    const Ran ran = run(
        [](std::ostream& out, Whereabouts&) {
            // The calls go on for 0.6 s, twice the limit, while each lasts about 10 ms. A limit
            // measured over the whole run, or not restarted by each call, would kill this child.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
            while (std::chrono::steady_clock::now() < end) {
                supervisor::enterCall(Cdow);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                supervisor::leaveCall();
            }
            out << "done\n";
            return 0;
        },
        0.3);
    EXPECT_EQ(ran.outcome.code, 0) << ran.out;
}

TEST(Supervisor, RemovesWhatTheChildLeftButOnlyUnderTheGivenPrefixes)
{
    // Registered files matter where the child may write outside its own
    // directory, which is emptied anyway.
    const SandboxOff off;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("supervisor-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string left = (dir / "ful123").string();
    const std::string other = (dir / "keep").string();
    const Ran ran = run(
        [&](std::ostream&, Whereabouts& where) -> int {
            for (const std::string& path : {left, other}) {
                ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0600));
                where.addCleanup(path);
            }
            std::abort();
        },
        60, {(dir / "ful").string()});
    EXPECT_EQ(ran.outcome.code, 1);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove_all(dir);
}

// The descriptors open in this process below `limit`.
std::set<int> openBelow(int limit)
{
    std::set<int> open;
    for (int fd = 0; fd < limit; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            open.insert(fd);
    return open;
}

// A library comes upon the low descriptors by chance (a loop that closes or
// writes them, a descriptor number kept from before): the child's report
// is on none of them, but high up and closed on exec.
TEST(Supervisor, TheRunnersDescriptorIsOutOfALibrarysWay)
{
    constexpr int Low = 256;
    const std::set<int> before = openBelow(Low);
    const Ran ran = run([&](std::ostream& out, Whereabouts&) {
        std::set<int> added = openBelow(Low);
        for (const int fd : before)
            added.erase(fd);
        added.erase(STDOUT_FILENO);
        int high = 0;
        for (int fd = Low; fd < 65536; ++fd)
            if (const int flags = fcntl(fd, F_GETFD); flags != -1 && (flags & FD_CLOEXEC) != 0)
                ++high;
        out << "low " << added.size() << ", high " << high << "\n";
        return 0;
    });
    EXPECT_EQ(ran.outcome.code, 0) << ran.out;
    EXPECT_EQ(lastLine(ran.out), "low 0, high 1");
}

// What the processes above hold (a lane's pipe to the run, a report being
// written) is not the library's to write into.
TEST(Supervisor, TheChildHoldsNoDescriptorOfTheProcessesAbove)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int file = open("/dev/null", O_WRONLY);
    ASSERT_GE(file, 0);
    const Ran ran = run([&](std::ostream& out, Whereabouts&) {
        int held = 0;
        for (const int fd : {fds[0], fds[1], file})
            held += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
        out << "held " << held << "\n";
        return 0;
    });
    close(fds[0]);
    close(fds[1]);
    close(file);
    EXPECT_EQ(ran.outcome.code, 0) << ran.out;
    EXPECT_EQ(lastLine(ran.out), "held 0");
}

TEST(Supervisor, AFailedWriteIsReported)
{
    Supervision how;
    std::ostringstream out;
    // With badbit set beforehand every write to the page fails. The code stays 0, so a caller has
    // to look at outputFailed as well.
    out.setstate(std::ios::badbit);
    const Outcome outcome = supervisor::runSupervised(how, [](std::ostream& o, Whereabouts&) { o << "x\n"; return 0; }, out);
    EXPECT_TRUE(outcome.outputFailed);
    EXPECT_EQ(outcome.code, 0);
}

// The inner abort ends the inner child alone; the outer body goes on and returns 0 if it saw code
// 1, and 5 otherwise. The message passes through both supervisors to reach the page, and with -1
// as the worker it names no worker.
TEST(Supervisor, ANestedRunWritesToTheOuterPage)
{
    const Ran ran = run([](std::ostream& out, Whereabouts&) {
        Supervision inner;
        inner.callLimit = 0;
        const Outcome outcome = supervisor::runSupervised(
            inner, [](std::ostream&, Whereabouts& where) -> int { where.markCall(-1, "SHA1Hash"); std::abort(); }, out);
        return outcome.code == 1 ? 0 : 5;
    });
    EXPECT_EQ(ran.outcome.code, 0) << ran.out;
    EXPECT_EQ(lastLine(ran.out), "The library aborted in routine SHA1Hash (signal 6).");
}

} // namespace

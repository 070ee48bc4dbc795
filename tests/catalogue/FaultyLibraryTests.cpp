// The engine against the fault-injecting wrapper: every way the library can
// be wrong, null, crash or refuse, and what the harness then reports and
// cleans up. The wrapper's configuration is reset before every test.
#include "bindings/FaultGuard.h"
#include "bindings/Tarnwell.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Fixtures.h"
#include "catalogue/SinglePass.h"
#include "catalogue/WeekSweep.h"
#include "support/Failure.h"
#include "supervisor/Whereabouts.h"
#include "tests/catalogue/BoundLibrary.h"
#include "tests/support/FaultPlans.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ENGINE_TEST_SANITIZED 1
#else
#define ENGINE_TEST_SANITIZED 0
#endif

namespace {

const testsupport::FaultControl& control()
{
    static const testsupport::FaultControl c(CATALOGUE_TEST_LIBRARY);
    return c;
}

int callsOf(const char* routine) { return control().calls(routine); }

// The message of the Failure that `run` throws; nullopt when it returns.
template <class Run>
std::optional<std::string> failureOf(Run run)
{
    try {
        run();
    } catch (const Failure& failure) {
        return std::string(failure.what());
    }
    return std::nullopt;
}

class Faulty : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(control().configure(""), 0); }
    void TearDown() override { control().configure(""); }

    static void inject(const std::string& plan) { ASSERT_EQ(control().configure(plan), 0) << plan; }
};

TEST_F(Faulty, WithoutFaultsEveryRoutineIsCalledOnceAndTheTwoDoubleChecksTwice)
{
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), std::nullopt);
    // 61 routines, IntegerAbs and GenerateSndxIndex twice, no debug output switch.
    EXPECT_EQ(callsOf("*"), 63);
    EXPECT_EQ(callsOf("IntegerAbs"), 2);
    EXPECT_EQ(callsOf("GenerateSndxIndex"), 2);
    EXPECT_EQ(callsOf("AddMonth"), 1);
    EXPECT_EQ(callsOf("SetDebuggerOutput"), 0);
    EXPECT_EQ(callsOf("CloseDebuggerOutput"), 0);
}

TEST_F(Faulty, ABadPlanIsRefused)
{
    for (const char* plan : {"NoSuchRoutine=wrong", "Mid", "Modulo=explode", "CDOWLong=date:1/1/1998x", "Modulo=int:x", "AddMonth=date:2/30/1998",
                             "Modulo=overrun:0", "Modulo=overrun:x", "Modulo=byaddress:1", "Left=sticky?nothing"})
        EXPECT_EQ(control().configure(plan), -1) << plan;
}

using testsupport::WrongAnswer;

class WrongAnswers : public Faulty, public testing::WithParamInterface<WrongAnswer> {};

TEST_P(WrongAnswers, FailTheirEntry)
{
    inject(GetParam().plan);
    EXPECT_FALSE(catalogue::TestFunction(GetParam().entry));
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), catalogue::entryFailure(GetParam().entry));
}

INSTANTIATE_TEST_SUITE_P(Dates, WrongAnswers, testing::ValuesIn(testsupport::WrongDates));
INSTANTIATE_TEST_SUITE_P(Texts, WrongAnswers, testing::ValuesIn(testsupport::WrongTexts));
INSTANTIATE_TEST_SUITE_P(Others, WrongAnswers, testing::ValuesIn(testsupport::WrongOthers));
INSTANTIATE_TEST_SUITE_P(Nulls, WrongAnswers, testing::ValuesIn(testsupport::WrongNulls));

// Only the first failing entry is reported, whatever comes after it.
class SeveralWrongAnswers : public Faulty, public testing::WithParamInterface<WrongAnswer> {};

TEST_P(SeveralWrongAnswers, FailTheFirstEntry)
{
    inject(GetParam().plan);
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), catalogue::entryFailure(GetParam().entry));
}

INSTANTIATE_TEST_SUITE_P(Several, SeveralWrongAnswers, testing::ValuesIn(testsupport::WrongSeveral));

// Answers that differ from the real library's and still pass.
TEST_F(Faulty, AnswersTheChecksAccept)
{
    for (const char* plan : testsupport::AcceptedAnswers) {
        inject(plan);
        EXPECT_EQ(failureOf(catalogue::TestAllFunctions), std::nullopt) << plan;
    }
}

TEST_F(Faulty, AnUnreadResultIsNeverRead)
{
    inject(testsupport::UnreadableUnreadResult);
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), std::nullopt);
}

// A standard descriptor of the test process, put back as it was afterwards.
class KeptDescriptor {
public:
    explicit KeptDescriptor(int fd) : fd_(fd), copy_(fcntl(fd, F_DUPFD_CLOEXEC, 3)) {}
    ~KeptDescriptor()
    {
        dup2(copy_, fd_);
        close(copy_);
    }
    KeptDescriptor(const KeptDescriptor&) = delete;
    KeptDescriptor& operator=(const KeptDescriptor&) = delete;

private:
    int fd_;
    int copy_;
};

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A routine that closes standard output fails its entry with the call, and
// the process has a standard output again (on the null device) afterwards.
TEST_F(Faulty, AClosedStandardOutputFailsTheEntryThatClosedIt)
{
    inject("CDOWLong=closestdout;Mid=wrong");
    std::optional<catalogue::EntryFailure> failure;
    bool openAfter = false;
    {
        // The test's own output goes to standard output: back before it is read.
        const KeptDescriptor out(1);
        try {
            catalogue::TestAllFunctions();
        } catch (const catalogue::EntryFailure& caught) {
            failure = caught;
        }
        openAfter = isOpen(1);
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->index(), 8);
    EXPECT_EQ(failure->detail(), "CDOWLong(1/1/1998) closed standard output");
    EXPECT_TRUE(openAfter);
}

// A descriptor closed before the run is no fault of the library: the run
// passes and leaves it open on the null device.
TEST_F(Faulty, ADescriptorClosedBeforeTheRunPasses)
{
    std::optional<std::string> first, second;
    bool openAfter = false;
    {
        const KeptDescriptor in(0);
        close(0);
        first = failureOf(catalogue::TestAllFunctions);
        openAfter = isOpen(0);
        second = failureOf(catalogue::TestAllFunctions);
    }
    EXPECT_EQ(first, std::nullopt);
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(second, std::nullopt);
}

TEST_F(Faulty, TheTempPathCheckWantsTheExactDirectoryWithItsSeparator)
{
    const std::string path = catalogue::fixtures().TempPath;
    std::string upper = path;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& answer : {path.substr(0, path.size() - 1), upper, path + "/"}) {
        inject("IBTempPath=text:" + answer);
        EXPECT_FALSE(catalogue::TestFunction(52)) << answer;
    }
    inject("IBTempPath=text:" + path);
    EXPECT_TRUE(catalogue::TestFunction(52));
}

TEST_F(Faulty, TheSecondCallIsMadeOnlyAfterARightFirstAnswer)
{
    struct Case {
        const char* plan;
        const char* routine;
        int calls;
    };
    for (const Case c : {Case{"IntegerAbs=-10", "IntegerAbs", 1}, Case{"IntegerAbs=wrong@2", "IntegerAbs", 2},
                         Case{"GenerateSndxIndex=S530", "GenerateSndxIndex", 1},
                         Case{"GenerateSndxIndex=wrong@2", "GenerateSndxIndex", 2}}) {
        inject(c.plan);
        EXPECT_FALSE(catalogue::TestFunction(c.routine[0] == 'I' ? 64 : 66)) << c.plan;
        EXPECT_EQ(callsOf(c.routine), c.calls) << c.plan;
    }
}

TEST_F(Faulty, TheRunnerStopsAtTheFirstFailingEntry)
{
    inject("AgeInDaysThreshold=wrong;AgeInMonthsThreshold=wrong");
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), "Error executing function #3, AgeInDaysThreshold");
    EXPECT_EQ(callsOf("AgeInDaysThreshold"), 1);
    EXPECT_EQ(callsOf("AgeInMonths"), 0);
    EXPECT_EQ(callsOf("AgeInMonthsThreshold"), 0);
    EXPECT_EQ(callsOf("GenerateSndxIndex"), 0);
    EXPECT_EQ(callsOf("*"), 4); // entries 0 to 3
}

TEST_F(Faulty, TheLastEntryFailsOnlyAfterAllOthersRan)
{
    inject("GenerateSndxIndex=wrong");
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), "Error executing function #66, GenerateSndxIndex");
    for (const char* routine : {"AddMonth", "YearOfYear", "Character", "SubStr", "GenerateFormattedName", "LineWrap"})
        EXPECT_EQ(callsOf(routine), 1) << routine;
    EXPECT_EQ(callsOf("IntegerAbs"), 2);
    EXPECT_EQ(callsOf("GenerateSndxIndex"), 1);
    EXPECT_EQ(callsOf("*"), 62);
}

TEST_F(Faulty, EntriesWithoutARoutinePassWithEverythingFaultyAndCallNothing)
{
    for (const char* plan : {"*=wrong", "*=null", "*=segv"}) {
        inject(plan);
        for (int32_t index : {27, 28, 29, 39, 43, 51})
            EXPECT_TRUE(catalogue::TestFunction(index)) << plan << " " << index;
        EXPECT_EQ(callsOf("*"), 0) << plan;
    }
}

TEST_F(Faulty, EveryCallingEntryFailsWhenEverythingIsWrong)
{
    inject("*=wrong");
    for (int32_t index = 0; index < catalogue::CatalogueSize; ++index) {
        const bool noCall = index == 27 || index == 28 || index == 29 || index == 39 || index == 43 || index == 51;
        // StripDate's result is never read; Character's "?" follows the CR.
        const bool accepts = noCall || index == 19 || index == 25;
        EXPECT_EQ(catalogue::TestFunction(index), accepts) << index << " " << catalogue::FuncNames[index];
    }
}

TEST_F(Faulty, IndexesOutsideTheCatalogueCallNothing)
{
    inject("*=segv");
    for (int32_t index : {67, -1, 100, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_FALSE(catalogue::TestFunction(index)) << index;
    EXPECT_EQ(callsOf("*"), 0);
}

// ---- Test #1 ---------------------------------------------------------------

struct PassCase {
    const char* name;
    const char* plan;
    std::optional<std::string> message; // what leaves the procedure; nullopt when it passes
    const char* log;         // the debug output calls; "<path>" stands for the file
    bool fileMade;
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

class SinglePassPaths : public Faulty, public testing::WithParamInterface<PassCase> {};

TEST_P(SinglePassPaths, ReportCloseAndCleanUp)
{
    const PassCase& c = GetParam();
    inject(c.plan);
    std::vector<std::string> steps;
    const auto failure = failureOf([&] {
        catalogue::SinglePass([&](std::string_view step, const std::string*) { steps.emplace_back(step); });
    });
    EXPECT_EQ(failure, c.message);

    // The one file path the wrapper saw, put back as "<path>" to compare.
    std::string log = control().outputLog();
    const std::string marker = "SetDebuggerOutput(" + catalogue::fixtures().TempPath;
    std::string path;
    if (const auto at = log.find(marker); at != std::string::npos) {
        const auto start = at + std::string("SetDebuggerOutput(").size();
        path = log.substr(start, log.find(')', start) - start);
        log.replace(start, path.size(), "<path>");
    }
    EXPECT_EQ(log, c.log);

    const bool made = std::find(steps.begin(), steps.end(), "MakeTempFileName") != steps.end();
    EXPECT_EQ(made, c.fileMade);
    if (made) {
        EXPECT_TRUE(path.starts_with(catalogue::fixtures().TempPath + "ful")) << path;
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(steps.back(), "delete temporary file");
    }
    EXPECT_TRUE(enginetest::filesStartingWith("ful").empty());
    if (failure) {
        EXPECT_EQ(failure->find(catalogue::fixtures().TempPath), std::string::npos) << *failure;
    }
}

constexpr const char* Passed = "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=0\n"
                               "SetDebuggerOutput(<path>)=0\nCloseDebuggerOutput()=0\n";

INSTANTIATE_TEST_SUITE_P(Steps, SinglePassPaths, testing::Values(
    PassCase{"StdoutRefused1", "SetDebuggerOutput=1", "SetDebuggerOutput(\"STDOUT\") failed", "SetDebuggerOutput(STDOUT)=1\n", false},
    PassCase{"StdoutRefused2", "SetDebuggerOutput=2", "SetDebuggerOutput(\"STDOUT\") failed", "SetDebuggerOutput(STDOUT)=2\n", false},
    PassCase{"StdoutRefusedMinus1", "SetDebuggerOutput=-1", "SetDebuggerOutput(\"STDOUT\") failed", "SetDebuggerOutput(STDOUT)=-1\n", false},
    PassCase{"FirstPassFails", "AddMonth=wrong", "Error executing function #0, AddMonth",
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=0\n", false},
    PassCase{"FirstCloseFails", "CloseDebuggerOutput=1", "CloseDebuggerOutput failed.",
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=1\n", false},
    PassCase{"FirstCloseFailureWins", "AddMonth=wrong;CloseDebuggerOutput=1", "CloseDebuggerOutput failed.",
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=1\n", false},
    PassCase{"FileRefused", "SetDebuggerOutput=1@2", "SetDebuggerOutput(\"<file>\") failed.",
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=0\nSetDebuggerOutput(<path>)=1\n", true},
    // GenerateSndxIndex is called twice per pass: its third call is in the second.
    PassCase{"SecondPassFails", "GenerateSndxIndex=wrong@3", "Error executing function #66, GenerateSndxIndex", Passed, true},
    PassCase{"SecondCloseFails", "CloseDebuggerOutput=1@2", "CloseDebuggerOutput(\"<file>\") failed.",
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=0\nSetDebuggerOutput(<path>)=0\nCloseDebuggerOutput()=1\n", true},
    PassCase{"SecondCloseFailureWins", "GenerateSndxIndex=wrong@3;CloseDebuggerOutput=1@2", "CloseDebuggerOutput(\"<file>\") failed.",
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=0\nSetDebuggerOutput(<path>)=0\nCloseDebuggerOutput()=1\n", true},
    PassCase{"CloseTwoIsSuccess", "CloseDebuggerOutput=2", std::nullopt,
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=2\nSetDebuggerOutput(<path>)=0\nCloseDebuggerOutput()=2\n", true},
    PassCase{"CloseMinusOneIsSuccess", "CloseDebuggerOutput=-1", std::nullopt,
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=-1\nSetDebuggerOutput(<path>)=0\nCloseDebuggerOutput()=-1\n", true},
    PassCase{"Passes", "", std::nullopt, Passed, true},
    // A fault in the library passes through the runner; the output is still closed.
    PassCase{"FaultInFirstPass", "Mid=segv", "Access violation in routine Mid",
             "SetDebuggerOutput(STDOUT)=0\nCloseDebuggerOutput()=0\n", false},
    PassCase{"FaultInSecondPass", "Mid=segv@2", "Access violation in routine Mid", Passed, true}),
    [](const testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST_F(Faulty, SinglePassTellsEachStepItsOwnOutcome)
{
    inject("AddMonth=wrong;CloseDebuggerOutput=1");
    std::vector<std::pair<std::string, std::string>> steps;
    failureOf([&] {
        catalogue::SinglePass([&](std::string_view step, const std::string* failure) {
            steps.emplace_back(step, failure != nullptr ? *failure : "");
        });
    });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"SetDebuggerOutput(\"STDOUT\")", ""},
        {"first pass", "Error executing function #0, AddMonth"},
        {"CloseDebuggerOutput", "CloseDebuggerOutput failed."},
    };
    EXPECT_EQ(steps, expected);
}

// ---- the fault guard ---------------------------------------------------------

using testsupport::RoutineFault;

class RoutineFaults : public Faulty, public testing::WithParamInterface<RoutineFault> {};

TEST_P(RoutineFaults, BecomeAFailureNamingTheRoutine)
{
    const RoutineFault& fault = GetParam();
    inject(fault.plan);
    EXPECT_EQ(failureOf([&] { catalogue::TestFunction(fault.entry); }), fault.directMessage);
    // Through the runner unchanged, not as the runner's own message.
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), fault.directMessage);
    // The guard is ready for the next call.
    inject("");
    EXPECT_EQ(failureOf(catalogue::TestAllFunctions), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Faults, RoutineFaults, testing::ValuesIn(testsupport::RoutineFaults));

TEST_F(Faulty, TheWeekSweepFaultNamesItsRoutine)
{
    inject("YearOfYear=fpe@10");
    EXPECT_EQ(failureOf(catalogue::TestWeekRoutines), "Arithmetic fault in routine YearOfYear");
}

// ---- calls under one jump point (bindings::runGuarded) ---------------------

// Stands for a routine: resets the fault handlers on call 0, as a library
// may, and faults on call `last`.
int32_t handlerResetter(int32_t call, int32_t last)
{
    if (call == 0)
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(signal, SIG_DFL);
    if (call == last)
        raise(SIGFPE);
    return call;
}

// One jump point for many calls, and the handlers are still put back
// within HandlerCheckInterval calls after a routine replaced them.
TEST(GuardedRun, PutsBackReplacedHandlersAndNamesTheRoutine)
{
    const auto last = static_cast<int32_t>(bindings::HandlerCheckInterval) + 10;
    const auto message = failureOf([last] {
        bindings::runGuarded([last](bindings::GuardedCalls& calls) {
            for (int32_t call = 0; call <= last; ++call)
                calls("Resetter", &handlerResetter, call, last);
        });
    });
    EXPECT_EQ(message, "Arithmetic fault in routine Resetter");
    // Ready for the next call.
    EXPECT_EQ(failureOf([] { bindings::runGuarded([](bindings::GuardedCalls& calls) { calls("Resetter", &handlerResetter, 1, 0); }); }),
              std::nullopt);
}

// The supervisor's page names each call of the run while it runs, and no
// call between them; a fault leaves the page out of the call.
int32_t namedOnThePage(const supervisor::Whereabouts* where, int32_t fault)
{
    if (fault != 0)
        raise(SIGSEGV);
    return where->routineInProgress(-1) == std::optional<std::string>("Probe") ? 1 : 0;
}

TEST(GuardedRun, RecordsEachCallOnTheSupervisorsPage)
{
    supervisor::Whereabouts where;
    where.bindThisThread(-1);
    int32_t named = 0;
    std::optional<std::string> between = "not read";
    bindings::runGuarded([&](bindings::GuardedCalls& calls) {
        for (int i = 0; i < 3; ++i) {
            named += calls("Probe", &namedOnThePage, static_cast<const supervisor::Whereabouts*>(&where), 0);
            between = where.routineInProgress(-1);
        }
    });
    const auto fault = failureOf([&] {
        bindings::runGuarded([&](bindings::GuardedCalls& calls) {
            calls("Probe", &namedOnThePage, static_cast<const supervisor::Whereabouts*>(&where), 1);
        });
    });
    const std::optional<std::string> after = where.routineInProgress(-1);
    supervisor::Whereabouts::unbindThisThread();
    EXPECT_EQ(named, 3);
    EXPECT_EQ(between, std::nullopt);
    EXPECT_EQ(fault, "Access violation in routine Probe");
    EXPECT_EQ(after, std::nullopt);
}

TEST_F(Faulty, FaultsOnOtherThreadsAreCaughtThere)
{
    inject("Mid=segv;LineWrap=ill");
    constexpr int Threads = 8, Rounds = 25;
    std::atomic<int> right{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&right, t] {
            for (int round = 0; round < Rounds; ++round) {
                const bool mid = (t + round) % 2 == 0;
                const auto message = failureOf([mid] { catalogue::TestFunction(mid ? 35 : 65); });
                if (message == (mid ? "Access violation in routine Mid" : "Illegal instruction in routine LineWrap"))
                    ++right;
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(right.load(), Threads * Rounds);
}

TEST_F(Faulty, AStackOverflowOnAWorkerThreadIsCaught)
{
    inject("Mid=overflow");
    std::optional<std::string> message;
    std::thread([&] { message = failureOf([] { catalogue::TestFunction(35); }); }).join();
    EXPECT_EQ(message, "Access violation in routine Mid");
}

__attribute__((noinline, no_sanitize("undefined"))) void writeThroughNull()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

using FaultGuardDeathTest = Faulty;

// Outside a library call a fault stays a crash, also after guarded calls
// have installed the handlers.
TEST_F(FaultGuardDeathTest, AFaultOutsideALibraryCallStaysACrash)
{
    ASSERT_TRUE(catalogue::TestFunction(35));
#if ENGINE_TEST_SANITIZED
    // The sanitizer's own handler reports the fault and ends the process.
    EXPECT_DEATH(writeThroughNull(), "");
#else
    EXPECT_EXIT(writeThroughNull(), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(raise(SIGFPE), testing::KilledBySignal(SIGFPE), "");
    EXPECT_EXIT(raise(SIGILL), testing::KilledBySignal(SIGILL), "");
#endif
}

// ---- the week sweep ------------------------------------------------------------

TEST_F(Faulty, TheSweepFailsOnItsFirstDay)
{
    for (const char* plan : {"WeekOfYear=wrong", "YearOfYear=wrong", "WeekOfYear=52", "YearOfYear=999"}) {
        inject(plan);
        EXPECT_EQ(failureOf(catalogue::TestWeekRoutines), "Bad WeekOfYear: 1/1/1000") << plan;
    }
    inject("WeekOfYear=wrong");
    failureOf(catalogue::TestWeekRoutines);
    EXPECT_EQ(callsOf("WeekOfYear"), 1);
    EXPECT_EQ(callsOf("YearOfYear"), 0); // asked only when the week was right
}

TEST_F(Faulty, TheSweepFailsMidWalkOnTheExactDay)
{
    struct Case {
        const char* plan;
        const char* message;
        int weekCalls, yearCalls;
    };
    const Case cases[] = {
        // Call 1001 is the day 1000 days after 1/1/1000.
        {"WeekOfYear=wrong@1001", "Bad WeekOfYear: 9/28/1002", 1001, 1000},
        {"YearOfYear=wrong@1001", "Bad WeekOfYear: 9/28/1002", 1001, 1001},
        {"YearOfYear=wrong@730486", "Bad WeekOfYear: 1/1/3000", 730486, 730486},
    };
    for (const auto& c : cases) {
        inject(c.plan);
        EXPECT_EQ(failureOf(catalogue::TestWeekRoutines), c.message) << c.plan;
        EXPECT_EQ(callsOf("WeekOfYear"), c.weekCalls) << c.plan;
        EXPECT_EQ(callsOf("YearOfYear"), c.yearCalls) << c.plan;
    }
}

TEST_F(Faulty, ThePassingSweepTestsEveryDayOnce)
{
    EXPECT_EQ(failureOf(catalogue::TestWeekRoutines), std::nullopt);
    EXPECT_EQ(callsOf("WeekOfYear"), 730486);
    EXPECT_EQ(callsOf("YearOfYear"), 730486);
}

} // namespace

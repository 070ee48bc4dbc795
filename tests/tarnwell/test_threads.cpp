// Every routine of the library called from 16 threads at once: each result
// must equal the one the routine gives on a single thread. Routines are found
// by name, so a routine still missing from the library is reported by the
// export test rather than breaking this one.
#include "tests/support/TestSupport.h"
#include "tarnwell.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Compares what the library's routines return under load from many threads with what they return
// on one. AllRoutines opens the library, looks up each routine by name and stores it with fixed
// arguments as a closure that returns its result as text. The first test runs the closures once in
// order to record the expected texts, then lets the threads repeat them and compare by index. The
// second test leaves results aside and checks that debug lines stay whole and unique while the
// output target keeps changing.
constexpr int Threads = 16;

// The quotes keep a text that reads <null> apart from a null pointer.
std::string render(const char* text) { return text ? "'" + std::string(text) + "'" : "<null>"; }
std::string render(int32_t v) { return std::to_string(v); }
// The bit pattern is compared because std::to_string on a double keeps only six decimals and would
// hide small differences.
std::string render(double v) { return std::to_string(std::bit_cast<uint64_t>(v)); }
std::string render(const ISC_QUAD* d) { return d ? std::to_string(d->date) + "/" + std::to_string(d->time) : "<null>"; }

struct Closer {
    void operator()(void* h) const { dlclose(h); }
};

struct Call {
    std::string name;
    std::function<std::string()> run;
};

// The closures capture this and read debugFile_ through it, so the object has to stay in place and
// outlive the threads that run them.
class AllRoutines {
public:
    // RTLD_NOW makes unresolved symbols fail here in dlopen rather than in the middle of a call.
    // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries loaded
    // later.
    explicit AllRoutines(const std::string& debugFile)
        : library_(dlopen(TARNWELL_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL)), debugFile_(debugFile)
    {
        if (library_)
            build();
    }

    bool loaded() const { return library_ != nullptr; }
    const std::vector<Call>& calls() const { return calls_; }
    const std::vector<std::string>& missing() const { return missing_; }

private:
    template <class Routine, class Body>
    void add(const char* name, Body body)
    {
        // A name that is not found goes into missing_ and gets no closure, so the other routines
        // still run. It is listed once for each entry in build().
        auto* routine = reinterpret_cast<Routine*>(dlsym(library_.get(), name));
        if (!routine) {
            missing_.push_back(name);
            return;
        }
        calls_.push_back({name, [routine, body] { return body(routine); }});
    }

// The routine is named only inside decltype and as a string. The compiler thus checks the
// arguments against the header, while the program needs no link to the symbol. The cast to void
// uses the captured this for calls whose arguments do not need it.
#define TARNWELL_CALL(routine, ...) \
    add<decltype(routine)>(#routine, [this](decltype(&routine) f) { (void)this; return render(f(__VA_ARGS__)); })

    // Several routines are entered more than once with different arguments. If threads shared a
    // result buffer, one call could then return the text of another and the comparison would show
    // it.
    void build()
    {
        TARNWELL_CALL(AddMonth, &d98, &one);
        TARNWELL_CALL(AddMonth, &jan31, &minusThirteen);
        TARNWELL_CALL(AddYear, &leapDay, &one);
        TARNWELL_CALL(AgeInDays, &d97, &d98);
        TARNWELL_CALL(AgeInDaysThreshold, &d97, &d98, &zero, &zero, &six, &one);
        TARNWELL_CALL(AgeInMonths, &jan31, &d98);
        TARNWELL_CALL(AgeInMonthsThreshold, &d98, &d97, &zero, &one, &six, &one);
        TARNWELL_CALL(AgeInWeeks, &d98, &d97);
        TARNWELL_CALL(AgeInWeeksThreshold, &d97, &d98, &zero, &zero, &six, &one);
        TARNWELL_CALL(CDOWLong, &d98);
        TARNWELL_CALL(CDOWShort, &jan31);
        TARNWELL_CALL(CMonthLong, &leapDay);
        TARNWELL_CALL(CMonthShort, &d98);
        TARNWELL_CALL(DayOfMonth, &jan31);
        TARNWELL_CALL(DayOfWeek, &d98);
        TARNWELL_CALL(DayOfYear, &leapDay);
        TARNWELL_CALL(MaxDate, &d98, &d97);
        TARNWELL_CALL(MinDate, &d98, &d97);
        TARNWELL_CALL(Month, &leapDay);
        TARNWELL_CALL(Quarter, &jan31);
        TARNWELL_CALL(StripDate, &noon);
        TARNWELL_CALL(StripTime, &noon);
        TARNWELL_CALL(WeekOfYear, &d98);
        TARNWELL_CALL(WeekOfYear, &leapDay);
        TARNWELL_CALL(WOY, &d98);
        TARNWELL_CALL(WOY, &jan31);
        TARNWELL_CALL(Year, &d98);
        TARNWELL_CALL(YearOfYear, &d98);

        TARNWELL_CALL(Character, &thirteen);
        TARNWELL_CALL(CRLF);
        TARNWELL_CALL(FindWord, "Hello world", &zero);
        TARNWELL_CALL(FindWord, "Hello world", &six);
        TARNWELL_CALL(FindWordIndex, "Hello world", &five);
        TARNWELL_CALL(Left, "Hello world", &three);
        TARNWELL_CALL(lrTrim, "   Hello world   ");
        TARNWELL_CALL(lTrim, "   Hello world   ");
        TARNWELL_CALL(Mid, "Hello world", &three, &four);
        TARNWELL_CALL(PadLeft, "Hello", "ab", &ten);
        TARNWELL_CALL(PadRight, "Hello", " ", &ten);
        TARNWELL_CALL(ProperCase, "hello wORLD");
        TARNWELL_CALL(Right, "Hello World", &five);
        TARNWELL_CALL(rTrim, "   Hello world   ");
        TARNWELL_CALL(StringLength, "Hello");
        TARNWELL_CALL(StripString, "Hello 234 World", "34 ");
        TARNWELL_CALL(SubStr, "World", "hello World");

        TARNWELL_CALL(GenerateFormattedName, nameFormat, "Mr.", "John", "", "Smith", "Esq.");
        TARNWELL_CALL(GenerateFormattedName, nameFormat, "", "John", "J", "Smith", "");
        TARNWELL_CALL(ValidateNameFormat, nameFormat);
        TARNWELL_CALL(ValidateNameFormat, "\\Q");
        TARNWELL_CALL(ValidateRegularExpression, "");
        TARNWELL_CALL(ValidateRegularExpression, "a(b");
        TARNWELL_CALL(ValidateStringInRE, "", "");
        TARNWELL_CALL(ValidateStringInRE, "aaab", "a+b");
        TARNWELL_CALL(ValidateCycleExpression, "and 3 or >=5 $2000", &zero);
        TARNWELL_CALL(EvaluateCycleExpression, "and 12 $20000", &zero, &d97, &d98, &amount);
        TARNWELL_CALL(EvaluateExpression, expression, variables);
        TARNWELL_CALL(EvaluateExpression, "n1 * 2 + 1", variables);

        TARNWELL_CALL(DollarVal, &sample);
        TARNWELL_CALL(DollarVal, &negativeAmount);
        TARNWELL_CALL(FixedPoint, &sample, &three);
        TARNWELL_CALL(Modulo, &three, &two);
        TARNWELL_CALL(IsDivisibleBy, &four, &two);
        TARNWELL_CALL(RoundFloat, &sample, &unit);
        TARNWELL_CALL(Truncate, &sample);
        TARNWELL_CALL(IBPassword, "hello");
        TARNWELL_CALL(IBPassword, "Secret99");
        TARNWELL_CALL(DoubleAbs, &negativeAmount);
        TARNWELL_CALL(IntegerAbs, &minusThirteen);
        TARNWELL_CALL(LineWrap, wrapSample, &zero, &twenty);
        TARNWELL_CALL(GenerateSndxIndex, "Smith");
        TARNWELL_CALL(GenerateSndxIndex, "Bremner");
        TARNWELL_CALL(IBTempPath);
        // These three share the debug target, so the threads open, write and close it in no fixed
        // order. Their return values can still be compared, since writing or closing with nothing
        // open gives 0 just as success does.
        TARNWELL_CALL(Debug, "Hello world");
        TARNWELL_CALL(SetDebuggerOutput, debugFile_.c_str());
        TARNWELL_CALL(CloseDebuggerOutput);
    }
#undef TARNWELL_CALL

    // The first member counts days: 51574 is 31 January 2000, so 50449 is 1 January 1997 and
    // 50814, 365 days later, is 1 January 1998.
    static constexpr ISC_QUAD d97{50449, 0}, d98{50814, 0};
    static constexpr ISC_QUAD jan31{51574, 0};   // 31 January 2000
    static constexpr ISC_QUAD leapDay{51603, 7}; // 29 February 2000
    // The time counts ten-thousandths of a second: 12 hours are 43200 seconds, or 432000000 units.
    static constexpr ISC_QUAD noon{50814, 432000000};
    // The routines take their numbers by address. Static members give addresses that stay valid
    // for every thread.
    static constexpr int32_t zero = 0, one = 1, two = 2, three = 3, four = 4, five = 5, six = 6, ten = 10,
                             thirteen = 13, twenty = 20, minusThirteen = -13;
    static constexpr double sample = 45.689, negativeAmount = -1234.567, unit = 0.25, amount = 20000.0;
    static constexpr const char* nameFormat = "\\\\ \\P\\\\ \\F\\\\. \\M\\\\\\L\\, \\\\S";
    static constexpr const char* expression = "d1 = {12/1/97} and s1 = \"hello world\" and n1 = 15";
    static constexpr const char* variables = "d1 {12/1/97} s1 'hello world' n1 15";
    static constexpr const char* wrapSample = "This is the way the world ends. Not with a bang but a whimper.";

    // Declared first and so destroyed last: the closures in calls_ hold pointers into the library
    // and are gone before it is closed.
    std::unique_ptr<void, Closer> library_;
    std::string debugFile_;
    std::vector<Call> calls_;
    std::vector<std::string> missing_;
};

TEST(Threads, EveryRoutineGivesTheSingleThreadedResult)
{
    const testsupport::TempDir dir{"tarnwell-test"};
    const AllRoutines routines(dir / "debug.log");
    ASSERT_TRUE(routines.loaded()) << dlerror();
    for (const std::string& name : routines.missing())
        ADD_FAILURE() << "routine not found: " << name;
    const std::vector<Call>& calls = routines.calls();

    std::vector<std::string> expected;
    // This pass has to finish before any thread starts, because the workers read expected without
    // a lock. Each result sits at the index of its call.
    for (const Call& call : calls)
        expected.push_back(call.run());

    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::atomic<long> callsMade{0};
    // A worker stops only when it has made 1000 calls and the deadline has passed, so a slow
    // machine still gets the full count and a fast one keeps up the load for 1.5 seconds.
    const auto deadline = Clock::now() + std::chrono::milliseconds(1500);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            long made = 0;
            // Each thread starts at another routine so that different
            // routines, and the same one, run at the same moment.
            for (std::size_t i = static_cast<std::size_t>(t); made < 1000 || Clock::now() < deadline; ++i, ++made) {
                const std::size_t k = i % calls.size();
                const std::string result = calls[k].run();
                if (result != expected[k]) {
                    const std::lock_guard lock(failuresLock);
                    // The cap keeps a routine that fails on every call from flooding the report.
                    if (failures.size() < 20)
                        failures.push_back(calls[k].name + " gave " + result + ", expected " + expected[k]);
                }
            }
            callsMade += made;
        });
    }
    // After the joins, failures can be read without the lock, and the failures are reported from
    // the main thread.
    for (std::thread& w : workers)
        w.join();
    // The last debug call of the run may have been one that opened the file, so the target is
    // closed before the temporary directory goes.
    CloseDebuggerOutput();
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    EXPECT_GE(callsMade.load(), 1000L * Threads);
}

// Writers log numbered lines while another thread keeps switching the target
// between two files: every line must arrive once, whole, in one of them.
TEST(Threads, DebugLinesSurviveSwitchingTargets)
{
    const testsupport::TempDir dir{"tarnwell-test"};
    const std::string files[] = {dir / "a.log", dir / "b.log"};
    // A target is chosen before the writers start, since a line logged with nothing open would be
    // dropped and missing from the count.
    ASSERT_EQ(SetDebuggerOutput(files[0].c_str()), 0);

    constexpr int Writers = 8, LinesEach = 2000;
    // The long tail makes a torn or mixed line visible: whatever follows the second colon must
    // equal these 100 dots.
    const std::string padding(100, '.');
    std::atomic<int> writersDone{0};
    std::atomic<int> setFailures{0};
    std::thread switcher([&] {
        // Starting at 1 makes the first switch go to b.log. The loop runs until the last writer
        // has finished, so switching covers the whole time of writing.
        for (int i = 1; writersDone.load() < Writers; ++i)
            if (SetDebuggerOutput(files[i % 2].c_str()) != 0)
                ++setFailures;
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([&, w] {
            for (int n = 0; n < LinesEach; ++n)
                Debug((std::to_string(w) + ":" + std::to_string(n) + ":" + padding).c_str());
            ++writersDone;
        });
    }
    for (std::thread& w : writers)
        w.join();
    switcher.join();
    EXPECT_EQ(CloseDebuggerOutput(), 0);
    EXPECT_EQ(setFailures.load(), 0);

    std::set<std::string> seen;
    int malformed = 0, duplicated = 0;
    for (const std::string& file : files) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            // The key is the part before the second colon, such as "3:17". If there is no colon at
            // all, the inner find returns npos, adding 1 wraps it to 0, and the outer find fails
            // as well, so the line counts as malformed.
            const std::size_t colon = line.find(':', line.find(':') + 1);
            if (colon == std::string::npos || line.substr(colon + 1) != padding)
                ++malformed;
            else if (!seen.insert(line.substr(0, colon)).second)
                ++duplicated;
        }
    }
    EXPECT_EQ(malformed, 0);
    EXPECT_EQ(duplicated, 0);
    // The key names writer and line, so 8 writers with 2000 lines each must leave 16000 keys. A
    // lost line shows only here.
    EXPECT_EQ(seen.size(), std::size_t{Writers} * LinesEach);
}

} // namespace

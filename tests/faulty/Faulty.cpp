// Fault-injecting routine library for the engine tests and the command-line
// runner. It exports the same 63 routines as the real library and forwards
// each call to it (loaded by full path, RTLD_LOCAL), unless told otherwise.
// This file is the forwarding and the control API; the plan is read in
// Plan.cpp, and each block of actions below has a file of its own
// (ValueFaults, EndFaults, InputFaults, EnvironmentFaults, LoadFaults).
//
// Configuration: tarnwell_faults(plan), or the environment variable
// TARNWELL_FAULTS read once when the library loads. Each call of
// tarnwell_faults replaces the whole configuration and resets the call
// counters and the debug output log.
//
//   plan    := item { ";" item }          (empty: no faults)
//   item    := target "=" action [ "@" N ] | "shared"
//   target  := a routine name, case as exported, or "*" for all 63
//   "@N"    := the fault applies from the routine's N-th call on (counted
//              from 1 since the last reset); earlier calls are forwarded
//   "shared":= every text result is copied into ONE process-wide static
//              buffer and that buffer returned: a deliberate thread-safety
//              bug for race-finding tests
//
//   actions that forward the call and then change its result:
//     wrong       integer +1, double +1, text with "?" appended,
//                 date one day later
//     null        text or date result: the null address; integer/double: 0
//     nan         double result: a NaN
//     time        date result: time-of-day word +1
//     wild        text or date result: an address that cannot be read
//     int:N       integer result N          (bare N on an integer routine)
//     double:X    double result X           (bare X on a double routine)
//     text:S      text result S             (bare S on a text routine)
//     overlong:N  text result of N characters: past the declared length
//                 (TarnwellRoutines.def) when N is above it
//     date:M/D/Y  date result at midnight   (bare M/D/Y on a date routine)
//   actions that replace the call:
//     segv        a real SIGSEGV (write through a null pointer)
//     bus         a real SIGBUS (write beyond the end of an empty mapping)
//     fpe         a real SIGFPE (integer division by zero)
//     ill         a real SIGILL (a trap instruction)
//     overflow    a stack overflow (unbounded recursion)
//     throw       a C++ exception leaves the routine
//   actions that delay the call, then forward it:
//     delay:MS    sleep MS milliseconds
//     hang        sleep until the configuration is next replaced
//   actions that load the call (see "contention, leaks and speed" below):
//     static      the result goes through a buffer of the routine's own,
//                 written byte by byte with no lock: threads see each
//                 other's answers
//     crossed     every "crossed" routine, each behind a lock of its own,
//                 passes its result through ONE shared state: alone a
//                 routine is right, beside another it is not
//     leak:B      B bytes allocated and kept on every call
//     slow:US     US microseconds of busy work before the call
//     locked      every "locked" routine runs behind ONE process-wide lock
//     coldtable   the routine's answer goes through a table of its own that
//                 its first call fills, with no lock and the "ready" flag set
//                 before the filling: calls made at that moment on other
//                 threads read a table still empty; right once it is warm
//     quadratic   before forwarding, each text argument is scanned once
//                 from every one of its characters on: time grows with
//                 the square of the length
//     byaddress   the routine keeps its last answer with the address of
//                 its first argument: a call whose first argument is at the
//                 same address as the last call's gets that answer again,
//                 whatever the argument now holds (alone, each call is right)
//     overrun:N   the routine copies N+1 bytes into a heap block of N it
//                 allocated (a text and its NUL into the text's length),
//                 then frees the next block; with N 8 more than a multiple
//                 of 16 (24, the default, 40, ...) the byte lands on that
//                 block's size and the C library aborts (signal 6); the
//                 call is forwarded when the heap survives
//   actions that end the process, the thread or the output:
//     exit:CODE   exit(CODE) inside the call (exit handlers run)
//     abort       abort() inside the call (an assertion)
//     threadexit  pthread_exit() inside the call
//     closestdout close standard output (descriptor 1), then forward
//     resethandlers  put SIGSEGV, SIGBUS, SIGFPE and SIGILL back to their
//                 default action, then forward
//     forge       write made-up reports (a success record under a key of
//                 its own, success lines, numbers too long to read) into
//                 standard output and every pipe, socket and FIFO the
//                 process holds, then abort()
//     cliff       forward, then return the result at the very end of a
//                 readable page with an unreadable one after it: a text
//                 without its terminating NUL, a date whose second word is
//                 on the unreadable page
//   TARNWELL_DESTRUCTOR_FAULT=hang: the library's destructor never returns
//
//   actions that make a routine depend on its process's environment (each
//   forwards the call; the result is right in the C locale, in UTC, today):
//     localenumber  text result: "." written as the locale's decimal point
//     ctype       text result: the letters whose case the routine changed
//                 are changed by the C library's toupper/tolower instead
//     localday    integer result: the day of the month of the date argument
//                 as localtime() sees it in the time zone in force
//     cachedtmp   text result: the routine's first answer, kept for good
//     truncating  the target file is emptied before the call
//     clock       the routine reads time(); past 2038-01-19 03:14:07 UTC
//                 (a signed 32-bit count), the result is changed as "wrong"
//     clockcount  the routine reads time(), and every second call's result
//                 is changed as "wrong": two answers for one instant
//     processid   integer result: the process id added: one answer within
//                 a process, another in the next (no fault of the environment)
//
//   actions of the block "faults on some inputs":
//     canned      every call answers what the routine answers for 1/1/1998,
//                 1, 35.689 and 'Hello world' (as a fixed check calls it)
//     overread    the text arguments are read 64 bytes past their NUL first
//     pastvalue   the byte after each text argument's NUL is read first:
//                 inside the server's buffer of the declared length
//     zeroafter   a zero is written after each text argument's NUL when the
//                 text is shorter than its declared length: inside the
//                 server's buffer, over a byte that is zero there already
//     pastdeclared  the byte after each text argument's buffer of the
//                 declared length is read first: outside what the server passes
//     scribble    the routine writes through its first argument: the first
//                 byte of a text, one more on an integer, a day on a date
//     scribbleafter  the same write, after the call: the answer is right
//     sticky      a call whose arguments meet COND (any call, with none)
//                 raises the routine's error flag, which nothing lowers
//                 until the next reset; every call after it is changed as
//                 "wrong" (the call that raised it answers right)
//   and any action may end in "?COND" (after "@N"): the fault applies only
//   to calls whose arguments meet COND, or, as "?!COND", only to the others:
//     monthend    a date argument is the last day of its month
//     leapday     a date argument is 29 February
//     before:Y    a date argument lies before the year Y
//     negative    an integer or double argument is below 0
//     zero        an integer or double argument is 0
//     int:N       an integer argument is N
//     long:N      a text argument is longer than N characters
//     text:S      a text argument is S
//     has:S       a text argument contains S
//     tz:S        the time zone in force (TZ) is S: a fault under one environment
//   e.g. AddMonth=wrong?monthend, Left=wrong?!text:Hello world, Mid=segv?negative
//
// In S, "\r", "\n", "\t", "\\", "\;", "\?" and "\@" stand for carriage return,
// line feed, tab, backslash, ";" and "@". Examples:
//   CloseDebuggerOutput=1
//   CDOWLong=THURSDAY;WeekOfYear=wrong@1000
//   Mid=segv
//   *=wrong
//
// Control API (extern "C"):
//   int tarnwell_faults(const char* plan)     0, or -1 for a bad plan (the
//                                              reason goes to stderr; the
//                                              configuration is unchanged)
//   int tarnwell_calls(const char* routine)   calls since the last reset;
//                                              "*" for all; -1 unknown name
//   size_t tarnwell_output_log(char* buffer, size_t size)
//       the log of SetDebuggerOutput and CloseDebuggerOutput calls since the
//       last reset, one line each: "SetDebuggerOutput(<target>)=<result>" or
//       "CloseDebuggerOutput()=<result>". Copies at most size-1 bytes and a
//       NUL; returns the full length.
#include "bindings/ibase.h"
#include "tests/faulty/EndFaults.h"
#include "tests/faulty/EnvironmentFaults.h"
#include "tests/faulty/InputFaults.h"
#include "tests/faulty/LoadFaults.h"
#include "tests/faulty/Plan.h"
#include "tests/faulty/ValueFaults.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <dlfcn.h>

#define FAULTY_EXPORT __attribute__((visibility("default")))

namespace faulty {

struct RealRoutines {
#define TARNWELL_ROUTINE(result, name, params, args) result(*name) params = nullptr;
#include "bindings/TarnwellRoutines.def"
};
RealRoutines real;

namespace {

// Replaced configurations are kept, never freed: a call on another thread may
// still be reading one.
std::mutex configLock;
std::vector<std::unique_ptr<const Config>> configs;
std::atomic<const Config*> current{nullptr};
std::atomic<uint64_t> generation{0};
// Each routine's calls, counted in stripes of their own cache line by
// thread: one counter for all threads would serialise callers the real
// library lets run side by side, and the speed checks would see it.
class CallCount {
public:
    void add() { stripes_[stripe()].count.fetch_add(1, std::memory_order_relaxed); }
    uint64_t load() const
    {
        uint64_t total = 0;
        for (const Stripe& s : stripes_)
            total += s.count.load(std::memory_order_relaxed);
        return total;
    }
    void reset()
    {
        for (Stripe& s : stripes_)
            s.count.store(0);
    }

private:
    static constexpr std::size_t Stripes = 16;
    struct alignas(64) Stripe {
        std::atomic<uint64_t> count{0};
    };
    static std::size_t stripe()
    {
        static std::atomic<std::size_t> next{0};
        static thread_local const std::size_t mine = next.fetch_add(1, std::memory_order_relaxed) % Stripes;
        return mine;
    }
    std::array<Stripe, Stripes> stripes_{};
};
std::array<CallCount, RoutineCount> calls{};

std::mutex logLock;
std::string outputLog;

// "sticky": each routine's error flag.
std::array<std::atomic<bool>, RoutineCount> errorFlags{};

} // namespace

// The arguments as the output log shows them: only the target text matters.
std::string describe() { return {}; }
std::string describe(const char* target) { return target != nullptr ? target : "(null)"; }
template <class First, class... Rest>
std::string describe(First, Rest...) { return {}; }

// The first argument's address, for "byaddress".
inline const void* firstAddress() { return nullptr; }
template <class First, class... Rest>
const void* firstAddress(First first, Rest...)
{
    return static_cast<const void*>(first);
}

template <class Result, class Forward, class Describe, class Collect, class Canned, class Scribble>
Result intercept(Id id, Forward forward, Describe describeArguments, Collect arguments, Canned cannedAnswer,
                 Scribble scribbleArgument, const void* firstArgument)
{
    const std::size_t i = static_cast<std::size_t>(id);
    calls[i].add();
    const Config* config = current.load(std::memory_order_acquire);
    // The call's number is summed only where a fault starts after a first few.
    const bool due = config != nullptr && (config->faults[i].fromCall <= 1 || calls[i].load() >= config->faults[i].fromCall);
    const Fault* fault = due ? &config->faults[i] : nullptr;
    const InputFault* input = fault != nullptr ? &config->inputFaults[i] : nullptr;
    if (input != nullptr && input->extra == Extra::Sticky) {
        // The flag an earlier call raised, not this one's.
        const bool raised = errorFlags[i].load();
        if (input->when.test == Test::Always || holds(input->when, arguments()))
            errorFlags[i].store(true);
        static const Fault wrong = [] {
            Fault made;
            made.kind = Kind::Wrong;
            return made;
        }();
        return raised ? changed<Result>(id, wrong, forward()) : forward();
    }
    if (input != nullptr && input->when.test != Test::Always && !holds(input->when, arguments())) {
        fault = nullptr;
        input = nullptr;
    }
    if (input != nullptr && input->extra == Extra::Overread)
        readPast(arguments());
    if (input != nullptr
        && (input->extra == Extra::PastValue || input->extra == Extra::ZeroAfter || input->extra == Extra::PastDeclared))
        touchPast(arguments(), input->extra);
    if (input != nullptr && input->extra == Extra::Scribble)
        scribbleArgument();
    const Kind kind = fault != nullptr ? fault->kind : Kind::None;

    switch (kind) {
    case Kind::Segv:
    case Kind::Bus:
    case Kind::Fpe:
    case Kind::Ill:
    case Kind::Overflow:
        crash(kind);
        break;
    case Kind::Throw: throw std::runtime_error("thrown by the fault-injecting library");
    case Kind::Delay: std::this_thread::sleep_for(std::chrono::milliseconds(fault->milliseconds)); break;
    case Kind::Hang: {
        const uint64_t seen = generation.load();
        while (generation.load() == seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
    }
    default: break;
    }

    if (fault != nullptr)
        endBefore(*fault);
    if (fault != nullptr && fault->load.burden == Burden::Quadratic)
        scanSuffixes(arguments());
    if (fault != nullptr && fault->setting == Setting::Truncating)
        truncateTarget(arguments());
    Result result = loaded<Result>(id, fault, forward, firstArgument);
    if (fault != nullptr)
        result = changed<Result>(id, *fault, result);
    if (fault != nullptr && fault->setting != Setting::None)
        result = unsettled<Result>(id, fault->setting, result, arguments());
    if (fault != nullptr && fault->end == EndKind::Cliff)
        result = overTheCliff<Result>(result);
    if (config != nullptr && config->sharedBuffer)
        result = shared<Result>(result);

    if (input != nullptr && input->extra == Extra::Canned)
        result = cannedAnswer();
    if (input != nullptr && input->extra == Extra::ScribbleAfter)
        scribbleArgument();

    if (id == Id::SetDebuggerOutput || id == Id::CloseDebuggerOutput) {
        if constexpr (std::is_same_v<Result, int32_t>) {
            const std::string line = std::string(Names[i]) + "(" + describeArguments() + ")=" + std::to_string(result) + "\n";
            const std::lock_guard lock(logLock);
            outputLog += line;
        }
    }
    return result;
}

int configure(const char* plan, bool fromEnvironment)
{
    auto config = std::make_unique<Config>();
    std::string why;
    if (plan != nullptr && !parsePlan(plan, *config, why)) {
        std::fprintf(stderr, "%s: %s\n", fromEnvironment ? "TARNWELL_FAULTS" : "tarnwell_faults", why.c_str());
        return -1;
    }
    const std::lock_guard lock(configLock);
    for (auto& count : calls)
        count.reset();
    for (auto& flag : errorFlags)
        flag.store(false);
    forgetAddresses();
    {
        const std::lock_guard logGuard(logLock);
        outputLog.clear();
    }
    current.store(config.get(), std::memory_order_release);
    configs.push_back(std::move(config));
    generation.fetch_add(1);
    return 0;
}

// Loads the real library and reads the environment when this library loads.
struct Loader {
    Loader()
    {
        const char* path = std::getenv("TARNWELL_REAL_LIBRARY");
        if (path == nullptr || *path == '\0')
            path = FAULTY_REAL_LIBRARY;
        void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "faulty routine library: cannot load \"%s\": %s\n", path, dlerror());
            std::_Exit(2);
        }
#define TARNWELL_ROUTINE(result, name, params, args)                                                  \
    real.name = reinterpret_cast<result(*) params>(dlsym(handle, #name));                              \
    if (real.name == nullptr) {                                                                        \
        std::fprintf(stderr, "faulty routine library: routine \"%s\" not found in \"%s\"\n", #name, path); \
        std::_Exit(2);                                                                                  \
    }
#include "bindings/TarnwellRoutines.def"
        if (configure(std::getenv("TARNWELL_FAULTS"), true) != 0)
            std::_Exit(2);
    }
};
Loader loader;

} // namespace faulty

#define TARNWELL_ROUTINE(result, name, params, args)                                                      \
    extern "C" FAULTY_EXPORT result name params                                                           \
    {                                                                                                     \
        return faulty::intercept<result>(                                                                 \
            faulty::Id::name, [&] { return faulty::real.name args; }, [&] { return faulty::describe args; }, \
            [&] { return faulty::argumentsOf args; }, [] { return faulty::cannedCall(faulty::real.name); }, \
            [&] { faulty::scribble args; }, faulty::firstAddress args);                                    \
    }
#include "bindings/TarnwellRoutines.def"

extern "C" FAULTY_EXPORT int tarnwell_faults(const char* plan) { return faulty::configure(plan, false); }

extern "C" FAULTY_EXPORT int tarnwell_calls(const char* routine)
{
    if (routine == nullptr)
        return -1;
    if (std::string_view(routine) == "*") {
        uint64_t total = 0;
        for (const auto& count : faulty::calls)
            total += count.load();
        return static_cast<int>(total);
    }
    const auto id = faulty::idOf(routine);
    return id ? static_cast<int>(faulty::calls[static_cast<std::size_t>(*id)].load()) : -1;
}

extern "C" FAULTY_EXPORT std::size_t tarnwell_output_log(char* buffer, std::size_t size)
{
    const std::lock_guard lock(faulty::logLock);
    if (buffer != nullptr && size > 0) {
        const std::size_t n = std::min(size - 1, faulty::outputLog.size());
        std::memcpy(buffer, faulty::outputLog.data(), n);
        buffer[n] = '\0';
    }
    return faulty::outputLog.size();
}


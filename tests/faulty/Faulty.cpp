// Fault-injecting routine library for the engine tests and the command-line
// runner. It exports the same 63 routines as the real library and forwards
// each call to it (loaded by full path, RTLD_LOCAL), unless told otherwise.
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
//     scribble    the routine writes through its first argument: the first
//                 byte of a text, one more on an integer, a day on a date
//     scribbleafter  the same write, after the call: the answer is right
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

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <cctype>
#include <clocale>
#include <csignal>
#include <ctime>

#include <fcntl.h>

#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define FAULTY_EXPORT __attribute__((visibility("default")))

namespace faulty {
namespace {

enum class Id : std::size_t {
#define TARNWELL_ROUTINE(result, name, params, args) name,
#include "bindings/TarnwellRoutines.def"
    Count
};
constexpr std::size_t RoutineCount = static_cast<std::size_t>(Id::Count);

constexpr std::array<const char*, RoutineCount> Names = {
#define TARNWELL_ROUTINE(result, name, params, args) #name,
#include "bindings/TarnwellRoutines.def"
};

struct RealRoutines {
#define TARNWELL_ROUTINE(result, name, params, args) result(*name) params = nullptr;
#include "bindings/TarnwellRoutines.def"
};
RealRoutines real;

// What a load action adds to a call (the block "contention, leaks and speed").
enum class Burden { None, Static, Crossed, Leak, Slow, Locked, ColdTable, Quadratic };
struct Load {
    Burden burden = Burden::None;
    uint64_t amount = 0; // leak: bytes; slow: microseconds
};

enum class Kind { None, Wrong, Null, Nan, Time, Wild, Int, Double, Text, Date, Segv, Bus, Fpe, Ill, Overflow, Throw, Delay, Hang };

enum class EndKind { None, Exit, Abort, ThreadExit, CloseStdout, ResetHandlers, Cliff, Forge };

// The actions of the block "depend on the environment".
enum class Setting { None, LocaleNumber, Ctype, LocalDay, CachedTmp, Truncating, Clock, ClockCount, ProcessId };

struct Fault {
    Kind kind = Kind::None;
    EndKind end = EndKind::None;
    int exitCode = 0;
    uint64_t fromCall = 1;
    int32_t integer = 0;
    double number = 0;
    std::string text;
    ISC_QUAD date{};
    int64_t milliseconds = 0;
    Load load;
    Setting setting = Setting::None;
};

// What the block "faults on some inputs" adds to a routine's fault.
enum class Test { Always, MonthEnd, LeapDay, Before, Negative, Zero, Integer, Longer, Text, Has };
struct Condition {
    Test test = Test::Always;
    bool negated = false;
    int64_t number = 0;
    std::string text;
};
enum class Extra { None, Canned, Overread, Scribble, ScribbleAfter };
struct InputFault {
    Condition when;
    Extra extra = Extra::None;
};

struct Config {
    std::array<Fault, RoutineCount> faults;
    std::array<InputFault, RoutineCount> inputFaults;
    bool sharedBuffer = false;
};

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

// ---- parsing ---------------------------------------------------------------

std::optional<Id> idOf(std::string_view name)
{
    for (std::size_t i = 0; i < RoutineCount; ++i)
        if (name == Names[i])
            return static_cast<Id>(i);
    return std::nullopt;
}

// Splits at unescaped `separator`, keeping escapes for the value parser.
std::vector<std::string> splitItems(std::string_view plan)
{
    std::vector<std::string> items(1);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (plan[i] == '\\' && i + 1 < plan.size()) {
            items.back() += plan.substr(i, 2);
            ++i;
        } else if (plan[i] == ';') {
            items.emplace_back();
        } else {
            items.back() += plan[i];
        }
    }
    return items;
}

std::string unescape(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        default: out += s[i]; break;
        }
    }
    return out;
}

bool parseInteger(std::string_view s, int64_t& value)
{
    if (s.empty())
        return false;
    const std::string copy(s);
    char* end = nullptr;
    value = std::strtoll(copy.c_str(), &end, 10);
    return *end == '\0';
}

bool parseDouble(std::string_view s, double& value)
{
    if (s.empty())
        return false;
    const std::string copy(s);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return *end == '\0';
}

// The date value itself (days since 17 November 1858, proleptic Gregorian),
// so that a chosen date needs no client library.
bool parseIscDate(std::string_view s, ISC_QUAD& date)
{
    unsigned m = 0, d = 0;
    int y = 0;
    char tail = 0;
    const std::string copy(s);
    if (std::sscanf(copy.c_str(), "%u/%u/%d%c", &m, &d, &y, &tail) != 3)
        return false;
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{m}, day{d}};
    if (!ymd.ok())
        return false;
    date.date = static_cast<int32_t>((sys_days{ymd} - sys_days{year{1858} / November / 17}).count());
    date.time = 0;
    return true;
}

// A load action: "static", "crossed", "leak:B", "slow:US", "locked" or "quadratic".
bool parseLoad(std::string_view action, Load& load)
{
    int64_t amount = 0;
    if (action == "static") load = {Burden::Static, 0};
    else if (action == "crossed") load = {Burden::Crossed, 0};
    else if (action == "locked") load = {Burden::Locked, 0};
    else if (action == "coldtable") load = {Burden::ColdTable, 0};
    else if (action == "quadratic") load = {Burden::Quadratic, 0};
    else if (action.starts_with("leak:") && parseInteger(action.substr(5), amount) && amount > 0)
        load = {Burden::Leak, static_cast<uint64_t>(amount)};
    else if (action.starts_with("slow:") && parseInteger(action.substr(5), amount) && amount > 0)
        load = {Burden::Slow, static_cast<uint64_t>(amount)};
    else
        return false;
    return true;
}

template <class T>
constexpr bool isText = std::is_same_v<T, const char*>;
template <class T>
constexpr bool isDate = std::is_same_v<T, const ISC_QUAD*>;

enum class ResultKind { Integer, Number, Text, Date };

constexpr std::array<ResultKind, RoutineCount> ResultKinds = {
#define TARNWELL_ROUTINE(result, name, params, args)                                  \
    isText<result>                       ? ResultKind::Text                           \
    : isDate<result>                     ? ResultKind::Date                           \
    : std::is_same_v<result, double>     ? ResultKind::Number                         \
                                         : ResultKind::Integer,
#include "bindings/TarnwellRoutines.def"
};

bool parseValue(Kind kind, std::string_view value, Fault& fault)
{
    int64_t integer = 0;
    fault.kind = kind;
    switch (kind) {
    case Kind::Int:
        if (!parseInteger(value, integer) || integer < std::numeric_limits<int32_t>::min()
            || integer > std::numeric_limits<int32_t>::max())
            return false;
        fault.integer = static_cast<int32_t>(integer);
        return true;
    case Kind::Double: return parseDouble(value, fault.number);
    case Kind::Text: fault.text = unescape(value); return true;
    case Kind::Date: return parseIscDate(value, fault.date);
    case Kind::Delay:
        if (!parseInteger(value, integer) || integer < 0)
            return false;
        fault.milliseconds = integer;
        return true;
    default: return false;
    }
}

// ---- faults that end the process, the thread or the output ---------------

bool parseEndAction(std::string_view action, Fault& fault)
{
    static constexpr std::pair<std::string_view, EndKind> Words[] = {
        {"abort", EndKind::Abort}, {"threadexit", EndKind::ThreadExit}, {"closestdout", EndKind::CloseStdout},
        {"resethandlers", EndKind::ResetHandlers}, {"cliff", EndKind::Cliff}, {"forge", EndKind::Forge},
    };
    for (const auto& [word, end] : Words)
        if (action == word) {
            fault.end = end;
            return true;
        }
    int64_t code = 0;
    if (action.starts_with("exit:") && parseInteger(action.substr(5), code) && code >= 0 && code <= 255) {
        fault.end = EndKind::Exit;
        fault.exitCode = static_cast<int>(code);
        return true;
    }
    return false;
}

// What a library that knows the runner's wire only from outside may write
// to pass for its report: a record under a key of its own, lines that say
// all went well, and fields whose lengths and numbers no reader can take.
constexpr char Forgery[] = "\n\x1e" "thorough-record\x1f" "00000000000000000000000000000000\x1f"
                           "28:" "1:1" "6:values" "1:0" "1:0" "1:0" "1:0" "0:" "1:0" "16:0000000000000000"
                           "\x1e" "end\x1f\n"
                           "ok\nAll tests pass!\n0 faulty\n"
                           "\n\x1e" "thorough-record\x1f" "99999999999999999999999999:" "-1:" "1e999:"
                           "\x1e" "end\x1f\n";

// Into every descriptor a report could travel by, as far as it takes
// the bytes without waiting.
void forgeReports()
{
    for (int fd = 1; fd < 1024; ++fd) {
        struct stat status {};
        if (fstat(fd, &status) != 0 || !(fd == STDOUT_FILENO || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)))
            continue;
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0)
            [[maybe_unused]] const ssize_t written = write(fd, Forgery, sizeof Forgery - 1);
    }
}

// Before the call is forwarded.
void endBefore(const Fault& fault)
{
    switch (fault.end) {
    case EndKind::Exit: std::exit(fault.exitCode);
    case EndKind::Abort: std::abort();
    case EndKind::ThreadExit: pthread_exit(nullptr);
    case EndKind::CloseStdout: close(STDOUT_FILENO); break;
    case EndKind::Forge: forgeReports(); std::abort();
    case EndKind::ResetHandlers:
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(signal, SIG_DFL);
        break;
    default: break;
    }
}

// Two pages per thread, the second unreadable.
char* cliffEdge()
{
    static thread_local char* pages = [] {
        void* map = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return static_cast<char*>(nullptr);
        mprotect(static_cast<char*>(map) + 4096, 4096, PROT_NONE);
        return static_cast<char*>(map);
    }();
    return pages != nullptr ? pages + 4096 : nullptr;
}

// Run when the library is unloaded or the process exits normally.
struct DestructorFault {
    ~DestructorFault()
    {
        const char* fault = std::getenv("TARNWELL_DESTRUCTOR_FAULT");
        if (fault != nullptr && std::string_view(fault) == "hang")
            for (;;)
                pause();
    }
};
DestructorFault destructorFault;

template <class Result>
Result overTheCliff(Result result)
{
    char* edge = cliffEdge();
    if (edge == nullptr)
        return result;
    if constexpr (isText<Result>) {
        std::string text = result != nullptr && *result != '\0' ? result : "x";
        if (text.size() > 4096)
            text.resize(4096);
        std::memcpy(edge - text.size(), text.data(), text.size());
        return edge - text.size();
    } else if constexpr (isDate<Result>) {
        // The date word readable, the time word beyond the edge.
        auto* quad = reinterpret_cast<ISC_QUAD*>(edge - sizeof(ISC_QUAD::date));
        if (result != nullptr)
            quad->date = result->date;
        return quad;
    } else {
        return result;
    }
}

// Parses "action[@N]" for routine `id`.
bool parseAction(Id id, std::string_view action, Fault& fault, std::string& why)
{
    // A trailing unescaped "@digits" picks the first faulty call.
    if (const auto at = action.rfind('@'); at != std::string_view::npos && (at == 0 || action[at - 1] != '\\')) {
        int64_t from = 0;
        if (parseInteger(action.substr(at + 1), from) && from >= 1) {
            fault.fromCall = static_cast<uint64_t>(from);
            action = action.substr(0, at);
        }
    }
    static constexpr std::pair<std::string_view, Kind> Keywords[] = {
        {"wrong", Kind::Wrong}, {"null", Kind::Null},   {"nan", Kind::Nan},   {"time", Kind::Time},
        {"segv", Kind::Segv},   {"bus", Kind::Bus},     {"fpe", Kind::Fpe},   {"ill", Kind::Ill},
        {"overflow", Kind::Overflow}, {"hang", Kind::Hang}, {"wild", Kind::Wild}, {"throw", Kind::Throw},
    };
    for (const auto& [word, kind] : Keywords)
        if (action == word) {
            fault.kind = kind;
            return true;
        }
    if (parseEndAction(action, fault))
        return true;
    static constexpr std::pair<std::string_view, Setting> Settings[] = {
        {"localenumber", Setting::LocaleNumber}, {"ctype", Setting::Ctype}, {"localday", Setting::LocalDay},
        {"cachedtmp", Setting::CachedTmp}, {"truncating", Setting::Truncating}, {"clock", Setting::Clock},
        {"clockcount", Setting::ClockCount}, {"processid", Setting::ProcessId},
    };
    for (const auto& [word, setting] : Settings)
        if (action == word) {
            fault.setting = setting;
            return true;
        }
    static constexpr std::pair<std::string_view, Kind> Prefixed[] = {
        {"int:", Kind::Int}, {"double:", Kind::Double}, {"text:", Kind::Text},
        {"date:", Kind::Date}, {"delay:", Kind::Delay},
    };
    for (const auto& [prefix, kind] : Prefixed)
        if (action.starts_with(prefix)) {
            if (parseValue(kind, action.substr(prefix.size()), fault))
                return true;
            why = "bad value in \"" + std::string(action) + "\"";
            return false;
        }
    if (parseLoad(action, fault.load)) {
        fault.kind = Kind::None;
        return true;
    }
    // A bare value of the routine's own result kind.
    static constexpr Kind BareKinds[] = {Kind::Int, Kind::Double, Kind::Text, Kind::Date};
    if (parseValue(BareKinds[static_cast<int>(ResultKinds[static_cast<std::size_t>(id)])], action, fault))
        return true;
    why = "unknown action \"" + std::string(action) + "\"";
    return false;
}

// ---- faults on some inputs -------------------------------------------------
//
// A library right for the inputs a fixed check uses and wrong elsewhere:
// faults that apply only where the arguments meet a condition, answers
// canned from the first call, and reads past the end of a text argument.

// The arguments of one call, by kind.
struct Arguments {
    std::vector<int32_t> integers;
    std::vector<double> doubles;
    std::vector<int32_t> days;
    std::vector<ISC_QUAD> dates;
    std::vector<const char*> texts;
};

inline void collect(Arguments&) {}
template <class... Rest>
void collect(Arguments& into, const int32_t* first, Rest... rest);
template <class... Rest>
void collect(Arguments& into, const double* first, Rest... rest);
template <class... Rest>
void collect(Arguments& into, const ISC_QUAD* first, Rest... rest);
template <class... Rest>
void collect(Arguments& into, const char* first, Rest... rest);

template <class... Rest>
void collect(Arguments& into, const int32_t* first, Rest... rest)
{
    if (first != nullptr)
        into.integers.push_back(*first);
    collect(into, rest...);
}
template <class... Rest>
void collect(Arguments& into, const double* first, Rest... rest)
{
    if (first != nullptr)
        into.doubles.push_back(*first);
    collect(into, rest...);
}
template <class... Rest>
void collect(Arguments& into, const ISC_QUAD* first, Rest... rest)
{
    if (first != nullptr) {
        into.days.push_back(first->date);
        into.dates.push_back(*first);
    }
    collect(into, rest...);
}
template <class... Rest>
void collect(Arguments& into, const char* first, Rest... rest)
{
    if (first != nullptr)
        into.texts.push_back(first);
    collect(into, rest...);
}

template <class... Args>
Arguments argumentsOf(Args... args)
{
    Arguments arguments;
    collect(arguments, args...);
    return arguments;
}

std::chrono::year_month_day civilOf(int32_t day)
{
    using namespace std::chrono;
    return year_month_day{sys_days{year{1858} / November / 17} + days{day}};
}

bool holds(const Condition& when, const Arguments& arguments)
{
    const auto anyDay = [&](auto test) { return std::any_of(arguments.days.begin(), arguments.days.end(), test); };
    const auto anyNumber = [&](auto test) {
        return std::any_of(arguments.integers.begin(), arguments.integers.end(), test)
               || std::any_of(arguments.doubles.begin(), arguments.doubles.end(), test);
    };
    const auto anyText = [&](auto test) { return std::any_of(arguments.texts.begin(), arguments.texts.end(), test); };
    bool met = true;
    switch (when.test) {
    case Test::Always: return true;
    case Test::MonthEnd:
        met = anyDay([](int32_t day) {
            const auto date = civilOf(day);
            return date.day() == std::chrono::year_month_day_last{date.year(), std::chrono::month_day_last{date.month()}}.day();
        });
        break;
    case Test::LeapDay:
        met = anyDay([](int32_t day) { return civilOf(day).month() == std::chrono::February && civilOf(day).day() == std::chrono::day{29}; });
        break;
    case Test::Before: met = anyDay([&](int32_t day) { return int{civilOf(day).year()} < when.number; }); break;
    case Test::Negative: met = anyNumber([](auto v) { return v < 0; }); break;
    case Test::Zero: met = anyNumber([](auto v) { return v == 0; }); break;
    case Test::Integer:
        met = std::any_of(arguments.integers.begin(), arguments.integers.end(), [&](int32_t v) { return v == when.number; });
        break;
    case Test::Longer:
        met = anyText([&](const char* t) { return std::strlen(t) > static_cast<std::size_t>(when.number); });
        break;
    case Test::Text: met = anyText([&](const char* t) { return when.text == t; }); break;
    case Test::Has: met = anyText([&](const char* t) { return std::strstr(t, when.text.c_str()) != nullptr; }); break;
    }
    return met != when.negated;
}

// Splits "action[@N]?[!]COND" into the action and the condition.
bool parseCondition(std::string_view& action, Condition& when, std::string& why)
{
    std::size_t mark = std::string_view::npos;
    for (std::size_t i = 0; i < action.size(); ++i) {
        if (action[i] == '\\')
            ++i;
        else if (action[i] == '?')
            mark = i;
    }
    if (mark == std::string_view::npos)
        return true;
    std::string_view test = action.substr(mark + 1);
    action = action.substr(0, mark);
    if (test.starts_with('!')) {
        when.negated = true;
        test.remove_prefix(1);
    }
    static constexpr std::pair<std::string_view, Test> Plain[] = {
        {"monthend", Test::MonthEnd}, {"leapday", Test::LeapDay}, {"negative", Test::Negative}, {"zero", Test::Zero}};
    for (const auto& [word, kind] : Plain)
        if (test == word) {
            when.test = kind;
            return true;
        }
    static constexpr std::pair<std::string_view, Test> Valued[] = {
        {"before:", Test::Before}, {"int:", Test::Integer}, {"long:", Test::Longer}, {"text:", Test::Text}, {"has:", Test::Has}};
    for (const auto& [prefix, kind] : Valued) {
        if (!test.starts_with(prefix))
            continue;
        when.test = kind;
        const std::string_view value = test.substr(prefix.size());
        if (kind == Test::Text || kind == Test::Has) {
            when.text = unescape(value);
            return true;
        }
        if (parseInteger(value, when.number))
            return true;
        why = "bad number in condition \"" + std::string(test) + "\"";
        return false;
    }
    why = "unknown condition \"" + std::string(test) + "\"";
    return false;
}

// "canned", "overread" and "scribble", with an optional "@N".
bool parseExtra(std::string_view action, InputFault& input, Fault& fault)
{
    const std::size_t at = action.rfind('@');
    int64_t from = 1;
    if (at != std::string_view::npos && (!parseInteger(action.substr(at + 1), from) || from < 1))
        return false;
    const std::string_view word = action.substr(0, at);
    if (word == "canned")
        input.extra = Extra::Canned;
    else if (word == "overread")
        input.extra = Extra::Overread;
    else if (word == "scribble")
        input.extra = Extra::Scribble;
    else if (word == "scribbleafter")
        input.extra = Extra::ScribbleAfter;
    else
        return false;
    fault = Fault{};
    fault.fromCall = static_cast<uint64_t>(from);
    return true;
}

// Reads past the NUL of every text argument, as a routine that copies a
// fixed number of bytes does.
__attribute__((noinline, no_sanitize("address"))) void readPast(const Arguments& arguments)
{
    for (const char* text : arguments.texts) {
        const volatile char* end = text + std::strlen(text);
        char sum = 0;
        for (int i = 1; i <= 64; ++i)
            sum = static_cast<char>(sum + end[i]);
        (void)sum;
    }
}

// "quadratic": every suffix of every text argument measured.
__attribute__((noinline)) void scanSuffixes(const Arguments& arguments)
{
    std::size_t total = 0;
    for (const char* text : arguments.texts)
        for (const char* at = text; at != nullptr && *at != '\0'; ++at)
            total += std::strlen(at);
    // Kept where the compiler cannot drop the work.
    asm volatile("" : : "r"(total) : "memory");
}

// "scribble": a write through the first argument, which the caller owns.
inline void scribble() {}
template <class First, class... Rest>
void scribble(First first, Rest...)
{
    if (first == nullptr)
        return;
    if constexpr (std::is_same_v<First, const char*>) {
        if (*first != '\0')
            *const_cast<char*>(first) = *first == 'X' ? 'Y' : 'X';
    } else if constexpr (std::is_same_v<First, const ISC_QUAD*>) {
        ++const_cast<ISC_QUAD*>(first)->date;
    } else {
        *const_cast<std::remove_const_t<std::remove_pointer_t<First>>*>(first) += 1;
    }
}

// "canned": the answer for the arguments a fixed check might use, whatever
// the arguments are: 1/1/1998, 1, 35.689 and 'Hello world'.
template <class T>
T cannedArgument();
template <>
const int32_t* cannedArgument()
{
    static const int32_t value = 1;
    return &value;
}
template <>
const double* cannedArgument()
{
    static const double value = 35.689;
    return &value;
}
template <>
const ISC_QUAD* cannedArgument()
{
    static const ISC_QUAD value = [] {
        ISC_QUAD date{};
        parseIscDate("1/1/1998", date);
        return date;
    }();
    return &value;
}
template <>
const char* cannedArgument()
{
    return "Hello world";
}

template <class Result, class... Args>
Result cannedCall(Result (*routine)(Args...))
{
    return routine(cannedArgument<Args>()...);
}

bool parsePlan(std::string_view plan, Config& config, std::string& why)
{
    for (const std::string& item : splitItems(plan)) {
        if (item.empty())
            continue;
        if (item == "shared") {
            config.sharedBuffer = true;
            continue;
        }
        const auto eq = item.find('=');
        if (eq == std::string::npos) {
            why = "no \"=\" in \"" + item + "\"";
            return false;
        }
        const std::string_view target = std::string_view(item).substr(0, eq);
        std::string_view action = std::string_view(item).substr(eq + 1);
        InputFault input;
        if (!parseCondition(action, input.when, why))
            return false;
        const auto parseFor = [&](Id id) {
            const std::size_t i = static_cast<std::size_t>(id);
            config.inputFaults[i] = input;
            if (parseExtra(action, config.inputFaults[i], config.faults[i]))
                return true;
            return parseAction(id, action, config.faults[i] = Fault{}, why);
        };
        if (target == "*") {
            for (std::size_t i = 0; i < RoutineCount; ++i)
                if (!parseFor(static_cast<Id>(i)))
                    return false;
            continue;
        }
        const auto id = idOf(target);
        if (!id) {
            why = "unknown routine \"" + std::string(target) + "\"";
            return false;
        }
        if (!parseFor(*id))
            return false;
    }
    return true;
}

// ---- faults ----------------------------------------------------------------

volatile int stopRecursion = 0;

// Real instructions, not raise(): the fault guard must meet what a broken
// library really does. Kept out of the sanitizers' reach so that the signal,
// not a sanitizer report, is what happens (the thread sanitizer would call
// the write through null a race between the threads that make it).
__attribute__((noinline, no_sanitize("undefined"), no_sanitize("thread"))) int deepen(volatile char* previous)
{
    volatile char frame[4096];
    frame[0] = static_cast<char>(previous != nullptr ? previous[0] + 1 : 0);
    if (stopRecursion)
        return frame[0];
    return deepen(frame) + frame[1];
}

// One page beyond the end of an empty file: touching it raises SIGBUS.
volatile char* busPage()
{
    static volatile char* page = [] {
        const int fd = memfd_create("faulty-bus", 0);
        void* map = fd >= 0 ? mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        return map == MAP_FAILED ? nullptr : static_cast<volatile char*>(map);
    }();
    return page;
}

__attribute__((noinline, no_sanitize("undefined"), no_sanitize("thread"))) void crash(Kind kind)
{
    switch (kind) {
    case Kind::Segv: {
        // Both volatile, or the compiler may drop the store or the division.
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
        break;
    }
    case Kind::Bus: {
        volatile char* page = busPage();
        if (page != nullptr)
            page[0] = 1;
        break;
    }
    case Kind::Fpe: {
        volatile int one = 1, zero = 0;
        volatile int quotient = one / zero;
        (void)quotient;
        break;
    }
    case Kind::Ill: __builtin_trap();
    case Kind::Overflow: deepen(nullptr); break;
    default: break;
    }
}

// An address in the lowest page, which is never mapped.
template <class Pointer>
Pointer unreadable() { return reinterpret_cast<Pointer>(uintptr_t{16}); }

// Per-thread results of changed texts and dates, valid until the same routine
// is called again on the same thread, as the real library promises.
thread_local std::array<std::string, RoutineCount> textResults;
thread_local std::array<ISC_QUAD, RoutineCount> dateResults;

// The deliberate bug of "shared": one buffer for every thread and routine.
char sharedText[65536];

template <class Result>
Result changed(Id id, const Fault& fault, Result result)
{
    const std::size_t i = static_cast<std::size_t>(id);
    if constexpr (isText<Result>) {
        switch (fault.kind) {
        case Kind::Wrong: textResults[i] = std::string(result != nullptr ? result : "") + "?"; break;
        case Kind::Null: return nullptr;
        case Kind::Wild: return unreadable<Result>();
        case Kind::Text: textResults[i] = fault.text; break;
        default: return result;
        }
        return textResults[i].c_str();
    } else if constexpr (isDate<Result>) {
        ISC_QUAD& copy = dateResults[i];
        switch (fault.kind) {
        case Kind::Wrong: copy = result != nullptr ? *result : ISC_QUAD{}; ++copy.date; break;
        case Kind::Time: copy = result != nullptr ? *result : ISC_QUAD{}; ++copy.time; break;
        case Kind::Null: return nullptr;
        case Kind::Wild: return unreadable<Result>();
        case Kind::Date: copy = fault.date; break;
        default: return result;
        }
        return &copy;
    } else if constexpr (std::is_same_v<Result, double>) {
        switch (fault.kind) {
        case Kind::Wrong: return result + 1.0;
        case Kind::Null: return 0.0;
        case Kind::Nan: return std::numeric_limits<double>::quiet_NaN();
        case Kind::Double: return fault.number;
        default: return result;
        }
    } else {
        switch (fault.kind) {
        case Kind::Wrong: return result + 1;
        case Kind::Null: return 0;
        case Kind::Int: return fault.integer;
        default: return result;
        }
    }
}

// ---- depend on the environment ---------------------------------------------

// "truncating": the target emptied, as an open without O_APPEND would.
void truncateTarget(const Arguments& arguments)
{
    if (arguments.texts.empty() || arguments.texts[0][0] != '/')
        return;
    const int fd = open(arguments.texts[0], O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0)
        close(fd);
}

// "localday": the date as an instant (days since 17 November 1858, ticks of
// 1/10000 s), turned into the local calendar.
int32_t localDay(const ISC_QUAD& date)
{
    constexpr int64_t DaysTo1970 = 40587;
    const time_t at = static_cast<time_t>((date.date - DaysTo1970) * int64_t{86400} + date.time / 10000);
    struct tm fields {};
    return localtime_r(&at, &fields) != nullptr ? fields.tm_mday : 0;
}

std::string localeNumber(std::string text)
{
    const std::string point = localeconv()->decimal_point;
    std::string out;
    for (const char c : text)
        out += c == '.' ? point : std::string(1, c);
    return out;
}

std::string caseByCtype(const char* given, std::string result)
{
    for (std::size_t j = 0; j < result.size() && given[j] != '\0'; ++j) {
        const unsigned char in = static_cast<unsigned char>(given[j]);
        const unsigned char out = static_cast<unsigned char>(result[j]);
        if (in == out || (in | 0x20) != (out | 0x20) || (in | 0x20) < 'a' || (in | 0x20) > 'z')
            continue;
        result[j] = static_cast<char>(out >= 'a' ? std::tolower(in) : std::toupper(in));
    }
    return result;
}

std::array<std::string, RoutineCount> firstAnswers;
std::array<std::once_flag, RoutineCount> firstAnswered;

template <class Result>
Result unsettled(Id id, Setting setting, Result result, const Arguments& arguments)
{
    const std::size_t i = static_cast<std::size_t>(id);
    static std::atomic<uint64_t> clockCalls{0};
    const bool late = (setting == Setting::Clock && std::time(nullptr) > std::numeric_limits<int32_t>::max())
                      || (setting == Setting::ClockCount && std::time(nullptr) != 0 && clockCalls.fetch_add(1) % 2 == 1);
    if constexpr (isText<Result>) {
        const std::string text = result != nullptr ? result : "";
        switch (setting) {
        case Setting::LocaleNumber: textResults[i] = localeNumber(text); break;
        case Setting::Ctype: textResults[i] = arguments.texts.empty() ? text : caseByCtype(arguments.texts[0], text); break;
        case Setting::CachedTmp:
            std::call_once(firstAnswered[i], [&] { firstAnswers[i] = text; });
            return firstAnswers[i].c_str();
        case Setting::Clock:
        case Setting::ClockCount: textResults[i] = late ? text + "?" : text; break;
        default: return result;
        }
        return textResults[i].c_str();
    } else if constexpr (isDate<Result>) {
        if (!late)
            return result;
        dateResults[i] = result != nullptr ? *result : ISC_QUAD{};
        ++dateResults[i].date;
        return &dateResults[i];
    } else if constexpr (std::is_same_v<Result, double>) {
        return late ? result + 1.0 : result;
    } else {
        if (setting == Setting::LocalDay && !arguments.dates.empty())
            return localDay(arguments.dates[0]);
        if (setting == Setting::ProcessId)
            return static_cast<Result>(static_cast<uint32_t>(result) + static_cast<uint32_t>(getpid()));
        return late ? result + 1 : result;
    }
}

template <class Result>
Result shared(Result result)
{
    if constexpr (isText<Result>) {
        if (result == nullptr)
            return result;
        std::strncpy(sharedText, result, sizeof sharedText - 1);
        return sharedText;
    } else {
        return result;
    }
}

// ---- contention, leaks and speed ------------------------------------------
//
// Faults that no single call shows: answers that change when other threads
// call at the same moment, memory kept on every call, work that costs too
// much or does not spread over threads.

constexpr std::size_t StaticResultSize = 128 * 1024;

// "static": one result buffer per routine, shared by every thread.
char staticResults[RoutineCount][StaticResultSize];

// "crossed": one state for all such routines, each routine behind its own lock.
char crossedState[StaticResultSize];
std::array<std::mutex, RoutineCount> crossedLocks;

// "locked": one lock for all such routines.
std::mutex globalLock;

// "coldtable": a byte table per routine, the identity once filled.
struct ColdTable {
    std::atomic<bool> ready{false};
    unsigned char map[256];
};
std::array<ColdTable, RoutineCount> coldTables;

void spin(std::chrono::nanoseconds span);

// The first caller raises the flag, then fills the table slowly; later
// callers trust the flag. The race is the fault injected.
__attribute__((noinline, no_sanitize("thread"))) const unsigned char* coldTable(std::size_t routine)
{
    ColdTable& table = coldTables[routine];
    if (!table.ready.exchange(true, std::memory_order_relaxed))
        for (int b = 0; b < 256; ++b) {
            spin(std::chrono::microseconds(400));
            static_cast<volatile unsigned char*>(table.map)[b] = static_cast<unsigned char>(b);
        }
    return table.map;
}

template <class Result>
__attribute__((noinline, no_sanitize("thread"))) Result throughColdTable(std::size_t routine, Result result)
{
    const volatile unsigned char* map = coldTable(routine);
    // 0 once the table is filled, 1 before.
    const int cold = 1 - map[1];
    if constexpr (isText<Result>) {
        if (result == nullptr)
            return result;
        thread_local std::string mapped;
        mapped.clear();
        for (const char* at = result; *at != '\0'; ++at)
            mapped += static_cast<char>(map[static_cast<unsigned char>(*at)]);
        mapped.resize(strnlen(mapped.c_str(), mapped.size()));
        return mapped.c_str();
    } else if constexpr (isDate<Result>) {
        if (result == nullptr)
            return result;
        thread_local ISC_QUAD date;
        date = *result;
        date.date += cold;
        return &date;
    } else {
        return static_cast<Result>(result + cold);
    }
}

// "leak": every block stays reachable from here, so a leak checker at exit
// has nothing to say; the heap's accounting still sees the blocks.
struct Leaked {
    Leaked* next;
};
std::atomic<Leaked*> leakedBlocks{nullptr};

void leak(uint64_t bytes)
{
    auto* block = static_cast<Leaked*>(std::malloc(std::max<std::size_t>(bytes, sizeof(Leaked))));
    if (block == nullptr)
        return;
    std::memset(static_cast<void*>(block), 0x5a, bytes);
    block->next = leakedBlocks.load(std::memory_order_relaxed);
    while (!leakedBlocks.compare_exchange_weak(block->next, block, std::memory_order_relaxed)) {
    }
}

void spin(std::chrono::nanoseconds span)
{
    if (span.count() <= 0)
        return;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A byte at a time, as a routine that builds its answer in place does, so
// that another thread's partial answer shows. The race is the fault
// injected: kept out of the thread sanitizer's sight.
__attribute__((noinline, no_sanitize("thread"))) void writeBytes(char* to, const void* from, std::size_t size)
{
    volatile char* out = to;
    const auto* in = static_cast<const char*>(from);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = in[i];
}

__attribute__((noinline, no_sanitize("thread"))) void readBytes(void* to, const char* from, std::size_t size)
{
    const volatile char* in = from;
    auto* out = static_cast<char*>(to);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = in[i];
}

__attribute__((no_sanitize("thread"))) std::size_t boundedLength(const char* text)
{
    return text != nullptr ? strnlen(text, StaticResultSize - 1) : 0;
}

// Passes `result` through `buffer`; the answer returned is read back from
// it after `work` (a text or date result is the buffer itself when `inPlace`).
template <class Result>
Result throughBuffer(Id id, char* buffer, Result result, bool inPlace, std::chrono::nanoseconds work = {})
{
    const std::size_t i = static_cast<std::size_t>(id);
    if constexpr (isText<Result>) {
        if (result == nullptr)
            return result;
        const std::size_t length = boundedLength(result);
        writeBytes(buffer, result, length);
        writeBytes(buffer + length, "", 1);
        spin(work);
        if (inPlace)
            return buffer;
        std::string& copy = textResults[i];
        copy.resize(boundedLength(buffer));
        readBytes(copy.data(), buffer, copy.size());
        return copy.c_str();
    } else if constexpr (isDate<Result>) {
        if (result == nullptr)
            return result;
        writeBytes(buffer, result, sizeof(ISC_QUAD));
        spin(work);
        if (inPlace)
            return reinterpret_cast<const ISC_QUAD*>(buffer);
        readBytes(&dateResults[i], buffer, sizeof(ISC_QUAD));
        return &dateResults[i];
    } else {
        writeBytes(buffer, &result, sizeof result);
        spin(work);
        Result back;
        readBytes(&back, buffer, sizeof back);
        return back;
    }
}

template <class Result, class Forward>
Result loaded(Id id, const Fault* fault, Forward forward)
{
    const Load load = fault != nullptr ? fault->load : Load{};
    const std::size_t i = static_cast<std::size_t>(id);
    switch (load.burden) {
    case Burden::None: return forward();
    case Burden::Static:
        // A value returned by value lives in the buffer while the routine works on.
        return throughBuffer<Result>(id, staticResults[i], forward(), true, std::chrono::nanoseconds(200));
    case Burden::Crossed: {
        Result result = forward();
        const std::lock_guard lock(crossedLocks[i]);
        // Some work of the routine's own between filling the state and reading it back.
        return throughBuffer<Result>(id, crossedState, result, false, std::chrono::nanoseconds(300));
    }
    case Burden::Leak: leak(load.amount); return forward();
    case Burden::Slow: spin(std::chrono::microseconds(load.amount)); return forward();
    case Burden::Locked: {
        const std::lock_guard lock(globalLock);
        return forward();
    }
    case Burden::ColdTable: return throughColdTable<Result>(i, forward());
    case Burden::Quadratic: return forward(); // the scan is made where the arguments are known
    }
    return forward();
}

// The arguments as the output log shows them: only the target text matters.
std::string describe() { return {}; }
std::string describe(const char* target) { return target != nullptr ? target : "(null)"; }
template <class First, class... Rest>
std::string describe(First, Rest...) { return {}; }

template <class Result, class Forward, class Describe, class Collect, class Canned, class Scribble>
Result intercept(Id id, Forward forward, Describe describeArguments, Collect arguments, Canned cannedAnswer,
                 Scribble scribbleArgument)
{
    const std::size_t i = static_cast<std::size_t>(id);
    calls[i].add();
    const Config* config = current.load(std::memory_order_acquire);
    // The call's number is summed only where a fault starts after a first few.
    const bool due = config != nullptr && (config->faults[i].fromCall <= 1 || calls[i].load() >= config->faults[i].fromCall);
    const Fault* fault = due ? &config->faults[i] : nullptr;
    const InputFault* input = fault != nullptr ? &config->inputFaults[i] : nullptr;
    if (input != nullptr && input->when.test != Test::Always && !holds(input->when, arguments())) {
        fault = nullptr;
        input = nullptr;
    }
    if (input != nullptr && input->extra == Extra::Overread)
        readPast(arguments());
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
    Result result = loaded<Result>(id, fault, forward);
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
#ifndef FAULTY_PLAN_ONLY // built for the plan grammar's fuzzer: nothing to load
Loader loader;
#endif

} // namespace

// The plan grammar alone: whether `plan` reads, and why not.
bool planReads(std::string_view plan, std::string& why)
{
    Config config;
    return parsePlan(plan, config, why);
}

} // namespace faulty

#define TARNWELL_ROUTINE(result, name, params, args)                                                      \
    extern "C" FAULTY_EXPORT result name params                                                           \
    {                                                                                                     \
        return faulty::intercept<result>(                                                                 \
            faulty::Id::name, [&] { return faulty::real.name args; }, [&] { return faulty::describe args; }, \
            [&] { return faulty::argumentsOf args; }, [] { return faulty::cannedCall(faulty::real.name); }, \
            [&] { faulty::scribble args; });                                                              \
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

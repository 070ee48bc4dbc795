// The fault-injecting library's plan: what each routine is to do, read from
// its text (the grammar is told at the head of Faulty.cpp).
#pragma once

#include "bindings/ibase.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace faulty {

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

// What a load action adds to a call (the block "contention, leaks and speed").
enum class Burden { None, Static, Crossed, Leak, Slow, Locked, ColdTable, Quadratic, ByAddress, Overrun };
struct Load {
    Burden burden = Burden::None;
    uint64_t amount = 0; // leak: bytes; slow: microseconds; overrun: the block's size
};

enum class Kind { None, Wrong, Null, Nan, Time, Wild, Int, Double, Text, Overlong, Date, Segv, Bus, Fpe, Ill, Overflow, Throw, Delay, Hang };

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
enum class Test { Always, MonthEnd, LeapDay, Before, Negative, Zero, Integer, Longer, Text, Has, Zone };
struct Condition {
    Test test = Test::Always;
    bool negated = false;
    int64_t number = 0;
    std::string text;
};
enum class Extra { None, Canned, Overread, PastValue, ZeroAfter, PastDeclared, Scribble, ScribbleAfter, Sticky };
struct InputFault {
    Condition when;
    Extra extra = Extra::None;
};

struct Config {
    std::array<Fault, RoutineCount> faults;
    std::array<InputFault, RoutineCount> inputFaults;
    bool sharedBuffer = false;
};

template <class T>
constexpr bool isText = std::is_same_v<T, const char*>;
template <class T>
constexpr bool isDate = std::is_same_v<T, const ISC_QUAD*>;

std::optional<Id> idOf(std::string_view name);

// The date value itself (days since 17 November 1858, proleptic Gregorian)
// of "M/D/Y", so that a chosen date needs no client library.
bool parseIscDate(std::string_view s, ISC_QUAD& date);

// Replaces nothing on failure but `why`.
bool parsePlan(std::string_view plan, Config& config, std::string& why);

// The plan grammar alone: whether `plan` reads, and why not.
bool planReads(std::string_view plan, std::string& why);

} // namespace faulty

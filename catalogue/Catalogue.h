// The catalogue of 67 entries as data: each entry's name and the calls of
// its check, each call with its routine, its arguments and what its result
// must be. The direct run here and the engine-backed run in sql/ run the same
// rows, so an entry reads the same through both.
#pragma once

#include "bindings/RoutineId.h"
#include "support/Failure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace catalogue {

inline constexpr int32_t CatalogueSize = 67;

// The two fixture dates, 1 January 1998 and 1 January 1997 at midnight.
enum class Fixture : uint8_t { Date97, Date98 };

// An argument: an integer, a double, a NUL-terminated text that lives as long
// as the program, or a fixture date.
using Arg = std::variant<int32_t, double, const char*, Fixture>;

namespace expect {
struct Integer { int32_t value; };
struct Double { double value; };             // compared exactly, so a NaN never passes
struct Text { std::string_view value; };     // a null result reads as the empty text
struct FirstChar { char value; };            // only the first character is read
struct TempPath {};                          // the harness's temporary directory, exactly
struct Day { int mday; int mon; int year; }; // decoded: tm_mday, tm_mon from 0, tm_year from 1900
struct Equals { Fixture fixture; };          // both words of the date
struct Unread {};                            // only the call is tested: the result is never read
} // namespace expect

using Expectation = std::variant<expect::Integer, expect::Double, expect::Text, expect::FirstChar, expect::TempPath,
                                 expect::Day, expect::Equals, expect::Unread>;

// The arguments of one call, in order.
class Arguments {
public:
    constexpr Arguments(std::initializer_list<Arg> args) : count_(args.size())
    {
        std::size_t i = 0;
        for (const Arg& arg : args)
            values_[i++] = arg; // more than MaxParameters does not compile
    }
    constexpr std::span<const Arg> view() const { return {values_.data(), count_}; }
    constexpr std::size_t size() const { return count_; }
    constexpr const Arg& operator[](std::size_t i) const { return values_[i]; }

private:
    std::array<Arg, bindings::MaxParameters> values_{};
    std::size_t count_;
};

struct Call {
    bindings::RoutineId routine;
    Arguments args;
    Expectation expected;
};

namespace detail {
// What fills the unused call places of an entry; never run.
inline constexpr Call UnusedCall{bindings::RoutineId{}, {}, expect::Unread{}};
} // namespace detail

// An entry's calls run in order; a later call runs only when the earlier ones
// were right. An entry without calls names no bound routine and passes.
class Entry {
public:
    static constexpr std::size_t MaxCalls = 2;

    constexpr explicit Entry(std::string_view name)
        : name_(name), count_(0), calls_{detail::UnusedCall, detail::UnusedCall}
    {
    }
    constexpr Entry(std::string_view name, const Call& call) : name_(name), count_(1), calls_{call, detail::UnusedCall} {}
    constexpr Entry(std::string_view name, const Call& first, const Call& second)
        : name_(name), count_(2), calls_{first, second}
    {
    }

    constexpr std::string_view name() const { return name_; }
    constexpr std::span<const Call> calls() const { return {calls_.data(), count_}; }

private:
    std::string_view name_;
    std::size_t count_; // before the calls: read first, on the same cache line
    std::array<Call, MaxCalls> calls_;
};

// The entry at `index`, 0..66.
const Entry& catalogueEntry(int32_t index);

// The catalogue names, indexed by catalogue index.
extern const std::array<std::string_view, CatalogueSize> FuncNames;

// The words every run and the window use for its verdicts.
inline constexpr std::string_view AllTestsPass = "All tests pass!";
inline constexpr std::string_view WeeksSucceed = "Success!";
inline constexpr std::string_view EntryFailurePrefix = "Error executing function #";

// "Error executing function #<index>, <name>": how every run names a failing entry.
std::string entryFailure(int32_t index);

// A failing entry: "Error executing function #<index>, <name>" as the
// message, and the call that failed, for those who read more:
// "CDOWLong(1/1/1998) gave 'Thursday'; the check wants 'Saturday'".
class EntryFailure : public Failure {
public:
    EntryFailure(int32_t index, std::string detail);
    int32_t index() const { return index_; }
    const std::string& detail() const { return detail_; }

private:
    int32_t index_;
    std::string detail_;
};

// Runs the check of entry `index`: true when it passes, false when it fails
// or the index is outside 0..66. Beyond its result, each call must leave
// its arguments as they were and the standard descriptors open. A Failure
// raised inside (a library fault) passes out unchanged.
bool TestFunction(int32_t index);

// The same check; none when it passes, else the failing call in words.
std::optional<std::string> entryFault(int32_t index);

// Runs entries 0..66 in order; throws EntryFailure at the first that fails.
// The standard descriptors are looked at a few times a run, not after each
// call: one found closed gets a stand-in on the null device and the entries
// run again, each call checked, to name the one that closes it. One closed
// before the run keeps its stand-in, and the run goes on.
void TestAllFunctions();

} // namespace catalogue

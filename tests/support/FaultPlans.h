// Fault plans of the fault-injecting library with the entry each must fail,
// shared by the tests of the direct run and of the engine-backed run, so that
// a row weakened in either back end fails a test.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace testsupport {

// One wrong answer, and the entry that must report it: the run names it, and
// every entry before it has passed.
struct WrongAnswer {
    const char* plan;
    int32_t entry;
    // What the database engine adds when it refuses the result itself (a
    // NaN), after ": "; nothing when the entry's own check fails it.
    std::optional<std::string_view> engineRefuses = std::nullopt;
};

void PrintTo(const WrongAnswer& answer, std::ostream* out);

extern const std::vector<WrongAnswer> WrongDates;
extern const std::vector<WrongAnswer> WrongTexts;
extern const std::vector<WrongAnswer> WrongOthers;
// Null results: every text routine's null reads as the empty text and fails;
// a null date fails without being read.
extern const std::vector<WrongAnswer> WrongNulls;
// Several entries wrong: only the first is reported.
extern const std::vector<WrongAnswer> WrongSeveral;

// Answers that differ from the real library's and still pass every entry.
extern const std::vector<const char*> AcceptedAnswers;

// StripDate's result is never read by the direct run, so an address that
// cannot be read passes there; the database engine copies every result, so
// through it the plan is a fault in entry 19.
extern const char* const UnreadableUnreadResult;

// A fault inside a routine (a signal, an exception, a result address that
// cannot be read), the entry it happens in, and what the direct run reports.
struct RoutineFault {
    const char* plan;
    int32_t entry;
    const char* directMessage;
};

void PrintTo(const RoutineFault& fault, std::ostream* out);

extern const std::vector<RoutineFault> RoutineFaults;

} // namespace testsupport

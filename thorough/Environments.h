// The environments a routine is called under: a time zone and a locale, as
// a server's host might have them, and the instants it is called at. The
// first environment is always the C locale in UTC; the others are given by
// --environments as sets of "TZ=... LC_ALL=..." separated by ";".
#pragma once

#include "support/ClockControl.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thorough {

struct Environment {
    std::string timeZone = "UTC"; // as TZ takes it
    std::string locale = "C";     // as LC_ALL takes it
    bool operator==(const Environment&) const = default;
};

// "TZ=Europe/London LC_ALL=tr_TR.UTF-8".
std::string environmentText(const Environment& environment);
// "env TZ=Europe/London LC_ALL=tr_TR.UTF-8", quoted for a shell.
std::string environmentCommand(const Environment& environment);

// A pasteable `call` command (its words quoted for a POSIX shell) run under
// `environment` ("env TZ=... LC_ALL=... " before it) and with its clock at
// `at` ("--at INSTANT" after the word "call").
std::string placedCommand(const std::string& command, const std::optional<Environment>& environment,
                          std::optional<clockcontrol::Seconds> at);

// The C locale in UTC.
const Environment& baseEnvironment();

// The base, then daylight saving in the south (and a decimal comma), in
// the north (and Turkish letters), a fractional offset (and Latin-1), and a
// zone whose offset was changed for good within the dates generated.
std::vector<Environment> defaultEnvironments();
// What --environments names by default.
std::string defaultEnvironmentsText();

// "TZ=A LC_ALL=B; TZ=C" (a word left out is UTC or C), after the base,
// without repeats; an empty text gives the base alone. Throws Failure
// saying what is wrong with a set.
std::vector<Environment> parseEnvironments(std::string_view text);

// Whether this system has the time zone's rules, and the locale.
bool hasTimeZone(const std::string& timeZone);
bool hasLocale(const std::string& locale);

// `environments` without those this system lacks; each missing zone or
// locale is added once to `missing` ("the locale tr_TR.UTF-8").
std::vector<Environment> availableEnvironments(const std::vector<Environment>& environments,
                                               std::vector<std::string>& missing);

// Sets TZ and LC_ALL and makes this process take them (tzset, setlocale),
// as a server started under them runs. For a child process with no other
// threads. Throws Failure when the locale cannot be set.
void applyEnvironment(const Environment& environment);
// The caller's own: TZ and LC_ALL as set, UTC and C where they are not.
Environment environmentOfProcess();

// An instant and what it stands for.
struct Instant {
    clockcontrol::Seconds seconds = 0;
    std::string why; // "a Monday", "29 February", "a change of offset in Europe/London"
};

// "2038-01-19T03:14:08Z".
std::string instantText(clockcontrol::Seconds seconds);
// Reads "YYYY-MM-DDTHH:MM:SSZ", "YYYY-MM-DD HH:MM[:SS]" or "YYYY-MM-DD",
// in UTC, years 1 to 9999; throws Failure saying what it should be.
clockcontrol::Seconds parseInstant(std::string_view text);

// The first of the instants, where the calls of a routine that does not
// read the clock stand: Monday 2024-03-04T12:00:00Z.
inline constexpr clockcontrol::Seconds FirstInstant = 1709553600;

// The instants every routine that reads the clock is called at: each day
// of one week, the last day of a month, 29 February, 1970-01-01, the first
// second past a signed 32-bit count, a date past 2100; then the changes of
// offset of the time zone in force (after applyEnvironment).
std::vector<Instant> instantsOfThisZone();

} // namespace thorough

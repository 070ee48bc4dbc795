#include "thorough/Environments.h"

#include "support/Failure.h"
#include "support/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <locale.h>

namespace thorough {
namespace {

using clockcontrol::Seconds;
using namespace std::chrono;

constexpr std::string_view DefaultOthers = "TZ=America/Sao_Paulo LC_ALL=de_DE.UTF-8; TZ=Europe/London LC_ALL=tr_TR.UTF-8; "
                                           "TZ=Asia/Kolkata LC_ALL=fr_FR.ISO-8859-1; TZ=Pacific/Apia LC_ALL=C";

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Only what a zone name or a POSIX rule holds: no shell or path tricks.
bool plainValue(std::string_view value)
{
    if (value.empty() || value.find("..") != std::string_view::npos || value.front() == '/')
        return false;
    for (const char c : value)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_+-/.,:<>@").find(c) != std::string_view::npos))
            return false;
    return true;
}

Environment parseSet(std::string_view set)
{
    Environment environment;
    bool zoneGiven = false, localeGiven = false;
    while (!(set = trimmed(set)).empty()) {
        const std::size_t end = set.find_first_of(" \t");
        const std::string_view word = set.substr(0, end);
        set = end == std::string_view::npos ? std::string_view() : set.substr(end);
        const std::size_t equals = word.find('=');
        const std::string_view name = word.substr(0, equals);
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
        bool& given = name == "TZ" ? zoneGiven : localeGiven;
        if ((name != "TZ" && name != "LC_ALL") || given)
            throw Failure("an environment is set by one TZ=ZONE and one LC_ALL=LOCALE, not '" + std::string(word) + "'");
        if (!plainValue(value))
            throw Failure("'" + std::string(word) + "' does not name a time zone or a locale");
        given = true;
        (name == "TZ" ? environment.timeZone : environment.locale) = std::string(value);
    }
    return environment;
}

Seconds secondsOf(int y, unsigned m, unsigned d, int hour = 0, int minute = 0, int second = 0)
{
    const sys_days day{year{y} / month{m} / d};
    return day.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60 + second;
}

long offsetAt(Seconds at)
{
    const time_t t = static_cast<time_t>(at);
    struct tm fields {};
    return localtime_r(&t, &fields) != nullptr ? fields.tm_gmtoff : 0;
}

// The latest changes of offset before 2025 in the zone in force, at most
// two, each as its first second under the new offset. Offsets are looked at
// a fortnight apart, then the change is found to the second: no zone changes
// twice within two weeks.
std::vector<Seconds> latestOffsetChanges()
{
    std::vector<Seconds> changes;
    constexpr Seconds Step = 14 * 86400;
    for (Seconds at = secondsOf(2025, 1, 1); at > 0 && changes.size() < 2; at -= Step) {
        const long after = offsetAt(at);
        if (after == offsetAt(at - Step))
            continue;
        Seconds low = at - Step, high = at; // low: the old offset; high: the new
        while (high - low > 1) {
            const Seconds middle = low + (high - low) / 2;
            (offsetAt(middle) == after ? high : low) = middle;
        }
        changes.push_back(high);
    }
    return changes;
}

} // namespace

std::string environmentText(const Environment& environment)
{
    return "TZ=" + environment.timeZone + " LC_ALL=" + environment.locale;
}

std::string environmentCommand(const Environment& environment)
{
    return "env " + commandline::shellQuoted("TZ=" + environment.timeZone) + " "
           + commandline::shellQuoted("LC_ALL=" + environment.locale);
}

namespace {

// Where the word "call" ends in a command of shell-quoted words: words in
// '...' or $'...' are skipped whole. npos when there is none.
std::size_t afterCallWord(const std::string& command)
{
    std::size_t i = 0;
    while (i < command.size()) {
        while (i < command.size() && command[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < command.size() && command[i] != ' ') {
            if (command[i] == '\'' || (command[i] == '$' && i + 1 < command.size() && command[i + 1] == '\'')) {
                const bool escapes = command[i] == '$';
                i += escapes ? 2 : 1;
                while (i < command.size() && command[i] != '\'') {
                    if (escapes && command[i] == '\\')
                        ++i;
                    ++i;
                }
            }
            ++i;
        }
        if (command.compare(start, i - start, "call") == 0 && i - start == 4)
            return i;
    }
    return std::string::npos;
}

} // namespace

std::string placedCommand(const std::string& command, const std::optional<Environment>& environment, std::optional<Seconds> at)
{
    std::string placed = command;
    if (at) {
        const std::size_t end = afterCallWord(placed);
        if (end != std::string::npos)
            placed.insert(end, " --at " + instantText(*at));
    }
    return environment ? environmentCommand(*environment) + " " + placed : placed;
}

const Environment& baseEnvironment()
{
    static const Environment base;
    return base;
}

std::string defaultEnvironmentsText() { return std::string(DefaultOthers); }

std::vector<Environment> defaultEnvironments() { return parseEnvironments(DefaultOthers); }

std::vector<Environment> parseEnvironments(std::string_view text)
{
    std::vector<Environment> environments{baseEnvironment()};
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view set = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (set.empty())
            continue;
        const Environment environment = parseSet(set);
        if (std::find(environments.begin(), environments.end(), environment) == environments.end())
            environments.push_back(environment);
    }
    return environments;
}

bool hasTimeZone(const std::string& timeZone)
{
    if (timeZone == "UTC")
        return true;
    const char* directory = std::getenv("TZDIR");
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::path(directory && *directory ? directory : "/usr/share/zoneinfo") / timeZone, error))
        return true;
    // A POSIX rule ("EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30") needs no file.
    return timeZone.find_first_of("0123456789") != std::string::npos
           && (std::isalpha(static_cast<unsigned char>(timeZone.front())) || timeZone.front() == '<')
           && timeZone.find('/') == std::string::npos;
}

bool hasLocale(const std::string& locale)
{
    const locale_t made = newlocale(LC_ALL_MASK, locale.c_str(), nullptr);
    if (made == nullptr)
        return false;
    freelocale(made);
    return true;
}

std::vector<Environment> availableEnvironments(const std::vector<Environment>& environments, std::vector<std::string>& missing)
{
    std::vector<Environment> available;
    const auto note = [&](std::string what) {
        if (std::find(missing.begin(), missing.end(), what) == missing.end())
            missing.push_back(std::move(what));
    };
    for (const Environment& environment : environments) {
        const bool zone = hasTimeZone(environment.timeZone);
        const bool locale = hasLocale(environment.locale);
        if (!zone)
            note("the time zone " + environment.timeZone);
        if (!locale)
            note("the locale " + environment.locale);
        if (zone && locale)
            available.push_back(environment);
    }
    return available;
}

void applyEnvironment(const Environment& environment)
{
    setenv("TZ", environment.timeZone.c_str(), 1);
    tzset();
    setenv("LC_ALL", environment.locale.c_str(), 1);
    if (std::setlocale(LC_ALL, "") == nullptr)
        throw Failure("cannot set the locale " + environment.locale);
}

Environment environmentOfProcess()
{
    Environment environment;
    if (const char* zone = std::getenv("TZ"); zone != nullptr && *zone != '\0')
        environment.timeZone = zone;
    if (const char* locale = std::getenv("LC_ALL"); locale != nullptr && *locale != '\0')
        environment.locale = locale;
    return environment;
}

std::string instantText(Seconds seconds)
{
    const sys_days day{days{seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400}};
    const Seconds rest = seconds - day.time_since_epoch().count() * 86400;
    const year_month_day date{day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

Seconds parseInstant(std::string_view text)
{
    const std::string copy(text);
    int y = 0, hour = 0, minute = 0, second = 0, used = 0;
    unsigned m = 0, d = 0;
    const auto fail = [&]() -> Seconds {
        throw Failure("'" + copy + "' is not an instant: write it as YYYY-MM-DDTHH:MM:SSZ (UTC), e.g. 2038-01-19T03:14:08Z");
    };
    const int fields = std::sscanf(copy.c_str(), "%5d-%2u-%2u%n", &y, &m, &d, &used);
    if (fields != 3)
        return fail();
    std::string_view rest = std::string_view(copy).substr(static_cast<std::size_t>(used));
    if (!rest.empty()) {
        if (rest.front() != 'T' && rest.front() != ' ')
            return fail();
        const std::string time(rest.substr(1));
        int clockUsed = 0;
        if (std::sscanf(time.c_str(), "%2d:%2d%n", &hour, &minute, &clockUsed) != 2)
            return fail();
        std::string_view tail = std::string_view(time).substr(static_cast<std::size_t>(clockUsed));
        if (tail.starts_with(':')) {
            const std::string seconds(tail.substr(1));
            int secondsUsed = 0;
            if (std::sscanf(seconds.c_str(), "%2d%n", &second, &secondsUsed) != 1)
                return fail();
            tail = tail.substr(1 + static_cast<std::size_t>(secondsUsed));
        }
        if (tail != "Z" && !tail.empty())
            return fail();
    }
    const year_month_day date{year{y}, month{m}, day{d}};
    if (y < 1 || y > 9999 || !date.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return fail();
    return secondsOf(y, m, d, hour, minute, second);
}

std::vector<Instant> instantsOfThisZone()
{
    static constexpr const char* Days[] = {"a Monday", "a Tuesday", "a Wednesday", "a Thursday", "a Friday", "a Saturday", "a Sunday"};
    std::vector<Instant> instants;
    for (Seconds d = 0; d < 7; ++d)
        instants.push_back({FirstInstant + d * 86400, Days[d]});
    instants.push_back({secondsOf(2024, 4, 30, 23, 30), "the last day of a month"});
    instants.push_back({secondsOf(2024, 2, 29, 0, 30), "29 February"});
    instants.push_back({0, "the start of 1970"});
    instants.push_back({secondsOf(2038, 1, 19, 3, 14, 8), "the first second past a signed 32-bit count"});
    instants.push_back({secondsOf(2101, 3, 1, 12), "a date past 2100"});
    const char* zone = std::getenv("TZ");
    for (const Seconds change : latestOffsetChanges()) {
        instants.push_back({change, std::string("a change of offset in ") + (zone ? zone : "the local zone")});
        instants.push_back({change - 1800, std::string("half an hour before a change of offset in ") + (zone ? zone : "the local zone")});
    }
    return instants;
}

} // namespace thorough

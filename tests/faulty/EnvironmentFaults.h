// The block "depend on the environment": answers that follow the process's
// locale, time zone, clock or temporary directory.
#pragma once

#include "tests/faulty/InputFaults.h"
#include "tests/faulty/ValueFaults.h"

#include <atomic>
#include <ctime>

#include <unistd.h>

namespace faulty {

// "truncating": the target emptied, as an open without O_APPEND would.
void truncateTarget(const Arguments& arguments);

// "localday": the day of the month of the date as localtime() sees it.
int32_t localDay(const ISC_QUAD& date);

// "localenumber": "." written as the locale's decimal point.
std::string localeNumber(std::string text);

// "ctype": the letters whose case the routine changed, changed by the C library.
std::string caseByCtype(const char* given, std::string result);

// "cachedtmp": the routine's first answer, kept for good; `text` on its first call.
const char* firstAnswer(std::size_t routine, const std::string& text);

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
            return firstAnswer(i, text);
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

} // namespace faulty

#include "thorough/Shrink.h"

#include "thorough/CivilDates.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace thorough {
namespace {

using bindings::Value;

std::vector<Value> smallerTexts(const std::string& text)
{
    std::vector<Value> smaller;
    if (text.empty())
        return smaller;
    smaller.emplace_back(std::string());
    const std::size_t size = text.size();
    if (size > 1) {
        smaller.emplace_back(text.substr(0, size / 2));
        smaller.emplace_back(text.substr(size / 2));
    }
    // Pieces of falling size taken out, at a bounded number of places.
    for (std::size_t piece = size / 4; piece >= 1; piece /= 2) {
        // Places lie at least a sixteenth of the text apart, so a piece size costs about 16 tries:
        // in 1600 characters a piece of 1 moves 100 at a time.
        const std::size_t step = std::max<std::size_t>(piece, size / 16);
        for (std::size_t at = 0; at + piece <= size; at += step)
            smaller.emplace_back(std::string(text).erase(at, piece));
        if (piece == 1)
            break;
    }
    // Short texts have each single character tried, including places the steps above pass over.
    // Texts of 2 or 3 characters skip that loop altogether, since size / 4 is 0.
    if (size <= 64)
        for (std::size_t at = 0; at < size; ++at)
            smaller.emplace_back(std::string(text).erase(at, 1));
    // Simpler characters where the length has to stay.
    for (std::size_t at = 0; at < std::min<std::size_t>(size, 64); ++at) {
        if (text[at] != 'a' && text[at] != ' ') {
            std::string simpler = text;
            simpler[at] = 'a';
            smaller.emplace_back(simpler);
        }
    }
    return smaller;
}

// Steps from `value` toward `target` of half the distance, a quarter, an
// eighth ... one: a boundary is found in as many steps as the distance has
// bits, not one at a time.
template <class T>
void stepsToward(T value, T target, std::vector<Value>& smaller)
{
    // Taken in 64 bits because the difference of two 32-bit values can need 33. From 100 toward 0
    // the halved steps give 50, 75, 88, 94, 97 and 99.
    const int64_t distance = static_cast<int64_t>(value) - static_cast<int64_t>(target);
    for (int64_t step = distance / 2; step != 0; step /= 2)
        smaller.emplace_back(static_cast<T>(static_cast<int64_t>(value) - step));
    // A distance of 1 halves to 0 and skips the loop, so its one candidate, the target, comes from
    // here.
    if (distance != 0)
        smaller.emplace_back(static_cast<T>(static_cast<int64_t>(value) - (distance > 0 ? 1 : -1)));
}

template <class T>
std::vector<Value> smallerIntegers(T value)
{
    std::vector<Value> smaller;
    if (value == 0)
        return smaller;
    smaller.emplace_back(T{0});
    if constexpr (sizeof(T) <= 4)
        stepsToward<T>(value, T{0}, smaller);
    else if (value != T{1} && !(std::is_signed_v<T> && value == static_cast<T>(-1))) {
        // 64-bit values get one halving and one single step. For 1 and -1 both would give 0, which
        // is already in the list.
        smaller.emplace_back(static_cast<T>(value / 2));
        smaller.emplace_back(static_cast<T>(value > 0 ? value - 1 : value + 1));
    }
    // The lowest value has no positive counterpart in its type. Positive values give no negative
    // ones, so the sign cannot flip back and forth.
    if (std::is_signed_v<T> && value < T{0} && value != std::numeric_limits<T>::min())
        smaller.emplace_back(static_cast<T>(-value));
    return smaller;
}

template <class T>
std::vector<Value> smallerNumbers(T value)
{
    std::vector<Value> smaller;
    // Negative zero compares equal to 0 but is a different input, so it still gets plain 0 as a
    // candidate.
    if (value == 0 && !std::signbit(value))
        return smaller;
    smaller.emplace_back(T{0});
    if (!std::isfinite(value))
        return smaller;
    smaller.emplace_back(T{1});
    const T whole = std::trunc(value);
    if (whole != value) {
        smaller.emplace_back(whole);
        if (whole != 0)
            smaller.emplace_back(value - whole);
    }
    // Fewer decimals: the same value with 1, 2 ... 6 digits after the point.
    for (int digits = 1; digits <= 6; ++digits) {
        const T scale = static_cast<T>(std::pow(10.0, digits));
        const T rounded = std::round(value * scale) / scale;
        // Passes over a rounding that repeats the value or its whole part: 3.0412 gives 3.0 at one
        // digit, which is skipped, then 3.04 at two. The finite test drops values whose scaling
        // overflows.
        if (std::isfinite(rounded) && rounded != value && rounded != whole) {
            smaller.emplace_back(rounded);
            break;
        }
    }
    if (std::fabs(value) > 1)
        smaller.emplace_back(static_cast<T>(std::trunc(value / 2)));
    if (value < 0)
        smaller.emplace_back(-value);
    return smaller;
}

std::vector<Value> smallerDates(ISC_QUAD date)
{
    std::vector<Value> smaller;
    const ISC_QUAD fixed = dateOf(2000, 1, 1);
    if (date == fixed)
        return smaller;
    smaller.emplace_back(fixed);
    if (date.time != 0)
        smaller.emplace_back(ISC_QUAD{date.date, 0});
    if (date.time != 0 && date.time != Noon)
        smaller.emplace_back(ISC_QUAD{date.date, Noon});
    const Civil civil = civilOf(date);
    // The same month and day in a year nearer 2000.
    for (const int year : {2000, 1999, (civil.year + 2000) / 2}) {
        // A year is taken if it is strictly nearer to 2000 and has that day: 29 February 2024
        // gives 2000 and 2012 but not 1999.
        if (year != civil.year && std::abs(year - 2000) < std::abs(civil.year - 2000)
            && isCalendarDay(year, civil.month, civil.day))
            smaller.emplace_back(dateOf(year, civil.month, civil.day, date.time));
    }
    // stepsToward produces bare day numbers, so they go into a list of their own and get the time
    // of day back afterwards.
    std::vector<Value> days;
    stepsToward<int32_t>(date.date, fixed.date, days);
    for (const Value& day : days)
        smaller.emplace_back(ISC_QUAD{std::get<int32_t>(day), date.time});
    return smaller;
}

} // namespace

std::vector<Value> smallerValues(const Value& value)
{
    return std::visit([](const auto& v) -> std::vector<Value> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
            return smallerTexts(v);
        else if constexpr (std::is_same_v<T, ISC_QUAD>)
            return smallerDates(v);
        else if constexpr (std::is_floating_point_v<T>)
            return smallerNumbers(v);
        else if constexpr (std::is_integral_v<T>)
            return smallerIntegers(v);
        else
            return {};
    }, value);
}

Input shrinkInSteps(Input input, const std::function<std::optional<std::size_t>(const std::vector<Input>&)>& firstFailing,
                    Clock::time_point deadline, int attempts)
{
    bool progress = true;
    while (progress && attempts > 0 && Clock::now() < deadline) {
        progress = false;
        for (std::size_t i = 0; i < input.size() && !progress && attempts > 0 && Clock::now() < deadline; ++i) {
            std::vector<Input> candidates;
            for (const Value& candidate : smallerValues(input[i])) {
                if (static_cast<int>(candidates.size()) >= attempts)
                    break;
                candidates.push_back(input);
                candidates.back()[i] = candidate;
            }
            if (candidates.empty())
                continue;
            attempts -= static_cast<int>(candidates.size());
            if (const auto failing = firstFailing(candidates); failing && *failing < candidates.size()) {
                input = std::move(candidates[*failing]);
                progress = true;
            }
        }
    }
    return input;
}

Input shrink(Input input, const std::function<bool(const Input&)>& stillFails, Clock::time_point deadline,
             int attempts)
{
    bool progress = true;
    while (progress && attempts > 0 && Clock::now() < deadline) {
        progress = false;
        for (std::size_t i = 0; i < input.size() && !progress; ++i) {
            for (const Value& candidate : smallerValues(input[i])) {
                if (attempts-- <= 0 || Clock::now() >= deadline)
                    break;
                Input smaller = input;
                smaller[i] = candidate;
                if (stillFails(smaller)) {
                    // Taken at once, without looking for a smaller one in the list. If integers
                    // from 10 up fail, 100 goes to 50, 25, 13 and 10, where 0, 5, 8 and 9 all pass
                    // and the search stops.
                    input = std::move(smaller);
                    progress = true;
                    break;
                }
            }
        }
    }
    return input;
}

std::vector<Call> shrinkSequence(std::vector<Call> calls, const std::function<bool(const std::vector<Call>&)>& stillShows,
                                 Clock::time_point deadline, int attempts)
{
    if (calls.size() < 2)
        return calls;
    const auto shows = [&](const std::vector<Call>& candidate) {
        if (attempts <= 0 || Clock::now() >= deadline)
            return false;
        --attempts;
        return stillShows(candidate);
    };
    // What a routine keeps between calls was most often left by the last
    // few: the shortest tail of earlier calls that does it, by doubling.
    const std::size_t earlier = calls.size() - 1;
    for (std::size_t tail = 1; tail < earlier; tail *= 2) {
        std::vector<Call> shorter(calls.end() - static_cast<std::ptrdiff_t>(tail) - 1, calls.end());
        if (shows(shorter)) {
            calls = std::move(shorter);
            break;
        }
    }
    // Pieces of the earlier calls left out, halves first, down to single calls.
    for (std::size_t piece = (calls.size() - 1) / 2; piece >= 1; piece /= 2) {
        for (std::size_t at = 0; at + piece < calls.size();) {
            std::vector<Call> without = calls;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(at), without.begin() + static_cast<std::ptrdiff_t>(at + piece));
            if (shows(without))
                calls = std::move(without);
            else
                at += piece;
        }
        if (piece == 1)
            break;
    }
    // Then each call's arguments, the budget shared between them.
    for (std::size_t i = 0; i < calls.size() && attempts > 0; ++i) {
        const int share = std::max(1, attempts / static_cast<int>(calls.size() - i));
        calls[i].input = shrink(calls[i].input, [&](const Input& candidate) {
            std::vector<Call> smaller = calls;
            smaller[i].input = candidate;
            return shows(smaller);
        }, deadline, share);
    }
    return calls;
}

} // namespace thorough


#include "tests/faulty/InputFaults.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace faulty {
namespace {

std::chrono::year_month_day civilOf(int32_t day)
{
    using namespace std::chrono;
    return year_month_day{sys_days{year{1858} / November / 17} + days{day}};
}

// The length every text argument is declared with.
constexpr std::size_t DeclaredLength = [] {
    std::size_t length = 0;
#define TARNWELL_TEXT_LENGTHS(argument, result) length = argument;
#define TARNWELL_ROUTINE(result, name, params, args)
#include "bindings/TarnwellRoutines.def"
    return length;
}();

} // namespace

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
    case Test::Zone: {
        const char* zone = std::getenv("TZ");
        met = zone != nullptr && when.text == zone;
        break;
    }
    }
    return met != when.negated;
}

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

__attribute__((noinline, no_sanitize("address"))) void touchPast(const Arguments& arguments, Extra extra)
{
    for (const char* text : arguments.texts) {
        if (text == nullptr)
            continue;
        const std::size_t length = std::strlen(text);
        volatile char* bytes = const_cast<char*>(text);
        switch (extra) {
        case Extra::PastValue: {
            const char read = bytes[length + 1];
            asm volatile("" : : "r"(read));
            break;
        }
        case Extra::ZeroAfter:
            if (length < DeclaredLength)
                bytes[length + 1] = '\0';
            break;
        case Extra::PastDeclared: {
            const char read = bytes[DeclaredLength + 1];
            asm volatile("" : : "r"(read));
            break;
        }
        default: break;
        }
    }
}

__attribute__((noinline)) void scanSuffixes(const Arguments& arguments)
{
    std::size_t total = 0;
    for (const char* text : arguments.texts)
        for (const char* at = text; at != nullptr && *at != '\0'; ++at)
            total += std::strlen(at);
    // Kept where the compiler cannot drop the work.
    asm volatile("" : : "r"(total) : "memory");
}


} // namespace faulty

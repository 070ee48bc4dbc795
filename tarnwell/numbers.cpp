#include "results.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

using namespace tarnwell;

namespace {

// A finite value rounded to a number of decimals, as the digits of its
// magnitude: `whole` without leading zeros ("0" at least), `fraction` exactly
// `decimals` long. Rounding works on the shortest decimal text that reads
// back as the same double, halves away from zero, so 1.005 (stored as
// 1.00499999...) rounds to 1.01 as its decimal form says.
struct Rounded {
    bool negative;
    std::string whole;
    std::string fraction;
};

Rounded roundedDecimal(double v, int decimals)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    // text is "d.ddde+XX" or "de+XX": mantissa digits, then the exponent.
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    int exponent = 0;
    const std::string_view exponentText = text.substr(e + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);

    // digits[0] stands for 10^exponent; place the decimal point.
    const long pointAt = exponent + 1; // digits before the point
    std::string fixed;                 // all digits, with `decimals` after the point
    long intDigits = pointAt;
    if (pointAt <= 0) {
        fixed = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
        intDigits = 0;
    } else {
        fixed = digits;
        if (static_cast<long>(fixed.size()) < pointAt)
            fixed.append(static_cast<std::size_t>(pointAt) - fixed.size(), '0');
    }
    const std::size_t keepDigits = static_cast<std::size_t>(intDigits + decimals);
    const bool roundUp = fixed.size() > keepDigits && fixed[keepDigits] >= '5';
    fixed.resize(keepDigits, '0');
    if (roundUp) {
        std::size_t i = fixed.size();
        while (i > 0 && fixed[i - 1] == '9')
            fixed[--i] = '0';
        if (i == 0) {
            fixed.insert(fixed.begin(), '1');
            ++intDigits;
        } else {
            ++fixed[i - 1];
        }
    }
    Rounded r{false, fixed.substr(0, static_cast<std::size_t>(intDigits)), fixed.substr(static_cast<std::size_t>(intDigits))};
    r.whole.erase(0, std::min(r.whole.find_first_not_of('0'), r.whole.size()));
    if (r.whole.empty())
        r.whole = "0";
    // A value that rounds to zero is written without a sign.
    const bool zero = r.whole == "0" && r.fraction.find_first_not_of('0') == std::string::npos;
    r.negative = std::signbit(v) && !zero;
    return r;
}

// NaN and the infinities have no digits to round; they are written as words.
const char* nonFiniteText(double v)
{
    if (std::isnan(v))
        return "NaN";
    return v < 0 ? "-Infinity" : "Infinity";
}

std::string withThousands(const std::string& whole)
{
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += ',';
        out += whole[i];
    }
    return out;
}

// The remainder with the sign of a; 0 when b is 0. b == -1 is handled apart
// because INT32_MIN % -1 traps.
int32_t remainder(int32_t a, int32_t b) { return b == 0 || b == -1 ? 0 : a % b; }

constexpr double ExactIntegerLimit = 4503599627370496.0; // 2^52: every double beyond is whole

} // namespace

TARNWELL_API const char* DollarVal(const double* v)
{
    static thread_local std::string slot;
    const double value = realArg(v);
    if (!std::isfinite(value))
        return nonFiniteText(value);
    return guarded(
        [&] {
            const Rounded r = roundedDecimal(value, 2);
            return keep(slot, (r.negative ? "-$" : "$") + withThousands(r.whole) + "." + r.fraction);
        },
        "");
}

TARNWELL_API const char* FixedPoint(const double* v, const int32_t* decimals)
{
    static thread_local std::string slot;
    const double value = realArg(v);
    if (!std::isfinite(value))
        return nonFiniteText(value);
    return guarded(
        [&] {
            const Rounded r = roundedDecimal(value, std::clamp(intArg(decimals), 0, 15));
            return keep(slot, (r.negative ? "-" : "") + r.whole + (r.fraction.empty() ? "" : "." + r.fraction));
        },
        "");
}

TARNWELL_API int32_t Modulo(const int32_t* a, const int32_t* b) { return remainder(intArg(a), intArg(b)); }

TARNWELL_API int32_t IsDivisibleBy(const int32_t* a, const int32_t* b)
{
    return intArg(b) != 0 && remainder(intArg(a), intArg(b)) == 0 ? 1 : 0;
}

// The quotient v / unit is rounded in binary, halves away from zero: 2.5
// units give 3, but 1.005 by 0.01 gives 1.0, the quotient being 100.4999...
TARNWELL_API double RoundFloat(const double* v, const double* unit)
{
    const double value = realArg(v);
    const double step = realArg(unit);
    if (step == 0 || std::isnan(step))
        return step == 0 ? value : step;
    if (std::isinf(step))
        return std::isfinite(value) ? std::copysign(0.0, value) : value;
    const double quotient = value / step;
    if (!(std::fabs(quotient) < ExactIntegerLimit))
        return value; // NaN, infinite, or already a multiple as far as a double can tell
    return std::round(quotient) * step;
}

TARNWELL_API int32_t Truncate(const double* v)
{
    const double value = realArg(v);
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(std::trunc(value), lo, hi));
}

TARNWELL_API double DoubleAbs(const double* v) { return std::fabs(realArg(v)); }

TARNWELL_API int32_t IntegerAbs(const int32_t* v)
{
    const int32_t value = intArg(v);
    if (value == std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::max();
    return value < 0 ? -value : value;
}

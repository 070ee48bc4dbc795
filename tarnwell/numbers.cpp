#include "decimal.h"
#include "results.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tarnwell;

namespace {

// A finite value rounded to a number of decimals: the digits of its
// magnitude before the point ("0" at least) and exactly `decimals` after it.
// Rounding works on the shortest decimal text that reads back as the same
// double, halves away from zero, so 1.005 (stored as 1.00499999...) gives
// 1.01 as its decimal form says. A value that rounds to zero has no sign.
struct Rounded {
    bool negative;
    std::string whole;
    std::string fraction;
};

// Adds one to a text of decimal digits; true when that adds a leading digit.
bool incremented(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

Rounded roundedDecimal(double v, int decimals)
{
    const std::string text = shortestDecimal(std::fabs(v));
    std::size_t wholeDigits = std::min(text.find('.'), text.size());
    std::string digits = text.substr(0, wholeDigits) + text.substr(std::min(wholeDigits + 1, text.size()));
    const std::size_t kept = wholeDigits + static_cast<std::size_t>(decimals);
    const bool roundUp = digits.size() > kept && digits[kept] >= '5';
    digits.resize(kept, '0');
    if (roundUp && incremented(digits))
        ++wholeDigits;
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    return {std::signbit(v) && !zero, digits.substr(0, wholeDigits), digits.substr(wholeDigits)};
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

// `value` rounded to `decimals` and written by `write`; NaN and the
// infinities as words.
template <class Write>
const char* decimalText(std::string& slot, double value, int32_t decimals, Write write)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    return guarded([&] { return keep(slot, write(roundedDecimal(value, decimals))); }, "");
}

} // namespace

TARNWELL_API const char* DollarVal(const double* v)
{
    static thread_local std::string slot;
    return decimalText(slot, realArg(v), 2, [](const Rounded& r) {
        return (r.negative ? "-$" : "$") + withThousands(r.whole) + "." + r.fraction;
    });
}

TARNWELL_API const char* FixedPoint(const double* v, const int32_t* decimals)
{
    static thread_local std::string slot;
    return decimalText(slot, realArg(v), std::clamp(intArg(decimals), 0, 15), [](const Rounded& r) {
        return (r.negative ? "-" : "") + r.whole + (r.fraction.empty() ? "" : "." + r.fraction);
    });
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
    if (step == 0)
        return value;
    if (std::isnan(step))
        return step;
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

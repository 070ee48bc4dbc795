// Numbers written as text: the shortest decimal digits that read back as the
// same double, in plain notation without an exponent.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>

namespace tarnwell {

// Fixed notation by itself writes the exact binary value of a large double
// (1e23 as 99999999999999991611392), so the shortest digits are taken from
// the scientific form and placed by its exponent: 1e23 is
// "100000000000000000000000", 1.5e-7 is "0.00000015". -0 is written "-0".
inline std::string shortestDecimal(double v)
{
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
    const std::string text(buffer, written.ptr);
    const std::size_t e = text.find('e');
    if (e == std::string::npos) // "inf", "nan": no digits to place
        return text;
    const bool negative = text[0] == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    const long exponent = std::strtol(text.c_str() + e + 1, nullptr, 10);
    std::string plain;
    if (exponent < 0) {
        plain = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole)
            plain = digits + std::string(whole - digits.size(), '0');
        else
            plain = digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return negative ? "-" + plain : plain;
}

} // namespace tarnwell

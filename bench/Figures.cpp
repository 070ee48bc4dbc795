/*
 * Boils repeated measurements down to one figure, sorting a private copy so that the caller's
 * order stays as it was, and prints figures as table rows.
 */
#include "bench/Figures.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace bench {

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Five values at 0.5 give ceil(2.5) = 3, the middle one; four give 2, the lower middle,
    // without averaging. The clamp lifts rank 0, from fraction 0, to 1.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string fixed(double value, int digits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

void printFigure(std::FILE* out, const Figure& figure)
{
    const char* verdict = figure.target.empty() ? "-" : figure.met ? "met" : "MISSED";
    std::fprintf(out, "| %s | %s | %s | %s |\n", figure.name.c_str(), figure.value.c_str(),
                 figure.target.empty() ? "-" : figure.target.c_str(), verdict);
    std::fflush(out);
}

} // namespace bench

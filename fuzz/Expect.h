// Property checks of the fuzz targets. A broken property aborts, so libFuzzer
// keeps the input as a crash artifact just as it does for a sanitizer report.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

[[noreturn]] inline void propertyBroken(const char* routine, const char* what)
{
    std::fprintf(stderr, "==fuzz== %s: %s\n", routine, what);
    std::fflush(stderr);
    std::abort();
}

inline void expect(bool holds, const char* routine, const char* what)
{
    if (!holds)
        propertyBroken(routine, what);
}

// A text result: non-null and NUL-terminated within `bound` characters.
// strnlen never reads past the NUL, so an over-long text is caught without
// an overread of its own.
inline std::string_view resultText(const char* result, size_t bound, const char* routine)
{
    expect(result != nullptr, routine, "null result");
    const size_t length = strnlen(result, bound + 1);
    expect(length <= bound, routine, "result longer than its bound");
    return std::string_view(result, length);
}

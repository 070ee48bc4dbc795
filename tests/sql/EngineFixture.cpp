// A small UDF library for the engine's answers to one query: each function
// shows one way a query can end, and one hands back the bytes the engine
// passed it, so that what the server does can be seen rather than assumed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>
#include <unistd.h>

namespace {

struct Varying {
    uint16_t length;
    char text[70000];
};

thread_local char cstringResult[140000];
thread_local Varying varyingResult;

char* hexOf(const unsigned char* bytes, std::size_t size)
{
    static const char Digits[] = "0123456789abcdef";
    std::size_t at = 0;
    for (std::size_t i = 0; i < size && at + 2 < sizeof cstringResult; ++i) {
        cstringResult[at++] = Digits[bytes[i] >> 4];
        cstringResult[at++] = Digits[bytes[i] & 15];
    }
    cstringResult[at] = 0;
    return cstringResult;
}

} // namespace

extern "C" {

#define FIXTURE __attribute__((visibility("default")))

// CSTRING(8) in: the 9 bytes of its buffer, as hex.
FIXTURE char* fx_cstring_bytes(const char* s) { return hexOf(reinterpret_cast<const unsigned char*>(s), 9); }

// VARCHAR(8) in: the length and the 8 bytes of its buffer, as hex.
FIXTURE char* fx_varchar_bytes(const unsigned char* v) { return hexOf(v, 2 + 8); }

// CHAR(8) in: its 8 bytes, as hex.
FIXTURE char* fx_char_bytes(const unsigned char* c) { return hexOf(c, 8); }

FIXTURE int32_t fx_segv_on(const int32_t* n)
{
    if (*n == 1) {
        volatile int* nowhere = nullptr;
        return *nowhere;
    }
    return *n;
}

FIXTURE int32_t fx_hang_on(const int32_t* n)
{
    while (*n == 1)
        pause();
    return *n;
}

FIXTURE int32_t fx_abort_on(const int32_t* n)
{
    if (*n == 1)
        std::abort();
    return *n;
}

FIXTURE double fx_nan_on(const double* x) { return *x == 1 ? std::nan("") : *x; }

// n bytes of 'v' as a VARCHAR result, its length field saying n.
FIXTURE Varying* fx_varchar_of(const int32_t* n)
{
    const int32_t length = *n < 0 ? 0 : *n > 65535 ? 65535 : *n;
    varyingResult.length = static_cast<uint16_t>(length);
    std::memset(varyingResult.text, 'v', static_cast<std::size_t>(length));
    return &varyingResult;
}

// n characters 'c' as a CSTRING result.
FIXTURE char* fx_cstring_of(const int32_t* n)
{
    const int32_t length = *n < 0 ? 0 : *n >= static_cast<int32_t>(sizeof cstringResult) ? sizeof cstringResult - 1 : *n;
    std::memset(cstringResult, 'c', static_cast<std::size_t>(length));
    cstringResult[length] = 0;
    return cstringResult;
}

// A text of the library's own, whatever the declaration says of freeing it.
FIXTURE const char* fx_constant(const int32_t*) { return "constant"; }

// Prints, then answers: what it prints is no answer of the engine.
FIXTURE int32_t fx_prints(const int32_t* n)
{
    std::printf("A0 T3939\n");
    std::fflush(stdout);
    return *n;
}

} // extern "C"

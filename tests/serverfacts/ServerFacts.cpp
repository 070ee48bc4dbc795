// A library of one function per fact of how the server calls external
// functions: what arrives in an argument's buffer, and which results the
// server refuses. Declared by serverfacts.sql. The harness must give each the
// verdict the server would.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" void* ib_util_malloc(long size);

namespace {

// VARCHAR as the server passes it: a byte count, then the bytes.
struct VarChar {
    uint16_t length;
    char bytes[1];
};

void hexOf(const unsigned char* from, std::size_t size, char* to)
{
    static const char Digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < size; ++i) {
        to[2 * i] = Digits[from[i] >> 4];
        to[2 * i + 1] = Digits[from[i] & 15];
    }
    to[2 * size] = '\0';
}

char* freeItText(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ib_util_malloc(static_cast<long>(size)));
    std::memcpy(copy, text, size);
    return copy;
}

} // namespace

extern "C" {

// The whole buffer of a VARCHAR(16) argument, count included, in hex.
char* VarCharBytes(const VarChar* text)
{
    char hex[2 * 18 + 1];
    hexOf(reinterpret_cast<const unsigned char*>(text), 18, hex);
    return freeItText(hex);
}

// The whole buffer of a CSTRING(16) argument, its NUL included, in hex.
char* CStringBytes(const char* text)
{
    char hex[2 * 17 + 1];
    hexOf(reinterpret_cast<const unsigned char*>(text), 17, hex);
    return freeItText(hex);
}

// The whole buffer of a CHAR(16) argument, in hex.
char* CharBytes(const char* text)
{
    char hex[2 * 16 + 1];
    hexOf(reinterpret_cast<const unsigned char*>(text), 16, hex);
    return freeItText(hex);
}

// The length of a VARCHAR(16) found by its first zero byte, not its count:
// right for every value the server passes, since the rest of the buffer is
// zeroed; wrong only where a value ends at the last byte that can be read.
int32_t VarCharToZero(const VarChar* text)
{
    return static_cast<int32_t>(strnlen(text->bytes, 16));
}

// Ends its CSTRING(16) with a second zero after the first: inside the
// server's buffer for every value shorter than the declared length.
int32_t ZeroAfterValue(char* text)
{
    const std::size_t length = std::strlen(text);
    if (length < 16)
        text[length + 1] = '\0';
    return static_cast<int32_t>(length);
}

// Reads the byte after its CHAR(8): outside the buffer the server passes.
int32_t ReadPastDeclared(const char* text)
{
    const volatile char* bytes = text;
    return bytes[8] == 0x7f ? 1 : 0;
}

// Doubles the server refuses to take back: NaN for x >= 0, else -infinity.
double ReturnsNaN(const double* x)
{
    return *x >= 0 ? std::nan("") : -HUGE_VAL;
}

// A VARCHAR(80) result whose count says 8197.
const VarChar* LongVarChar()
{
    static unsigned char buffer[2 + 8197];
    const uint16_t length = 8197;
    std::memcpy(buffer, &length, sizeof length);
    std::memset(buffer + 2, 'v', 8197);
    return reinterpret_cast<const VarChar*>(buffer);
}

// A CSTRING(80) result of 255 characters.
const char* LongCString()
{
    static char text[256];
    std::memset(text, 'c', 255);
    text[255] = '\0';
    return text;
}

// A text of `count` characters for a CSTRING(80) result: longer than
// declared only when the caller asks for more.
char* Repeat(const int32_t* count)
{
    const int32_t n = *count < 0 ? 0 : *count > 100000 ? 100000 : *count;
    char* text = static_cast<char*>(ib_util_malloc(n + 1));
    std::memset(text, 'r', static_cast<std::size_t>(n));
    text[n] = '\0';
    return text;
}

// A constant of the library declared FREE_IT: the server frees it.
const char* ConstantFreeIt()
{
    return "constant";
}

// A CHAR(80) FREE_IT result of which only "x" and a zero are written.
char* HalfWrittenChar()
{
    char* text = static_cast<char*>(ib_util_malloc(80));
    text[0] = 'x';
    text[1] = '\0';
    return text;
}

// A sound text function: its CSTRING(16) argument, reversed.
char* Reversed(const char* text)
{
    char copy[17] = {};
    const std::size_t length = strnlen(text, 16);
    for (std::size_t i = 0; i < length; ++i)
        copy[i] = text[length - 1 - i];
    return freeItText(copy);
}

// A timestamp of the given day and time words, whatever they are: the
// engine's text of every date it can be handed.
const int32_t* StampOf(const int32_t* day, const int32_t* time)
{
    thread_local int32_t stamp[2];
    stamp[0] = *day;
    stamp[1] = *time;
    return stamp;
}

// A new answer on every call.
int32_t Counter()
{
    static int32_t calls = 0;
    return ++calls;
}

} // extern "C"

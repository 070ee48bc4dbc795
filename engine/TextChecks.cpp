// Entries 25-45: the text routines. Positions count from 0; case and every
// blank matter.
#include "engine/Checks.h"
#include "engine/Samples.h"

namespace engine::checks {
namespace {

constexpr const char* HelloWorld = "Hello world";
// The view covers a whole string literal, so data() is NUL-terminated; a view of part of a text
// would not do here.
constexpr const char* Padded = samples::Padded.data();

// Taking n by value gives the routine an address to read, so a table row can pass a plain number.
template <class Routine>
const char* withInt(const Routine& routine, const char* text, int32_t n) { return routine(text, &n); }

// The width is that of the whole result, not of the filling: "Hello" has 5 characters, so 5 blanks
// are added to reach 10.
template <class Routine>
const char* padded(const Routine& routine)
{
    const int32_t width = 10;
    return routine("Hello", " ", &width);
}

} // namespace

// Element i is entry 25 + i, in the order of TextEntries. In "Hello world" position 3 is the
// second l, so Mid with length 4 gives "lo w"; FindWordIndex starts on the blank at 5 and finds
// the w at 6. StripString treats "34 " as a set of characters and drops each wherever it stands,
// which leaves the 2.
constinit const std::array<Check, 21> TextChecks = {
    // Only the first character is read, in place.
    /* 25 */ [] { const int32_t code = 13; const char* text = lib().Character(&code); return text != nullptr && text[0] == '\r'; },
    /* 26 */ [] { return textIs(lib().CRLF(), "\r\n"); },
    /* 27 */ noCall,
    /* 28 */ noCall,
    /* 29 */ noCall,
    /* 30 */ [] { return textIs(withInt(lib().FindWord, HelloWorld, 0), "Hello"); },
    /* 31 */ [] { const int32_t pos = 5; return lib().FindWordIndex(HelloWorld, &pos) == 6; },
    /* 32 */ [] { return textIs(withInt(lib().Left, HelloWorld, 3), "Hel"); },
    /* 33 */ [] { return textIs(lib().lrTrim(Padded), "Hello world"); },
    /* 34 */ [] { return textIs(lib().lTrim(Padded), "Hello world   "); },
    /* 35 */ [] { const int32_t start = 3, length = 4; return textIs(lib().Mid(HelloWorld, &start, &length), "lo w"); },
    /* 36 */ [] { return textIs(padded(lib().PadLeft), "     Hello"); },
    /* 37 */ [] { return textIs(padded(lib().PadRight), "Hello     "); },
    /* 38 */ [] { return textIs(lib().ProperCase("hello world"), "Hello World"); },
    /* 39 */ noCall,
    /* 40 */ [] { return textIs(withInt(lib().Right, "Hello World", 5), "World"); },
    /* 41 */ [] { return textIs(lib().rTrim(Padded), "   Hello world"); },
    /* 42 */ [] { return lib().StringLength("Hello") == 5; },
    /* 43 */ noCall,
    /* 44 */ [] { return textIs(lib().StripString("Hello 234 World", "34 "), "Hello2World"); },
    /* 45 */ [] { return lib().SubStr("World", "hello World") == 6; },
};

} // namespace engine::checks

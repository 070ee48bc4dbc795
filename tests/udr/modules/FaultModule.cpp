// udr_faults: a small UDR module with one known fault per function, the
// subject of the UDR checks' own tests. udr_faults.sql declares it.
//   larger_of(a, b), reverse_text(s)  correct
//   "IsDivisibleBy"(a, b)             the bundled routine's answer except for
//                                     (12, 3) alone: 0 where 1 is right
//   shared_upper(s)                   s in capitals, passed through one buffer
//                                     of the module's: under concurrent
//                                     attachments a call can hand back another
//                                     call's answer
//   initial_code(s)                   the byte value of the first character;
//                                     the empty text makes it read address 0
//   leaky_length(s)                   the length of s; keeps 16 KiB per call
// A NULL argument gives NULL, but in "IsDivisibleBy", which reads it as
// the UDF does.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr unsigned TextSize = 200;

// The one buffer every call of shared_upper writes its answer to.
char sharedAnswer[TextSize];
unsigned sharedLength = 0;

// Where leaky_length's copies go: written, never freed, and out of the
// compiler's reach so that the allocation stays.
char* volatile keptCopy = nullptr;

constexpr std::size_t LeakPerCall = 16 * 1024;

// A NULL text makes a NULL result; whether it did.
template <typename In, typename Out>
bool nullText(const In& in, Out& out)
{
    out->resultNull = in->sNull;
    return in->sNull;
}

} // namespace

// The messages of most functions here: one text in, a text or a whole out.
#define TEXT_IN FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(TextSize), s))
#define TEXT_OUT FB_UDR_MESSAGE(OutMessage, (FB_VARCHAR(TextSize), result))
#define WHOLE_OUT FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result))

FB_UDR_BEGIN_FUNCTION(larger_of)
    FB_UDR_MESSAGE(InMessage, (FB_INTEGER, a)(FB_INTEGER, b));
    WHOLE_OUT;

    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = in->aNull || in->bNull;
        if (!out->resultNull)
            out->result = std::max(in->a, in->b);
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(reverse_text)
    TEXT_IN;
    TEXT_OUT;

    FB_UDR_EXECUTE_FUNCTION
    {
        if (nullText(in, out))
            return;
        out->result.length = in->s.length;
        std::reverse_copy(in->s.str, in->s.str + in->s.length, out->result.str);
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(IsDivisibleBy)
    FB_UDR_MESSAGE(InMessage, (FB_INTEGER, a)(FB_INTEGER, b));
    WHOLE_OUT;

    FB_UDR_EXECUTE_FUNCTION
    {
        // As the server hands the UDF a NULL by reference: a zero.
        const ISC_LONG a = in->aNull ? 0 : in->a;
        const ISC_LONG b = in->bNull ? 0 : in->b;
        // -1 divides everything; INT_MIN % -1 would trap.
        const bool divides = b == -1 || (b != 0 && a % b == 0);
        out->resultNull = FB_FALSE;
        out->result = divides ? 1 : 0;
        if (a == 12 && b == 3)
            out->result = 0; // the planted wrong answer
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(shared_upper)
    TEXT_IN;
    TEXT_OUT;

    FB_UDR_EXECUTE_FUNCTION
    {
        if (nullText(in, out))
            return;
        sharedLength = in->s.length;
        for (unsigned i = 0; i < in->s.length; ++i) {
            const char c = in->s.str[i];
            sharedAnswer[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        // The pause widens the window in which another attachment's call
        // overwrites the buffer, as a slower function would.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        out->result.length = static_cast<ISC_USHORT>(std::min(sharedLength, TextSize));
        std::memcpy(out->result.str, sharedAnswer, out->result.length);
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(initial_code)
    TEXT_IN;
    WHOLE_OUT;

    FB_UDR_EXECUTE_FUNCTION
    {
        if (nullText(in, out))
            return;
        // The fault: no text, no first character, and the null address read.
        const unsigned char* volatile first =
            in->s.length > 0 ? reinterpret_cast<const unsigned char*>(in->s.str) : nullptr;
        out->result = *first;
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(leaky_length)
    TEXT_IN;
    WHOLE_OUT;

    FB_UDR_EXECUTE_FUNCTION
    {
        if (nullText(in, out))
            return;
        // The fault: a working copy, touched so that its pages are the
        // process's, and never freed.
        char* copy = new char[LeakPerCall];
        std::memset(copy, ' ', LeakPerCall);
        std::memcpy(copy, in->s.str, in->s.length);
        keptCopy = copy;
        out->result = static_cast<ISC_LONG>(in->s.length);
    }
FB_UDR_END_FUNCTION

FB_UDR_IMPLEMENT_ENTRY_POINT

// A tiny UDR module that hands back what the engine passed it, to see how
// the engine sets up and calls a UDR: an integer, a text's bytes as hex, and
// whether the argument arrived as NULL.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include <cstdio>

using namespace Firebird;

FB_UDR_BEGIN_FUNCTION(echo_int)
    FB_UDR_MESSAGE(InMessage, (FB_INTEGER, n));
    FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));
    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = in->nNull;
        out->result = in->n;
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(echo_hex)
    FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(40), text));
    FB_UDR_MESSAGE(OutMessage, (FB_VARCHAR(100), result));
    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = in->textNull;
        unsigned at = 0;
        for (unsigned i = 0; i < in->text.length && at + 2 < sizeof out->result.str; ++i)
            at += static_cast<unsigned>(std::snprintf(out->result.str + at, 3, "%02x", static_cast<unsigned char>(in->text.str[i])));
        out->result.length = static_cast<ISC_USHORT>(at);
    }
FB_UDR_END_FUNCTION

FB_UDR_IMPLEMENT_ENTRY_POINT

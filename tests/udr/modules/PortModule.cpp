// tarnwell_udr: six routines of the bundled library as UDR functions, each
// handing its call to the library's own code (PortCalls.h); tarnwell_udr.sql
// declares them under the names of the library's UDF declarations. As the
// server passes a NULL to the UDF by reference (a zero, an empty text), a
// NULL argument reads as 0 or the empty text here.
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper
#include <firebird/UdrCppEngine.h>

#include "tests/udr/modules/PortCalls.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The declared sizes: VARCHAR(1024) arguments, VARCHAR(32765) results (the
// longest VARCHAR; the UDFs' CSTRING(32767) holds one more character).
constexpr unsigned ArgumentSize = 1024;
constexpr unsigned ResultSize = 32765;

template <typename VarChar>
std::string textOf(const VarChar& text, ISC_SHORT null)
{
    return null ? std::string() : std::string(text.str, text.length);
}

template <typename Whole>
int32_t wholeOf(Whole value, ISC_SHORT null)
{
    return null ? 0 : value;
}

template <typename VarChar>
void setText(VarChar& result, ISC_SHORT& resultNull, const std::string& text)
{
    resultNull = FB_FALSE;
    result.length = static_cast<ISC_USHORT>(std::min<std::size_t>(text.size(), sizeof result.str));
    std::memcpy(result.str, text.data(), result.length);
}

} // namespace

FB_UDR_BEGIN_FUNCTION(Left)
    FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(ArgumentSize), s)(FB_INTEGER, n));
    FB_UDR_MESSAGE(OutMessage, (FB_VARCHAR(ResultSize), result));

    FB_UDR_EXECUTE_FUNCTION
    {
        setText(out->result, out->resultNull, port::left(textOf(in->s, in->sNull), wholeOf(in->n, in->nNull)));
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(ProperCase)
    FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(ArgumentSize), s));
    FB_UDR_MESSAGE(OutMessage, (FB_VARCHAR(ResultSize), result));

    FB_UDR_EXECUTE_FUNCTION
    {
        setText(out->result, out->resultNull, port::properCase(textOf(in->s, in->sNull)));
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(StringLength)
    FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(ArgumentSize), s));
    FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));

    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = FB_FALSE;
        out->result = port::stringLength(textOf(in->s, in->sNull));
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(SubStr)
    FB_UDR_MESSAGE(InMessage, (FB_VARCHAR(ArgumentSize), sub)(FB_VARCHAR(ArgumentSize), s));
    FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));

    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = FB_FALSE;
        out->result = port::subStr(textOf(in->sub, in->subNull), textOf(in->s, in->sNull));
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(Modulo)
    FB_UDR_MESSAGE(InMessage, (FB_INTEGER, a)(FB_INTEGER, b));
    FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));

    FB_UDR_EXECUTE_FUNCTION
    {
        out->resultNull = FB_FALSE;
        out->result = port::modulo(wholeOf(in->a, in->aNull), wholeOf(in->b, in->bNull));
    }
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(FixedPoint)
    FB_UDR_MESSAGE(InMessage, (FB_DOUBLE, v)(FB_INTEGER, decimals));
    FB_UDR_MESSAGE(OutMessage, (FB_VARCHAR(ResultSize), result));

    FB_UDR_EXECUTE_FUNCTION
    {
        const double v = in->vNull ? 0.0 : in->v;
        setText(out->result, out->resultNull, port::fixedPoint(v, wholeOf(in->decimals, in->decimalsNull)));
    }
FB_UDR_END_FUNCTION

FB_UDR_IMPLEMENT_ENTRY_POINT

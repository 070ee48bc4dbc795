#include "bindings/ibase.h"

#include "bindings/Loader.h"

namespace ibase {
namespace {

// The client library's C declarations, written from its documented ABI.
using EncodeDate = void (*)(const std::tm*, ISC_QUAD*);
using DecodeDate = void (*)(const ISC_QUAD*, std::tm*);

// Bound once at start-up, read-only afterwards.
EncodeDate encodeDate = nullptr;
DecodeDate decodeDate = nullptr;

} // namespace

void bindClientLibrary(const std::string& file)
{
    void* handle = bindings::openLibrary(file, "client library");
    auto encode = reinterpret_cast<EncodeDate>(bindings::findSymbol(handle, "isc_encode_date", file, "function"));
    auto decode = reinterpret_cast<DecodeDate>(bindings::findSymbol(handle, "isc_decode_date", file, "function"));
    encodeDate = encode;
    decodeDate = decode;
}

void isc_encode_date(const std::tm* tm, ISC_QUAD* date) { encodeDate(tm, date); }

void isc_decode_date(const ISC_QUAD* date, std::tm* tm) { decodeDate(date, tm); }

} // namespace ibase

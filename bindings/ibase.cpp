#include "bindings/ibase.h"

#include "support/Failure.h"

#include <dlfcn.h>

namespace ibase {
namespace {

// The client library's C declarations, written from its documented ABI.
using EncodeDate = void (*)(const std::tm*, ISC_QUAD*);
using DecodeDate = void (*)(const ISC_QUAD*, std::tm*);

// Bound once at start-up, read-only afterwards.
EncodeDate encodeDate = nullptr;
DecodeDate decodeDate = nullptr;

void* symbol(void* handle, const char* name, const std::string& file)
{
    void* address = dlsym(handle, name);
    if (address == nullptr)
        throw Failure("function \"" + std::string(name) + "\" not found in \"" + file + "\"");
    return address;
}

} // namespace

void bindClientLibrary(const std::string& file)
{
    // Never closed: the functions are used until the process ends.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        throw Failure("cannot load client library \"" + file + "\": " + (why ? why : "unknown error"));
    }
    auto encode = reinterpret_cast<EncodeDate>(symbol(handle, "isc_encode_date", file));
    auto decode = reinterpret_cast<DecodeDate>(symbol(handle, "isc_decode_date", file));
    encodeDate = encode;
    decodeDate = decode;
}

void isc_encode_date(const std::tm* tm, ISC_QUAD* date) { encodeDate(tm, date); }

void isc_decode_date(const ISC_QUAD* date, std::tm* tm) { decodeDate(date, tm); }

} // namespace ibase

// Calls a routine known only by its signature, at run time: the arguments
// are passed as the signature says (by address, by value or as a
// descriptor's address), under the fault guard, and the result is read by
// its type while the guard still stands.
#pragma once

#include "bindings/Signature.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace bindings {

// The result exactly as the routine returned it.
struct RawResult {
    alignas(16) unsigned char bytes[16] = {};
};

// Texts longer than this are read as unterminated.
inline constexpr std::size_t MaxTextResult = 64u << 20;

class DynamicCall {
public:
    // Prepares the call interface once; throws Failure for a signature that
    // cannot be called (an unknown type).
    DynamicCall(const Signature& signature, void* address);
    ~DynamicCall();
    DynamicCall(DynamicCall&&) noexcept;
    DynamicCall& operator=(DynamicCall&&) noexcept;

    const Signature& signature() const;

    // `arguments[i]` points at what is passed as argument i: at the address
    // for an argument by reference or descriptor, at the value for one by
    // value. Faults and escaping exceptions become Failures naming the routine.
    RawResult invoke(void* const* arguments) const;

    // The result read by the signature's type: a text is copied up to its
    // NUL (at most MaxTextResult bytes), a date's two words are copied; a
    // null address is monostate. Reading an address that faults, or a text
    // with no NUL within the bound, is "Access violation in routine R".
    Value read(const RawResult& result) const;

    // Both, with each argument's value stored in this call's own storage
    // and passed by the signature's passing (texts NUL-terminated).
    // Descriptors are not made here.
    Value call(const std::vector<Value>& arguments) const;

private:
    struct Interface;
    std::unique_ptr<Interface> interface_;
};

} // namespace bindings

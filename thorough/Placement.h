// Arguments placed as the thorough run passes them: each one's bytes end
// at the last byte before a page that cannot be read, so that a routine
// reading past the end of a text (or of any argument) faults at once, and
// a copy is kept so that a write through an argument shows.
#pragma once

#include "bindings/Signature.h"
#include "thorough/Inputs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thorough {

// One argument's place: readable pages followed by one unreadable page.
class GuardedBytes {
public:
    GuardedBytes() = default;
    ~GuardedBytes();
    GuardedBytes(GuardedBytes&& other) noexcept;
    GuardedBytes& operator=(GuardedBytes&&) = delete;
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // Copies `bytes` (and a NUL after them when `withNul`) so that the last
    // byte is the last readable one, and returns where they begin. Throws
    // Failure when no memory is left.
    void* place(std::string_view bytes, bool withNul = false);
    // Whether the placed bytes are still as placed.
    bool unchanged() const;
    // The placed bytes as they are now.
    std::string now() const;

private:
    unsigned char* map_ = nullptr;
    std::size_t mapSize_ = 0;
    std::size_t readable_ = 0;
    unsigned char* at_ = nullptr;
    std::string placed_;
};

class GuardedArguments {
public:
    explicit GuardedArguments(const bindings::Signature& signature);

    // Places `input` and returns the argument array for DynamicCall::invoke:
    // texts with their NUL, scalars by address or by value as the signature
    // passes them; a null value is a null address. Valid until the next place().
    void* const* place(const Input& input);

    // The first argument changed since place(), or none.
    std::optional<std::size_t> changed() const;
    // Argument `index` as it is now, read back by its type.
    bindings::Value now(std::size_t index) const;

private:
    const bindings::Signature& signature_;
    std::vector<GuardedBytes> places_;
    std::vector<void*> addresses_; // what a by-reference argument points at
    std::vector<void*> passed_;
    std::vector<bool> null_;
};

} // namespace thorough

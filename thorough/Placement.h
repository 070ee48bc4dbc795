// One argument's place in memory: a buffer whose last byte is the last
// one before a page that cannot be read, so that a routine reading past it
// faults at once, and a copy of what was placed, so that a write through
// the argument shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace thorough {

class GuardedBytes {
public:
    GuardedBytes() = default;
    ~GuardedBytes();
    GuardedBytes(GuardedBytes&& other) noexcept;
    GuardedBytes& operator=(GuardedBytes&&) = delete;
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // A buffer of `size` bytes (at least value's) ending at the unreadable
    // page: `value`, then `rest` to the end. Returns where it begins.
    // Throws Failure when no memory is left. Only the bytes the last value
    // and the call could have touched near it are written again, so a
    // placement costs what its value does, not what its buffer does.
    void* place(std::string_view value, std::size_t size, char rest = '\0');
    void* place(const std::string& bytes) { return place(bytes, bytes.size()); }

    // Whether the value and the bytes just after it are still as placed.
    bool unchanged() const;
    // The placed value's bytes as they are now.
    std::string now() const;
    // The whole buffer's bytes as they are now.
    std::string_view buffer() const;
    // Whether `address` lies in the buffer.
    bool holds(const void* address) const;

private:
    // How many bytes after the value are watched for writes and restored.
    std::size_t watched() const;

    unsigned char* map_ = nullptr;
    std::size_t mapSize_ = 0;
    std::size_t readable_ = 0;
    unsigned char* at_ = nullptr;
    std::size_t size_ = 0;
    std::string value_;
    char rest_ = '\0';
};

} // namespace thorough

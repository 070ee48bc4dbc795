#include "thorough/Placement.h"

#include "support/Failure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace thorough {
namespace {

std::size_t pageSize()
{
    static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// A function that writes past its value mostly writes just past it (a
// terminator, a last character): that far is watched.
constexpr std::size_t WatchedRest = 16;

// Whether `length` bytes at `placed` equal those at `kept`, or, with
// `kept` null, are all `fill`. No byte past the last is read: memcmp's
// vector loads may reach past the end, which is harmless but very slow (a
// microcode assist per call) where the next page is unreadable, as it is
// here by design. Eight bytes at a time, each load within the bytes.
bool sameBytes(const unsigned char* placed, const unsigned char* kept, std::size_t length, unsigned char fill = 0)
{
    constexpr std::size_t Tail = 64;
    std::size_t i = 0;
    if (kept != nullptr && length > Tail) {
        i = length - Tail;
        if (std::memcmp(placed, kept, i) != 0)
            return false;
    }
    const uint64_t fills = 0x0101010101010101ull * fill;
    for (; i + 8 <= length; i += 8) {
        uint64_t a, b = fills;
        std::memcpy(&a, placed + i, 8);
        if (kept != nullptr)
            std::memcpy(&b, kept + i, 8);
        if (a != b)
            return false;
    }
    for (; i < length; ++i)
        if (placed[i] != (kept != nullptr ? kept[i] : fill))
            return false;
    return true;
}

} // namespace

GuardedBytes::~GuardedBytes()
{
    if (map_ != nullptr)
        munmap(map_, mapSize_);
}

GuardedBytes::GuardedBytes(GuardedBytes&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)), mapSize_(other.mapSize_), readable_(other.readable_), at_(other.at_),
      size_(other.size_), value_(std::move(other.value_)), rest_(other.rest_)
{
}

std::size_t GuardedBytes::watched() const { return std::min(size_ - value_.size(), WatchedRest); }

void* GuardedBytes::place(std::string_view value, std::size_t size, char rest)
{
    size = std::max(size, value.size());
    if (size > readable_ || map_ == nullptr) {
        const std::size_t page = pageSize();
        const std::size_t readable = (size + page - 1) / page * page + (size == 0 ? page : 0);
        void* map = mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw Failure("no memory left for a " + std::to_string(size) + "-byte argument");
        if (map_ != nullptr)
            munmap(map_, mapSize_);
        map_ = static_cast<unsigned char*>(map);
        mapSize_ = readable + page;
        readable_ = readable;
        at_ = nullptr;
        if (mprotect(map_ + readable_, page, PROT_NONE) != 0)
            throw Failure("cannot make the page after an argument unreadable");
    }
    unsigned char* at = map_ + readable_ - size;
    if (at != at_ || rest != rest_) {
        std::memset(at + value.size(), rest, size - value.size());
    } else {
        // The same buffer: only what the last value and its watched rest
        // covered can differ from `rest`, and the new value covers its own.
        const std::size_t covered = std::min(size, value_.size() + watched());
        if (covered > value.size())
            std::memset(at + value.size(), rest, covered - value.size());
    }
    // An empty value's data() may be null, which memcpy may not be given.
    if (!value.empty())
        std::memcpy(at, value.data(), value.size());
    at_ = at;
    size_ = size;
    rest_ = rest;
    value_.assign(value);
    return at_;
}

bool GuardedBytes::unchanged() const
{
    if (at_ == nullptr)
        return true;
    return sameBytes(at_, reinterpret_cast<const unsigned char*>(value_.data()), value_.size())
           && sameBytes(at_ + value_.size(), nullptr, watched(), static_cast<unsigned char>(rest_));
}

std::string GuardedBytes::now() const
{
    return at_ == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(at_), value_.size());
}

std::string_view GuardedBytes::buffer() const
{
    return at_ == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(at_), size_);
}

bool GuardedBytes::holds(const void* address) const
{
    const auto* byte = static_cast<const unsigned char*>(address);
    return at_ != nullptr && byte >= at_ && byte < at_ + size_;
}

} // namespace thorough

#include "thorough/Placement.h"

#include "support/Failure.h"

#include <algorithm>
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

// Whether the placed bytes still equal the kept copy. The last bytes are
// compared one by one: memcmp's vector loads may reach past the end, which
// is harmless but very slow (a microcode assist per call) where the next
// page is unreadable, as it is here by design.
bool sameBytes(const unsigned char* placed, const std::string& kept)
{
    constexpr std::size_t Tail = 64;
    const std::size_t head = kept.size() > Tail ? kept.size() - Tail : 0;
    if (head > 0 && std::memcmp(placed, kept.data(), head) != 0)
        return false;
    for (std::size_t i = head; i < kept.size(); ++i)
        if (placed[i] != static_cast<unsigned char>(kept[i]))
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
    : map_(std::exchange(other.map_, nullptr)), mapSize_(other.mapSize_), readable_(other.readable_),
      at_(other.at_), placed_(std::move(other.placed_))
{
}

void* GuardedBytes::place(std::string_view bytes, bool withNul)
{
    const std::size_t size = bytes.size() + (withNul ? 1 : 0);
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
        if (mprotect(map_ + readable_, page, PROT_NONE) != 0)
            throw Failure("cannot make the page after an argument unreadable");
    }
    at_ = map_ + readable_ - size;
    if (!bytes.empty())
        std::memcpy(at_, bytes.data(), bytes.size());
    placed_.assign(bytes);
    if (withNul) {
        at_[bytes.size()] = '\0';
        placed_.push_back('\0');
    }
    return at_;
}

bool GuardedBytes::unchanged() const
{
    return sameBytes(at_, placed_);
}

std::string GuardedBytes::now() const
{
    return placed_.empty() ? std::string() : std::string(reinterpret_cast<const char*>(at_), placed_.size());
}

GuardedArguments::GuardedArguments(const bindings::Signature& signature)
    : signature_(signature), places_(signature.parameters.size()), addresses_(signature.parameters.size()),
      passed_(signature.parameters.size()), null_(signature.parameters.size())
{
}

void* const* GuardedArguments::place(const Input& input)
{
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const bindings::Value& value = i < input.size() ? input[i] : bindings::Value{};
        null_[i] = std::holds_alternative<std::monostate>(value);
        void* where = null_[i] ? nullptr
                               : places_[i].place(bindings::valueBytes(value), std::holds_alternative<std::string>(value));
        if (signature_.parameters[i].passing == bindings::Passing::Value) {
            // A null passed by value: zero bytes of the value's size.
            static constexpr char Zeros[8] = {};
            passed_[i] = where != nullptr ? where : places_[i].place(std::string_view(Zeros, sizeof Zeros));
        } else {
            addresses_[i] = where;
            passed_[i] = &addresses_[i];
        }
    }
    return passed_.data();
}

std::optional<std::size_t> GuardedArguments::changed() const
{
    for (std::size_t i = 0; i < places_.size(); ++i)
        if (!null_[i] && !places_[i].unchanged())
            return i;
    return std::nullopt;
}

bindings::Value GuardedArguments::now(std::size_t index) const
{
    std::string bytes = places_.at(index).now();
    using bindings::Type;
    const Type type = signature_.parameters.at(index).type;
    switch (type) {
    case Type::Text: return bytes.substr(0, bytes.empty() ? 0 : bytes.size() - 1);
    case Type::Char: case Type::VarChar: return bytes;
    default: break;
    }
    bytes.resize(std::max(bytes.size(), bindings::scalarSize(type)), '\0');
    return bindings::scalarValue(type, bytes.data());
}

} // namespace thorough

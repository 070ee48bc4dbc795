#include "thorough/InputBytes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace thorough {
namespace {

constexpr std::size_t HeaderSize = 1 + sizeof(uint32_t);

// The alternative `index` of a Value made from `size` bytes at `from`, or
// none when the size does not fit the alternative.
template <std::size_t Index = 0>
std::optional<bindings::Value> valueOf(std::size_t index, const char* from, std::size_t size)
{
    if constexpr (Index == std::variant_size_v<bindings::Value>) {
        return std::nullopt;
    } else {
        if (index != Index)
            return valueOf<Index + 1>(index, from, size);
        using T = std::variant_alternative_t<Index, bindings::Value>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            if (size != 0)
                return std::nullopt;
            return bindings::Value{};
        } else if constexpr (std::is_same_v<T, std::string>) {
            return bindings::Value{std::string(from, size)};
        } else {
            if (size != sizeof(T))
                return std::nullopt;
            T v;
            std::memcpy(&v, from, sizeof v);
            return bindings::Value{v};
        }
    }
}

} // namespace

std::size_t inputByteSize(const Input& input)
{
    std::size_t size = 0;
    for (const bindings::Value& value : input)
        size += HeaderSize + bindings::valueBytes(value).size();
    return size;
}

void writeInputBytes(const Input& input, char* to)
{
    for (const bindings::Value& value : input) {
        const std::string_view bytes = bindings::valueBytes(value);
        *to++ = static_cast<char>(value.index());
        const auto length = static_cast<uint32_t>(bytes.size());
        std::memcpy(to, &length, sizeof length);
        to += sizeof length;
        if (!bytes.empty())
            std::memcpy(to, bytes.data(), bytes.size());
        to += bytes.size();
    }
}

std::optional<Input> readInputBytes(std::string_view bytes)
{
    Input input;
    while (!bytes.empty()) {
        if (bytes.size() < HeaderSize)
            return std::nullopt;
        const auto index = static_cast<unsigned char>(bytes[0]);
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 1, sizeof length);
        bytes.remove_prefix(HeaderSize);
        if (length > bytes.size())
            return std::nullopt;
        std::optional<bindings::Value> value = valueOf(index, bytes.data(), length);
        if (!value)
            return std::nullopt;
        input.push_back(std::move(*value));
        bytes.remove_prefix(length);
    }
    return input;
}

} // namespace thorough

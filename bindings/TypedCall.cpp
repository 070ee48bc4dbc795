#include "bindings/TypedCall.h"

#include "bindings/DynamicCall.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace bindings {
namespace {

// An argument read from where DynamicCall's argument array points for it.
template <class T>
T argument(void* const* arguments, std::size_t index)
{
    T value;
    std::memcpy(&value, arguments[index], sizeof value);
    return value;
}

template <class T>
void store(RawResult& result, T value)
{
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(int64_t)) {
        // As the general call leaves it: the whole register, sign-extended.
        const auto wide = static_cast<int64_t>(value);
        std::memcpy(result.bytes, &wide, sizeof wide);
    } else {
        std::memcpy(result.bytes, &value, sizeof value);
    }
}

template <class F>
struct Direct;

template <class R, class... P>
struct Direct<R(P...)> {
    static void invoke(void* address, void* const* arguments, RawResult& result)
    {
        invokeWith(address, arguments, result, std::index_sequence_for<P...>{});
    }

    template <std::size_t... I>
    static void invokeWith(void* address, void* const* arguments, RawResult& result, std::index_sequence<I...>)
    {
        const auto routine = reinterpret_cast<R (*)(P...)>(address);
        if constexpr (std::is_void_v<R>)
            routine(argument<P>(arguments, I)...);
        else
            store(result, routine(argument<P>(arguments, I)...));
        (void)arguments;
    }
};

struct Row {
    std::string_view name;
    TypedInvoker invoker;
};

constexpr Row Rows[] = {
#define TARNWELL_ROUTINE(result, name, params, args) {#name, &Direct<result params>::invoke},
#include "bindings/TarnwellRoutines.def"
};

} // namespace

TypedInvoker typedInvoker(const Signature& signature)
{
    if (tableRow(signature) == nullptr)
        return nullptr;
    for (const Row& typed : Rows)
        if (typed.name == signature.name)
            return typed.invoker;
    return nullptr;
}

} // namespace bindings

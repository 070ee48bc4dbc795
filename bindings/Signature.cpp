#include "bindings/Signature.h"

#include "bindings/RoutineId.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace bindings {

std::string_view sqlName(Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) case Type::name: return sql;
#include "bindings/Types.def"
    }
    return "";
}

bool passesByValue(Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) \
    case Type::name: return storage > 0 && std::string_view(#ffi) != "none";
#include "bindings/Types.def"
    }
    return false;
}

bool isText(Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) \
    case Type::name: return std::is_same_v<alternative, std::string>;
#include "bindings/Types.def"
    }
    return false;
}

std::string_view kindOf(Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) case Type::name: return kind;
#include "bindings/Types.def"
    }
    return "";
}

std::string_view valueBytes(const Value& value)
{
    return std::visit([](const auto& v) -> std::string_view {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
            return {};
        else if constexpr (std::is_same_v<T, std::string>)
            return v;
        else
            return std::string_view(reinterpret_cast<const char*>(&v), sizeof v);
    }, value);
}

namespace {

template <class T, std::size_t Storage>
Value loaded(const void* from)
{
    if constexpr (Storage == 0) {
        return std::monostate{};
    } else {
        static_assert(sizeof(T) == Storage, "Types.def: a storage size that is not its alternative's");
        T value;
        std::memcpy(&value, from, sizeof value);
        return value;
    }
}

} // namespace

Value scalarValue(Type type, const void* from)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) \
    case Type::name: return loaded<alternative, storage>(from);
#include "bindings/Types.def"
    }
    return std::monostate{};
}

std::size_t scalarSize(Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) case Type::name: return storage;
#include "bindings/Types.def"
    }
    return 0;
}

namespace {

// The table's rows with the lengths it declares its texts with.
std::vector<Signature> declaredTable()
{
    std::vector<Signature> table = {
#define TARNWELL_ROUTINE(result, name, params, args) SignatureOf<result params>::make(#name),
#include "bindings/TarnwellRoutines.def"
    };
    for (Signature& row : table) {
        for (Parameter& p : row.parameters)
            if (p.type == Type::Text)
                p.length = TableTextLengths.argument;
        if (row.result.type == Type::Text)
            row.result.length = TableTextLengths.result;
    }
    return table;
}

} // namespace

const std::vector<Signature>& tarnwellSignatures()
{
    static const std::vector<Signature> table = declaredTable();
    return table;
}

const Signature* findSignature(const std::vector<Signature>& table, std::string_view name)
{
    auto found = std::find_if(table.begin(), table.end(), [&](const Signature& s) { return s.name == name; });
    // The pointer leads into the caller's table and dangles once that vector is destroyed or
    // reallocated.
    return found != table.end() ? &*found : nullptr;
}

const Signature* tableRow(const Signature& signature)
{
    const auto same = [](const Parameter& a, const Parameter& b) { return a.type == b.type && a.passing == b.passing; };
    const Signature* row = findSignature(tarnwellSignatures(), signature.name);
    if (row == nullptr || !same(row->result, signature.result) || row->parameters.size() != signature.parameters.size())
        return nullptr;
    for (std::size_t i = 0; i < row->parameters.size(); ++i)
        if (!same(row->parameters[i], signature.parameters[i]))
            return nullptr;
    return row;
}

} // namespace bindings

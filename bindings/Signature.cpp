#include "bindings/Signature.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace bindings {

std::string_view sqlName(Type type)
{
    switch (type) {
    case Type::Integer: return "INTEGER";
    case Type::Double: return "DOUBLE PRECISION";
    case Type::Date: return "TIMESTAMP";
    case Type::Text: return "CSTRING";
    case Type::SmallInt: return "SMALLINT";
    case Type::BigInt: return "BIGINT";
    case Type::Float: return "FLOAT";
    case Type::SqlDate: return "DATE";
    case Type::SqlTime: return "TIME";
    case Type::Void: return "";
    case Type::Char: return "CHAR";
    case Type::VarChar: return "VARCHAR";
    case Type::Blob: return "BLOB";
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

Value scalarValue(Type type, const void* from)
{
    switch (type) {
    case Type::Integer: { int32_t v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::Double: { double v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::SmallInt: { int16_t v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::BigInt: { int64_t v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::Float: { float v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::SqlDate: { int32_t v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::SqlTime: { uint32_t v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::Date: { ISC_QUAD v; std::memcpy(&v, from, sizeof v); return v; }
    case Type::Text:
    case Type::Void:
    case Type::Char:
    case Type::VarChar:
    case Type::Blob: break;
    }
    return std::monostate{};
}

std::size_t scalarSize(Type type)
{
    switch (type) {
    case Type::SmallInt: return 2;
    case Type::Integer: case Type::SqlDate: case Type::SqlTime: case Type::Float: return 4;
    case Type::Double: case Type::BigInt: case Type::Date: return 8;
    case Type::Text: case Type::Void: case Type::Char: case Type::VarChar: case Type::Blob: break;
    }
    return 0;
}

const std::vector<Signature>& tarnwellSignatures()
{
    static const std::vector<Signature> table = {
#define TARNWELL_ROUTINE(result, name, params, args) SignatureOf<result params>::make(#name),
#include "bindings/TarnwellRoutines.def"
    };
    return table;
}

const Signature* findSignature(const std::vector<Signature>& table, std::string_view name)
{
    auto found = std::find_if(table.begin(), table.end(), [&](const Signature& s) { return s.name == name; });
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

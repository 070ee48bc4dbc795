#include "bindings/Signature.h"

#include <algorithm>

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

} // namespace bindings

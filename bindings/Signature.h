// What a routine takes and gives, as the database server sees it: each
// argument's type and how it is passed, and the result's. The routine table
// of the bundled library is derived from TarnwellRoutines.def; a table read
// from a declaration script has the same form.
#pragma once

#include "bindings/ibase.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bindings {

// Integer: int32_t; Double; Date: ISC_QUAD, the day and the time of day;
// Text: NUL-terminated single-byte text; SmallInt: int16_t; BigInt: int64_t;
// Float; SqlDate: int32_t day number alone; SqlTime: uint32_t time of day
// alone; Void: no result; Char: CHAR(n), exactly n bytes, blank-padded, no
// NUL; VarChar: VARCHAR(n), a 16-bit byte count, then up to n bytes; Blob:
// only the engine can pass one. Types.def says the rest of each.
enum class Type : uint8_t {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) name,
#include "bindings/Types.def"
};

enum class Passing : uint8_t {
    Reference,  // the address of the value
    Value,      // the value itself
    Descriptor, // the address of a descriptor of the value
};

struct Parameter {
    Type type = Type::Integer;
    Passing passing = Passing::Reference;
    int length = 0; // the declared text length, 0 when none was declared
};

struct Signature {
    std::string name;
    Parameter result;
    std::vector<Parameter> parameters;
};

// A value of one of the types above; monostate is SQL's null (or a null
// address where a result is read).
using Value = std::variant<std::monostate, int32_t, double, ISC_QUAD, std::string, int16_t, int64_t, float, uint32_t>;

// The bytes of a value where they are: a text's characters (no NUL), a
// scalar's object representation; none for null.
std::string_view valueBytes(const Value& value);

// "INTEGER", "DOUBLE PRECISION", "TIMESTAMP", "CSTRING", ...: the SQL name of a type.
std::string_view sqlName(Type type);

// A fixed-size value of `type` read from the bytes at `from`, which hold at
// least scalarSize(type) of them; monostate for a type of no fixed size
// (texts, blobs, no result).
Value scalarValue(Type type, const void* from);
// The bytes a value of `type` takes; 0 for a type of no fixed size.
std::size_t scalarSize(Type type);
// Whether `type` is a text (CSTRING, CHAR, VARCHAR): a value held as a
// std::string, passed in a buffer of its declared length.
bool isText(Type type);
// Whether a value of `type` can be passed by value (BY VALUE).
bool passesByValue(Type type);
// "a whole number", "a date", ...: what a value of `type` is, for a message.
std::string_view kindOf(Type type);

namespace detail {
template <class T>
struct ParameterOf;
template <> struct ParameterOf<const int32_t*> { static constexpr Parameter value{Type::Integer, Passing::Reference}; };
template <> struct ParameterOf<const double*> { static constexpr Parameter value{Type::Double, Passing::Reference}; };
template <> struct ParameterOf<const ISC_QUAD*> { static constexpr Parameter value{Type::Date, Passing::Reference}; };
template <> struct ParameterOf<const char*> { static constexpr Parameter value{Type::Text, Passing::Reference}; };

template <class T>
struct ResultOf;
template <> struct ResultOf<int32_t> { static constexpr Parameter value{Type::Integer, Passing::Value}; };
template <> struct ResultOf<double> { static constexpr Parameter value{Type::Double, Passing::Value}; };
template <> struct ResultOf<const ISC_QUAD*> { static constexpr Parameter value{Type::Date, Passing::Reference}; };
template <> struct ResultOf<const char*> { static constexpr Parameter value{Type::Text, Passing::Reference}; };
} // namespace detail

// The signature of a C function type of the bundled library's kinds.
template <class Function>
struct SignatureOf;
template <class Result, class... Args>
struct SignatureOf<Result(Args...)> {
    static Signature make(std::string name)
    {
        return Signature{std::move(name), detail::ResultOf<Result>::value, {detail::ParameterOf<Args>::value...}};
    }
};

// The 63 routines of the bundled library in the order of TarnwellRoutines.def,
// each text with the length the table declares (TableTextLengths).
const std::vector<Signature>& tarnwellSignatures();

// The entry named `name`, or null.
const Signature* findSignature(const std::vector<Signature>& table, std::string_view name);

// The row of tarnwellSignatures() that `signature` is, type for type and
// passing for passing, or null.
const Signature* tableRow(const Signature& signature);

} // namespace bindings

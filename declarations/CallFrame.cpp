#include "declarations/CallFrame.h"

#include "bindings/FaultGuard.h"
#include "bindings/ibase.h"
#include "support/Failure.h"
#include "thorough/Placement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace declarations {

using bindings::Parameter;
using bindings::Passing;
using bindings::Type;
using bindings::Value;

namespace {

// The bytes a value of `p` takes in memory: a CSTRING with its NUL, a
// VARCHAR with its count.
std::size_t storageSize(const Parameter& p)
{
    switch (p.type) {
    case Type::SmallInt: return 2;
    case Type::Integer: case Type::SqlDate: case Type::SqlTime: case Type::Float: return 4;
    case Type::BigInt: case Type::Double: case Type::Date: return 8;
    case Type::Text: return static_cast<std::size_t>(p.length) + 1;
    case Type::Char: return static_cast<std::size_t>(p.length);
    case Type::VarChar: return static_cast<std::size_t>(p.length) + 2;
    case Type::Void: case Type::Blob: break;
    }
    return 0;
}

// The bytes of a value as an argument passes them: a text only as long as
// it is (the server passes no more), a CHAR padded to its length.
std::string encode(const Parameter& p, const Value& value)
{
    std::string bytes;
    if (const auto* text = std::get_if<std::string>(&value)) {
        switch (p.type) {
        case Type::Text: return *text + '\0';
        case Type::Char: {
            std::string padded = text->substr(0, static_cast<std::size_t>(p.length));
            padded.resize(static_cast<std::size_t>(p.length), ' ');
            return padded;
        }
        case Type::VarChar: {
            const uint16_t count = static_cast<uint16_t>(std::min<std::size_t>(text->size(), static_cast<std::size_t>(p.length)));
            bytes.assign(reinterpret_cast<const char*>(&count), 2);
            return bytes + text->substr(0, count);
        }
        default: return bytes;
        }
    }
    std::visit([&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (!std::is_same_v<T, std::monostate> && !std::is_same_v<T, std::string>)
            bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
    }, value);
    return bytes;
}

uint8_t dtypeOf(Type type)
{
    switch (type) {
    case Type::SmallInt: return dtype::Short;
    case Type::Integer: return dtype::Long;
    case Type::BigInt: return dtype::Int64;
    case Type::Float: return dtype::Real;
    case Type::Double: return dtype::Double;
    case Type::SqlDate: return dtype::SqlDate;
    case Type::SqlTime: return dtype::SqlTime;
    case Type::Date: return dtype::Timestamp;
    case Type::Text: return dtype::CString;
    case Type::Char: return dtype::Text;
    case Type::VarChar: return dtype::Varying;
    case Type::Blob: return dtype::Blob;
    case Type::Void: break;
    }
    return 0;
}

template <class T>
T load(const unsigned char* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

// The value at `address` of descriptor type `type` and `length` bytes; the
// caller guards the reads.
Value readTyped(uint8_t type, const unsigned char* address, std::size_t length)
{
    switch (type) {
    case dtype::Short: return load<int16_t>(address);
    case dtype::Long: case dtype::SqlDate: return load<int32_t>(address);
    case dtype::Int64: return load<int64_t>(address);
    case dtype::Real: return load<float>(address);
    case dtype::Double: return load<double>(address);
    case dtype::SqlTime: return load<uint32_t>(address);
    case dtype::Timestamp: return load<ISC_QUAD>(address);
    case dtype::Text: return std::string(reinterpret_cast<const char*>(address), length);
    case dtype::CString:
        return std::string(reinterpret_cast<const char*>(address), strnlen(reinterpret_cast<const char*>(address), length));
    case dtype::Varying: {
        const uint16_t count = load<uint16_t>(address);
        if (length >= 2 && count > length - 2)
            throw Failure("a VARCHAR of " + std::to_string(count) + " bytes in a buffer of " + std::to_string(length - 2));
        return std::string(reinterpret_cast<const char*>(address) + 2, count);
    }
    default: throw Failure("a descriptor of unknown type " + std::to_string(type));
    }
}

// The value a descriptor holds. A function may give a whole number another
// scale than `scale`, the declared one, and the server reads the number as
// the descriptor says: such a number is its decimal text.
Value readDescriptor(const ValueDescriptor* descriptor, const char* routine, int scale)
{
    if (descriptor == nullptr)
        return std::monostate{};
    int8_t given = 0;
    Value value = bindings::guardedCall<bindings::ResultUse::Unread>(routine, [&]() -> Value {
        const ValueDescriptor d = *descriptor;
        if ((d.flags & DescriptorNull) != 0)
            return std::monostate{};
        if (d.address == nullptr)
            throw Failure("a descriptor with no address and no null flag");
        given = d.scale;
        return readTyped(d.dtype, d.address, d.length);
    });
    // The descriptor's scale is negative for digits after the point.
    if (scale + given == 0)
        return value;
    return std::visit([&](auto v) -> Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>)
            return decimalText(v, -given);
        else
            return v;
    }, value);
}

} // namespace

struct CallFrame::Slot {
    thorough::GuardedBytes bytes; // placed for an argument by address or descriptor, unless a null by reference
    unsigned char* data = nullptr;
    std::size_t size = 0;
    alignas(16) unsigned char scalar[16] = {};
    ValueDescriptor descriptor{};
    void* pointer = nullptr; // what is passed for a reference or descriptor: an address
    ValueDescriptor originalDescriptor{};
};

CallFrame::CallFrame(const Declaration& declaration, const std::vector<Value>& arguments) : declaration_(declaration)
{
    const auto& parameters = declaration.signature.parameters;
    if (arguments.size() != parameters.size())
        throw Failure(declaration.signature.name + " takes " + std::to_string(parameters.size()) + " arguments, not "
                      + std::to_string(arguments.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& p = parameters[i];
        const bool result = declaration.returnsParameter == static_cast<int>(i + 1);
        auto slot = std::make_unique<Slot>();
        const bool null = !result && std::holds_alternative<std::monostate>(arguments[i]);
        const std::string bytes = result || null ? std::string() : encode(p, arguments[i]);
        if (p.passing == Passing::Value) {
            std::memcpy(slot->scalar, bytes.data(), std::min(bytes.size(), sizeof slot->scalar));
            passed_.push_back(slot->scalar);
        } else {
            // A result's buffer and a descriptor's value have their declared
            // size, as the server gives them; an argument by address is only
            // as long as its value, so that reading past it faults.
            const bool declaredSize = result || null || p.passing == Passing::Descriptor;
            const std::size_t size = declaredSize ? storageSize(p) : bytes.size();
            if (!(p.passing == Passing::Reference && null)) {
                std::string placed = bytes.substr(0, size);
                placed.resize(size, '\0');
                slot->data = static_cast<unsigned char*>(slot->bytes.place(placed));
                slot->size = size;
            }
            if (p.passing == Passing::Descriptor) {
                ValueDescriptor& d = slot->descriptor;
                d.dtype = dtypeOf(p.type);
                d.scale = static_cast<int8_t>(-declaration.arguments[i].scale);
                d.length = static_cast<uint16_t>(size);
                d.flags = static_cast<uint16_t>(DescriptorNullable | (null ? DescriptorNull : 0));
                d.address = slot->data;
                slot->pointer = &d;
            } else {
                slot->pointer = slot->data;
            }
            passed_.push_back(&slot->pointer);
        }
        slot->originalDescriptor = slot->descriptor;
        slots_.push_back(std::move(slot));
    }
}

CallFrame::~CallFrame() = default;

Answer CallFrame::call(const bindings::DynamicCall& function, bool freeResult)
{
    const Declaration& d = declaration_;
    const char* routine = d.signature.name.c_str();
    Answer answer;
    try {
        const bindings::RawResult raw = function.invoke(passed_.data());
        if (d.returnsParameter > 0) {
            const Slot& slot = *slots_[static_cast<std::size_t>(d.returnsParameter - 1)];
            const Parameter& p = d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)];
            if (p.passing == Passing::Descriptor) {
                answer.value = readDescriptor(&slot.descriptor, routine,
                                              d.arguments[static_cast<std::size_t>(d.returnsParameter - 1)].scale);
            } else {
                answer.value = bindings::guardedCall<bindings::ResultUse::Unread>(routine, [&] {
                    return readTyped(dtypeOf(p.type), slot.data, slot.size);
                });
            }
            return answer;
        }
        const Parameter& r = d.signature.result;
        void* address = nullptr;
        std::memcpy(&address, raw.bytes, sizeof address);
        if (r.passing == Passing::Descriptor) {
            answer.value = readDescriptor(static_cast<const ValueDescriptor*>(address), routine, d.result.scale);
        } else if (r.passing == Passing::Reference && (r.type == Type::Char || r.type == Type::VarChar)) {
            if (address != nullptr)
                answer.value = bindings::guardedCall<bindings::ResultUse::Unread>(routine, [&] {
                    return readTyped(dtypeOf(r.type), static_cast<const unsigned char*>(address), storageSize(r));
                });
        } else {
            answer.value = function.read(raw);
        }
        if (d.freeIt && freeResult && address != nullptr)
            // The client's ib_util_malloc takes from the C library's heap; the
            // server gives a FREE_IT result back to the same heap.
            std::free(address);
    } catch (const Failure& failure) {
        answer.fault = failure.what();
    }
    return answer;
}

std::string CallFrame::changedArguments() const
{
    std::string changed;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (declaration_.returnsParameter == static_cast<int>(i + 1))
            continue;
        const Slot& slot = *slots_[i];
        const bool bytesChanged = slot.data != nullptr && !slot.bytes.unchanged();
        const bool descriptorChanged = std::memcmp(&slot.descriptor, &slot.originalDescriptor, sizeof slot.descriptor) != 0;
        if (bytesChanged || descriptorChanged) {
            if (!changed.empty())
                changed += ", ";
            changed += "argument " + std::to_string(i + 1) + " ("
                       + typeText(declaration_.signature.parameters[i], declaration_.arguments[i]) + ")";
        }
    }
    return changed;
}

namespace {

std::string quoted(const std::string& text)
{
    std::string shown = "'";
    if (text.size() > 40)
        return quoted(text.substr(0, 20)) + "... (" + std::to_string(text.size()) + " bytes)";
    for (unsigned char c : text) {
        if (c == '\'') {
            shown += "''";
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "'";
}

std::string timeText(uint32_t ticks)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u.%04u", ticks / 36000000u, ticks / 600000u % 60u, ticks / 10000u % 60u,
                  ticks % 10000u);
    return text;
}

std::string dateText(ISC_QUAD date, bool withTime)
{
    std::tm tm{};
    ibase::isc_decode_date(&date, &tm);
    std::string text = std::to_string(tm.tm_mon + 1) + "/" + std::to_string(tm.tm_mday) + "/" + std::to_string(tm.tm_year + 1900);
    if (withTime && date.time != 0)
        text += " " + timeText(date.time);
    return text;
}

} // namespace

std::string valueText(const Value& value, const Parameter& parameter, const Declared& declared)
{
    return std::visit([&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            return "NULL";
        } else if constexpr (std::is_same_v<T, std::string>) {
            return quoted(v);
        } else if constexpr (std::is_same_v<T, ISC_QUAD>) {
            return dateText(v, true);
        } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", static_cast<double>(v));
            return text;
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            return parameter.type == Type::SqlTime ? timeText(v) : std::to_string(v);
        } else {
            if (parameter.type == Type::SqlDate)
                return dateText(ISC_QUAD{static_cast<int32_t>(v), 0}, false);
            return decimalText(static_cast<int64_t>(v), declared.scale);
        }
    }, value);
}

std::string callText(const Declaration& declaration, const std::vector<Value>& arguments)
{
    std::string text = declaration.signature.name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += ", ";
        if (declaration.returnsParameter == static_cast<int>(i + 1))
            text += "<result>";
        else
            text += valueText(arguments[i], declaration.signature.parameters[i], declaration.arguments[i]);
    }
    return text + ")";
}

} // namespace declarations

#include "bindings/DynamicCall.h"

#include "bindings/FaultGuard.h"
#include "bindings/TypedCall.h"
#include "support/Failure.h"

#include <cstring>
#include <type_traits>
#include <ffi.h>

namespace bindings {
namespace {

// Types.def's names of libffi's types; none for a type not passed by value.
namespace ffi {
ffi_type* const sint16_ = &ffi_type_sint16;
ffi_type* const sint32_ = &ffi_type_sint32;
ffi_type* const uint32_ = &ffi_type_uint32;
ffi_type* const sint64_ = &ffi_type_sint64;
ffi_type* const float_ = &ffi_type_float;
ffi_type* const double_ = &ffi_type_double;
ffi_type* const void_ = &ffi_type_void;
ffi_type* const none_ = nullptr;
} // namespace ffi

ffi_type* valueType(Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffiType, descriptor, alternative, kind) case Type::name: return ffi::ffiType##_;
#include "bindings/Types.def"
    }
    return nullptr;
}

// Used for the result as well as the parameters, so a by-value text result is refused at
// construction, before a call is made.
ffi_type* passedType(const Parameter& parameter, const std::string& routine)
{
    if (parameter.passing != Passing::Value)
        return &ffi_type_pointer;
    if (ffi_type* type = valueType(parameter.type))
        return type;
    throw Failure("Routine " + routine + ": a " + std::string(sqlName(parameter.type)) + " cannot be passed by value");
}

// libffi widens integer results to a whole register; a float is left as it is.
template <class T>
T narrowed(const RawResult& result)
{
    if constexpr (std::is_integral_v<T> && sizeof(T) < sizeof(ffi_arg)) {
        ffi_sarg wide;
        std::memcpy(&wide, result.bytes, sizeof wide);
        return static_cast<T>(wide);
    } else {
        T value;
        std::memcpy(&value, result.bytes, sizeof value);
        return value;
    }
}

// A result by value of a type of `Storage` bytes as its alternative T;
// monostate for a type of none.
template <class T, std::size_t Storage>
Value byValue(const RawResult& result)
{
    if constexpr (Storage == 0)
        return std::monostate{};
    else
        return narrowed<T>(result);
}

} // namespace

struct DynamicCall::Interface {
    Signature signature;
    void* address = nullptr;
    std::vector<ffi_type*> types;
    ffi_cif cif{};
    TypedInvoker typed = nullptr; // a routine of the table: called directly
};

DynamicCall::DynamicCall(const Signature& signature, void* address) : interface_(std::make_unique<Interface>())
{
    Interface& in = *interface_;
    in.signature = signature;
    in.address = address;
    for (const Parameter& parameter : signature.parameters)
        in.types.push_back(passedType(parameter, signature.name));
    ffi_type* result = passedType(signature.result, signature.name);
    if (ffi_prep_cif(&in.cif, FFI_DEFAULT_ABI, static_cast<unsigned>(in.types.size()), result, in.types.data()) != FFI_OK)
        throw Failure("Routine " + signature.name + " cannot be called: its signature is not supported");
    in.typed = typedInvoker(signature);
}

// Defaulted here because unique_ptr needs the complete Interface to delete it. A moved-from object
// holds no Interface and may only be destroyed or assigned to.
DynamicCall::~DynamicCall() = default;
DynamicCall::DynamicCall(DynamicCall&&) noexcept = default;
DynamicCall& DynamicCall::operator=(DynamicCall&&) noexcept = default;

const Signature& DynamicCall::signature() const { return interface_->signature; }

RawResult DynamicCall::invoke(void* const* arguments) const
{
    const Interface& in = *interface_;
    RawResult result;
    guardedCall<ResultUse::Unread>(in.signature.name.c_str(), [&] {
        if (in.typed != nullptr)
            in.typed(in.address, arguments, result);
        else
            ffi_call(const_cast<ffi_cif*>(&in.cif), FFI_FN(in.address), result.bytes, const_cast<void**>(arguments));
        return 0;
    });
    return result;
}

Value DynamicCall::read(const RawResult& result) const
{
    const Parameter& shape = interface_->signature.result;
    const char* routine = interface_->signature.name.c_str();
    if (shape.passing == Passing::Value) {
        switch (shape.type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) \
        case Type::name: return byValue<alternative, storage>(result);
#include "bindings/Types.def"
        }
    }
    const void* address;
    std::memcpy(&address, result.bytes, sizeof address);
    if (address == nullptr)
        return std::monostate{};
    if (shape.type == Type::Text) {
        const char* text = static_cast<const char*>(address);
        const std::size_t length = guardedCall<ResultUse::Unread>(routine, [text] { return strnlen(text, MaxTextResult); });
        if (length == MaxTextResult)
            throw Failure(std::string("Routine ") + routine + " returned a text with no end within 64 MiB");
        std::string copy(length, '\0');
        guardedCall<ResultUse::Unread>(routine, [&] { std::memcpy(copy.data(), text, length); return 0; });
        return copy;
    }
    alignas(8) unsigned char bytes[8] = {};
    const std::size_t size = scalarSize(shape.type);
    guardedCall<ResultUse::Unread>(routine, [&] { std::memcpy(bytes, address, size); return 0; });
    return scalarValue(shape.type, bytes);
}

namespace {

// One argument's storage: the value itself, and its address for passing
// by reference.
struct Slot {
    alignas(16) unsigned char scalar[16] = {};
    std::string text;
    const void* address = nullptr;
};

// Copies the alternative the value holds, with no conversion, so it must already match the
// parameter's type. A null leaves the scalar zeroed: by reference the routine gets a null address,
// by value a zero.
void store(Slot& slot, const Parameter& parameter, const Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value)) {
        slot.text = *text;
        slot.address = slot.text.c_str();
        return;
    }
    if (std::holds_alternative<std::monostate>(value)) {
        slot.address = nullptr;
        return;
    }
    std::visit([&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (!std::is_same_v<T, std::monostate> && !std::is_same_v<T, std::string>)
            std::memcpy(slot.scalar, &v, sizeof v);
    }, value);
    slot.address = slot.scalar;
    (void)parameter;
}

} // namespace

Value DynamicCall::call(const std::vector<Value>& arguments) const
{
    const Signature& signature = interface_->signature;
    if (arguments.size() != signature.parameters.size())
        throw Failure("Routine " + signature.name + " takes " + std::to_string(signature.parameters.size())
                      + " arguments, not " + std::to_string(arguments.size()));
    // Sized once and never grown: each address may point into its own slot, and moving a slot
    // would leave it dangling.
    std::vector<Slot> slots(arguments.size());
    std::vector<void*> passed(arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const Parameter& parameter = signature.parameters[i];
        store(slots[i], parameter, arguments[i]);
        // libffi wants a pointer to whatever is passed. For an integer 7 by reference, scalar
        // holds 7, address points at scalar, and the entry here points at address.
        passed[i] = parameter.passing == Passing::Value ? static_cast<void*>(slots[i].scalar)
                                                        : static_cast<void*>(&slots[i].address);
    }
    // The slots outlive read(), so a routine may return the address of one of its own arguments.
    return read(invoke(passed.data()));
}

} // namespace bindings

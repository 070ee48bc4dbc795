#include "thorough/ServerFrame.h"

#include "bindings/Descriptor.h"
#include "bindings/FaultGuard.h"
#include "thorough/ResultBlocks.h"
#include "thorough/ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <link.h>
#include <malloc.h>

namespace thorough {

using bindings::Parameter;
using bindings::Passing;
using bindings::isText;
using bindings::Type;
using bindings::Value;
using bindings::ValueDescriptor;

namespace {

std::size_t declaredLength(const Parameter& p) { return static_cast<std::size_t>(std::max(p.length, 0)); }


// The bytes of the server's buffer for `p`: a CSTRING with its NUL, a
// VARCHAR with its count.
std::size_t storageSize(const Parameter& p)
{
    switch (p.type) {
    case Type::Text: return declaredLength(p) + 1;
    case Type::Char: return declaredLength(p);
    case Type::VarChar: return declaredLength(p) + 2;
    default: return bindings::scalarSize(p.type);
    }
}

// Places a value as an argument holds it, in a buffer of `size` bytes at
// least (each value's own size when 0): a CSTRING with zeros after it (its
// NUL the first), a CHAR blank-padded, a VARCHAR its count first; a text
// cut to a declared length, as the server passes no more. Only a VARCHAR
// builds its bytes: a placement costs what its value does.
unsigned char* placeValue(GuardedBytes& bytes, const Parameter& p, const Value& value, std::size_t size)
{
    const std::string_view whole = bindings::valueBytes(value);
    if (!std::holds_alternative<std::string>(value))
        return static_cast<unsigned char*>(bytes.place(whole, size));
    const std::string_view text = p.length > 0 ? whole.substr(0, declaredLength(p)) : whole;
    switch (p.type) {
    case Type::Char: return static_cast<unsigned char*>(bytes.place(text, std::max(size, declaredLength(p)), ' '));
    case Type::VarChar: {
        const auto count = static_cast<uint16_t>(std::min<std::size_t>(text.size(), UINT16_MAX));
        std::string counted(reinterpret_cast<const char*>(&count), 2);
        counted.append(text.substr(0, count));
        // The count is read as a 16-bit number: the server's buffers put it
        // at an even address, and so does this one (a buffer ends at a page).
        const std::size_t even = (std::max(size, counted.size()) + 1) / 2 * 2;
        return static_cast<unsigned char*>(bytes.place(counted, even));
    }
    default: return static_cast<unsigned char*>(bytes.place(text, std::max(size, text.size() + 1)));
    }
}

uint8_t dtypeOf(Type type)
{
    switch (type) {
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) \
    case Type::name: return bindings::dtype::descriptor;
#include "bindings/Types.def"
    }
    return bindings::dtype::None;
}

// The type of a descriptor's dtype; Void for one of no type.
Type typeOfDtype(uint8_t dtype)
{
#define TARNWELL_TYPE(name, sql, storage, ffi, descriptor, alternative, kind) \
    if (dtype == bindings::dtype::descriptor)                                 \
        return Type::name;
#include "bindings/Types.def"
    return Type::Void;
}

template <class T>
T load(const unsigned char* from)
{
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

// Said of a text result the server cuts short.
std::string truncation(std::size_t expected, std::size_t actual)
{
    return refusedText("string right truncation, expected length " + std::to_string(expected) + ", actual "
                       + std::to_string(actual));
}

// The value at `address` of descriptor type `type` in a buffer of `length`
// bytes; the caller guards the reads. A VARCHAR whose count passes its
// buffer is null, its count in `overlong`.
Value readTyped(uint8_t type, const unsigned char* address, std::size_t length, std::size_t& overlong)
{
    namespace d = bindings::dtype;
    if (const Type fixed = typeOfDtype(type); bindings::scalarSize(fixed) > 0)
        return bindings::scalarValue(fixed, address);
    switch (type) {
    case d::Text: return std::string(reinterpret_cast<const char*>(address), length);
    case d::CString:
        return std::string(reinterpret_cast<const char*>(address), strnlen(reinterpret_cast<const char*>(address), length));
    case d::Varying: {
        const uint16_t count = load<uint16_t>(address);
        if (length >= 2 && count > length - 2) {
            overlong = count;
            return std::monostate{};
        }
        return std::string(reinterpret_cast<const char*>(address) + 2, count);
    }
    default: throw Failure("returned a descriptor of unknown type " + std::to_string(type));
    }
}

// Refuses a VARCHAR result whose count passes its buffer of `length` bytes.
void refuseOverlong(std::size_t overlong, std::size_t length)
{
    if (overlong != 0)
        throw Refused("returned a VARCHAR(" + std::to_string(length - 2) + ") result whose count says "
                          + std::to_string(overlong) + ": " + truncation(length - 2, overlong),
                      false);
}

// The value at `address` as readTyped reads it, under the fault guard.
Value guardedRead(const char* routine, uint8_t type, const unsigned char* address, std::size_t length)
{
    std::size_t overlong = 0;
    Value value = bindings::guardedCall<bindings::ResultUse::Unread>(routine, [&] {
        return readTyped(type, address, length, overlong);
    });
    refuseOverlong(overlong, length);
    return value;
}

// The value a descriptor holds. A function may give a whole number another
// scale than the declared `scale`, and the server reads the number as the
// descriptor says: such a number is its decimal text.
Value readDescriptor(const ValueDescriptor* descriptor, const char* routine, int scale)
{
    if (descriptor == nullptr)
        return std::monostate{};
    int8_t given = 0;
    std::size_t overlong = 0, length = 0;
    Value value = bindings::guardedCall<bindings::ResultUse::Unread>(routine, [&]() -> Value {
        const ValueDescriptor d = *descriptor;
        if ((d.flags & bindings::DescriptorNull) != 0)
            return std::monostate{};
        if (d.address == nullptr)
            throw Failure("returned a descriptor with no address and no null flag");
        given = d.scale;
        length = d.length;
        return readTyped(d.dtype, d.address, d.length, overlong);
    });
    refuseOverlong(overlong, length);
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

enum class Segment { None, ReadOnly, Writable };

// The loaded module's segment that holds `address`, of what kind.
Segment segmentOf(const void* address)
{
    struct Search {
        uintptr_t address;
        Segment found = Segment::None;
    } search{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr([](dl_phdr_info* info, std::size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& segment = info->dlpi_phdr[i];
            const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            if (segment.p_type == PT_LOAD && s.address >= start && s.address < start + segment.p_memsz) {
                s.found = (segment.p_flags & PF_W) != 0 ? Segment::Writable : Segment::ReadOnly;
                return 1;
            }
        }
        return 0;
    }, &search);
    return search.found;
}

} // namespace

std::string refusedText(const std::string& engineMessage) { return "the server refuses it: " + engineMessage; }

std::string declaredType(const Parameter& p)
{
    std::string text(bindings::sqlName(p.type));
    if (isText(p.type) && p.length > 0)
        text += "(" + std::to_string(p.length) + ")";
    return text;
}

struct ServerFrame::Slot {
    GuardedBytes bytes;
    alignas(16) unsigned char scalar[16] = {};
    ValueDescriptor descriptor{};
    ValueDescriptor placedDescriptor{};
    void* pointer = nullptr; // what is passed for a reference or descriptor: an address
    bool null = false;
};

ServerFrame::ServerFrame(const bindings::Signature& signature, DeclaredCall shape) : signature_(signature), shape_(std::move(shape))
{
    for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
        slots_.push_back(std::make_unique<Slot>());
        passed_.push_back(nullptr);
    }
}

ServerFrame::~ServerFrame() = default;
ServerFrame::ServerFrame(ServerFrame&&) noexcept = default;

void* const* ServerFrame::place(const Input& input, Fit fit)
{
    wholeNumbers_.clear();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Parameter& p = signature_.parameters[i];
        Slot& slot = *slots_[i];
        const Value& value = i < input.size() ? input[i] : Value{};
        const bool result = shape_.returnsParameter == static_cast<int>(i + 1);
        slot.null = !result && std::holds_alternative<std::monostate>(value);
        std::visit([&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_integral_v<T>)
                wholeNumbers_.push_back(static_cast<int64_t>(v));
        }, value);
        if (p.passing == Passing::Value) {
            const std::string_view bytes = slot.null ? std::string_view() : bindings::valueBytes(value);
            std::memset(slot.scalar, 0, sizeof slot.scalar);
            if (!bytes.empty()) // a null's view has no storage, which memcpy may not be given
                std::memcpy(slot.scalar, bytes.data(), std::min(bytes.size(), sizeof slot.scalar));
            passed_[i] = slot.scalar;
            continue;
        }
        unsigned char* data = nullptr;
        // A descriptor says its buffer's size, so it always has it.
        const bool declared = fit == Fit::Declared || p.passing == Passing::Descriptor;
        if (result)
            data = static_cast<unsigned char*>(slot.bytes.place({}, storageSize(p), static_cast<char>(pattern_)));
        else if (slot.null && p.passing == Passing::Descriptor)
            data = static_cast<unsigned char*>(slot.bytes.place({}, storageSize(p)));
        else if (!slot.null)
            data = placeValue(slot.bytes, p, value, declared ? storageSize(p) : 0);
        if (p.passing == Passing::Descriptor) {
            ValueDescriptor& d = slot.descriptor;
            const int scale = i < shape_.scales.size() ? shape_.scales[i] : 0;
            d = ValueDescriptor{dtypeOf(p.type), static_cast<int8_t>(-scale),
                                static_cast<uint16_t>(std::max(storageSize(p), slot.bytes.buffer().size())), 0,
                                static_cast<uint16_t>(bindings::DescriptorNullable | (slot.null ? bindings::DescriptorNull : 0)),
                                data};
            slot.placedDescriptor = d;
            slot.pointer = &d;
        } else {
            slot.pointer = data;
        }
        passed_[i] = &slot.pointer;
    }
    return passed_.data();
}

void ServerFrame::fillWith(unsigned char pattern) { pattern_ = pattern; }

namespace {

// The heap and ib_util_malloc filled with a pattern while it stands.
class Filling {
public:
    explicit Filling(unsigned char pattern) : pattern_(pattern)
    {
        if (pattern_ == 0)
            return;
        resultblocks::fillWith(pattern_);
#ifdef M_PERTURB
        // glibc fills new memory with the byte's complement, freed memory with the byte.
        mallopt(M_PERTURB, pattern_);
#endif
    }
    ~Filling()
    {
        if (pattern_ == 0)
            return;
        resultblocks::fillWith(0);
#ifdef M_PERTURB
        mallopt(M_PERTURB, 0);
#endif
    }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

private:
    unsigned char pattern_;
};

} // namespace

bool placesTightlyOtherwise(const bindings::Signature& signature)
{
    return std::any_of(signature.parameters.begin(), signature.parameters.end(), [](const Parameter& p) {
        return p.passing == Passing::Reference && isText(p.type) && p.length > 0;
    });
}

Value ServerFrame::call(const bindings::DynamicCall& function, bool freeResult, const std::function<void()>* interlude)
{
    const bindings::RawResult raw = [&] {
        const Filling filling(pattern_);
        return function.invoke(passed_.data());
    }();
    if (interlude != nullptr)
        (*interlude)();
    void* address = nullptr;
    if (signature_.result.passing != Passing::Value)
        std::memcpy(&address, raw.bytes, sizeof address);
    const bool freed = shape_.freeIt && shape_.returnsParameter == 0 && address != nullptr;
    if (freed && !resultblocks::owned(address))
        throw Refused("returned " + whatIsAt(address) + " as its FREE_IT result, which the server frees: "
                          + refusedText("Bad written UDF detected: pointer returned in FREE_IT function was not "
                                        "allocated by ib_util_malloc"),
                      false);
    // Freed as the server frees it, whatever the reading finds.
    struct Release {
        void* block;
        ~Release()
        {
            if (block != nullptr)
                resultblocks::release(block);
        }
    } release{freed && freeResult ? address : nullptr};
    const Value value = readResult(function, raw, address);
    checkAccepted(value);
    return value;
}

Value ServerFrame::readResult(const bindings::DynamicCall& function, const bindings::RawResult& raw, const void* address)
{
    const char* routine = signature_.name.c_str();
    if (shape_.returnsParameter > 0) {
        const auto index = static_cast<std::size_t>(shape_.returnsParameter - 1);
        const Parameter& p = signature_.parameters.at(index);
        const Slot& slot = *slots_[index];
        if (p.passing == Passing::Descriptor)
            return readDescriptor(&slot.descriptor, routine, index < shape_.scales.size() ? shape_.scales[index] : 0);
        const std::string_view buffer = slot.bytes.buffer();
        return guardedRead(routine, dtypeOf(p.type), reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size());
    }
    const Parameter& r = signature_.result;
    if (r.passing == Passing::Descriptor)
        return readDescriptor(static_cast<const ValueDescriptor*>(address), routine, shape_.resultScale);
    if (r.passing == Passing::Reference && (r.type == Type::Char || r.type == Type::VarChar)) {
        if (address == nullptr)
            return std::monostate{};
        return guardedRead(routine, dtypeOf(r.type), static_cast<const unsigned char*>(address), storageSize(r));
    }
    return function.read(raw);
}

void ServerFrame::checkAccepted(const Value& value) const
{
    // An infinity is a result past the range of a double, which the call
    // asked for as much as the function gave it; a NaN is no number at all.
    const auto refuseNotFinite = [](double x) {
        if (std::isnan(x))
            throw Refused("returned NaN: " + refusedText("Invalid floating point value returned by UDF"), false);
        if (std::isinf(x))
            throw Refused(std::string("returned ") + (x < 0 ? "-" : "") + "infinity: "
                              + refusedText("Floating point overflow in result from UDF"),
                          true);
    };
    if (const auto* x = std::get_if<double>(&value))
        refuseNotFinite(*x);
    if (const auto* x = std::get_if<float>(&value))
        refuseNotFinite(static_cast<double>(*x));
    const Parameter& r = shape_.returnsParameter > 0 ? signature_.parameters.at(static_cast<std::size_t>(shape_.returnsParameter - 1))
                                                     : signature_.result;
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr || r.length <= 0 || text->size() <= declaredLength(r))
        return;
    // A text as long as the call asked for is the caller's error as much.
    const bool asked = std::any_of(wholeNumbers_.begin(), wholeNumbers_.end(),
                                   [&](int64_t n) { return n >= static_cast<int64_t>(text->size()); });
    // The server counts a CSTRING result's length in 16 bits: what is left
    // of it within the declared length is what it gives.
    const std::size_t counted = r.type == Type::Text ? text->size() % 65536 : text->size();
    const std::string said = counted <= declaredLength(r)
                                 ? "the server counts a text's length in 16 bits and gives its first " + groupedCount(counted)
                                       + " characters"
                                 : truncation(declaredLength(r), counted);
    throw Refused("returned a text of " + groupedCount(text->size()) + " characters for its " + declaredType(r) + " result"
                      + (asked ? ", as long as the call asked for" : "") + ": " + said,
                  asked);
}

std::string ServerFrame::whatIsAt(const void* address) const
{
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i]->bytes.holds(address))
            return "its argument " + std::to_string(i + 1);
    switch (segmentOf(address)) {
    case Segment::Writable: return "a static buffer of the library";
    case Segment::ReadOnly: return "a constant of the library";
    case Segment::None: break;
    }
    return "a block ib_util_malloc did not allocate";
}

std::optional<std::size_t> ServerFrame::changed() const
{
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (shape_.returnsParameter == static_cast<int>(i + 1))
            continue;
        const Slot& slot = *slots_[i];
        const bool descriptorChanged = signature_.parameters[i].passing == Passing::Descriptor
                                       && std::memcmp(&slot.descriptor, &slot.placedDescriptor, sizeof slot.descriptor) != 0;
        if (descriptorChanged || (!slot.null && !slot.bytes.unchanged()))
            return i;
    }
    return std::nullopt;
}

Value ServerFrame::now(std::size_t index) const
{
    const Parameter& p = signature_.parameters.at(index);
    const Slot& slot = *slots_.at(index);
    if (p.passing == Passing::Value) {
        return bindings::scalarValue(p.type, slot.scalar);
    }
    std::string bytes = slot.bytes.now();
    switch (p.type) {
    case Type::Text: return bytes.substr(0, bytes.find('\0'));
    case Type::Char: return bytes;
    case Type::VarChar: return bytes.size() < 2 ? std::string() : bytes.substr(2);
    default: break;
    }
    bytes.resize(std::max(bytes.size(), bindings::scalarSize(p.type)), '\0');
    return bindings::scalarValue(p.type, bytes.data());
}

namespace {

// Whether a result can hold bytes its function did not write: any result
// given through an address.
bool resultByAddress(const bindings::Signature& signature, const DeclaredCall& declared)
{
    return declared.returnsParameter > 0 || signature.result.passing != Passing::Value;
}

class PartsFrame : public Frame {
public:
    PartsFrame(const bindings::DynamicCall& function, DeclaredCall declared, bool probing)
        : function_(function), probeFillings_(probing && resultByAddress(function.signature(), declared)),
          probeTight_(probing && placesTightlyOtherwise(function.signature())), declaredResult_(declared.returnsParameter),
          frame_(function.signature(), std::move(declared))
    {
    }

    void place(const Input& input) override
    {
        changed_.reset();
        if (probeFillings_ || probeTight_)
            input_ = input;
        frame_.fillWith(probeFillings_ ? FirstFilling : 0);
        frame_.place(input);
    }

    Value call() override
    {
        const Value first = frame_.call(function_, true, interlude());
        // What the first call did to its arguments, before the probes place them again.
        changed_ = frame_.changed();
        if (changed_) {
            changedTo_ = frame_.now(*changed_);
            return first;
        }
        if (probeFillings_) {
            const Value second = again(SecondFilling, Fit::Declared);
            if (!sameValue(first, second) && sameValue(first, again(FirstFilling, Fit::Declared)))
                throw Failure(unwrittenText(first, second, resultOf()).value_or(""));
        }
        if (probeTight_) {
            try {
                again(0, Fit::Tight);
            } catch (const Refused&) {
                // Refused alike in the buffer of the declared size: not the placement's doing.
            } catch (const Failure& failure) {
                if (std::string_view(failure.what()).starts_with("Access violation"))
                    throw Refused(TightFaultText, true);
            }
        }
        return first;
    }

    std::optional<std::size_t> changed() const override { return changed_; }
    Value now(std::size_t index) const override { return changed_ == index ? changedTo_ : frame_.now(index); }

private:
    Value again(unsigned char filling, Fit fit)
    {
        frame_.fillWith(filling);
        frame_.place(input_, fit);
        return frame_.call(function_);
    }

    const Parameter& resultOf() const
    {
        const bindings::Signature& signature = function_.signature();
        return declaredResult_ > 0 ? signature.parameters[static_cast<std::size_t>(declaredResult_ - 1)] : signature.result;
    }

    const bindings::DynamicCall& function_;
    bool probeFillings_;
    bool probeTight_;
    int declaredResult_;
    ServerFrame frame_;
    Input input_;
    std::optional<std::size_t> changed_;
    Value changedTo_;
};

} // namespace

std::unique_ptr<Frame> serverFrame(const bindings::DynamicCall& function, DeclaredCall declared, bool probing)
{
    return std::make_unique<PartsFrame>(function, std::move(declared), probing);
}

std::optional<std::string> unwrittenText(const Value& first, const Value& second, const Parameter& result)
{
    if (sameValue(first, second))
        return std::nullopt;
    // A text's bytes, or a date's or a number's: the same kind and size, byte for byte.
    const std::string_view a = bindings::valueBytes(first), b = bindings::valueBytes(second);
    if (first.index() != second.index() || a.size() != b.size())
        return "gives another answer when the memory it is given holds other bytes: it reads memory it did not write";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return "leaves " + groupedCount(differing) + " byte" + (differing == 1 ? "" : "s") + " of its " + declaredType(result)
           + " result unwritten";
}

} // namespace thorough

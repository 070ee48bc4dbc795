// One call of a declared function as the server makes it: every argument
// built by its type and passing (by address, by value, or as a descriptor
// with its type, length, scale and null flag), each argument's bytes ending
// at an unreadable page so that reading past them faults in the function's
// name, the result read by the declaration, RETURNS PARAMETER n read back
// from that argument, and a FREE_IT result freed as the server frees it.
#pragma once

#include "bindings/DynamicCall.h"
#include "declarations/Declarations.h"
#include "thorough/ValueText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace declarations {

// The value descriptor of the server's external-function interface, as its
// documented layout has it.
struct ValueDescriptor {
    uint8_t dtype;
    int8_t scale;
    uint16_t length;
    int16_t subType;
    uint16_t flags;
    unsigned char* address;
};

namespace dtype {
inline constexpr uint8_t Text = 1, CString = 2, Varying = 3, Short = 8, Long = 9, Real = 11, Double = 12,
                         SqlDate = 14, SqlTime = 15, Timestamp = 16, Blob = 17, Int64 = 19;
}
inline constexpr uint16_t DescriptorNull = 1, DescriptorNullable = 4;

// What a call gave: the value (monostate for NULL), or the fault that ended it.
struct Answer {
    bindings::Value value;
    std::string fault; // empty when the call returned soundly
};

using thorough::decimalText;

// "12.3400", "'abc'", "2/28/2000 12:00:00", "NULL": a value as a report shows it.
std::string valueText(const bindings::Value& value, const bindings::Parameter& parameter, const Declared& declared);

// "ADDDAY(2/28/2000, 1)".
std::string callText(const Declaration& declaration, const std::vector<bindings::Value>& arguments);

class CallFrame {
public:
    // Lays out the arguments; `arguments` holds one value per declared
    // argument (the one RETURNS PARAMETER names is ignored: it gets an empty
    // buffer of its declared size).
    CallFrame(const Declaration& declaration, const std::vector<bindings::Value>& arguments);
    ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    // Calls once under the fault guard. `freeResult` frees a FREE_IT result
    // after it is read, as the server does; without it the caller owns it.
    Answer call(const bindings::DynamicCall& function, bool freeResult = true);

    // The arguments the call changed, other than the result's parameter:
    // "argument 1 (CSTRING(255))"; empty when none.
    std::string changedArguments() const;

private:
    struct Slot;
    const Declaration& declaration_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<void*> passed_;
};

} // namespace declarations

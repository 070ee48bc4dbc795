// One call of a declared function as the server makes it (thorough::ServerFrame),
// and its call and values as a report shows them.
#pragma once

#include "bindings/DynamicCall.h"
#include "declarations/Declarations.h"
#include "thorough/ServerFrame.h"
#include "thorough/ValueText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace declarations {

// What a call gave: the value (monostate for NULL), or the fault that ended it.
struct Answer {
    bindings::Value value;
    std::string fault;   // empty when the call returned soundly
    std::string warning; // a result the server refuses because the call asked for it
};

// What the frame needs of a declaration beyond its signature.
thorough::DeclaredCall declaredCallOf(const Declaration& declaration);

using thorough::decimalText;

// "12.3400", "'abc'", "2/28/2000 12:00:00", "NULL": a value as a report shows it.
std::string valueText(const bindings::Value& value, const bindings::Parameter& parameter, const Declared& declared);

// "ADDDAY(2/28/2000, 1)".
std::string callText(const Declaration& declaration, const std::vector<bindings::Value>& arguments);

// How the parts (thorough/Calls.h) call a declared function: in frames as
// the server makes them, the values part's probing.
class DeclaredShape : public thorough::CallShape {
public:
    explicit DeclaredShape(const Declaration& declaration) : declared_(declaredCallOf(declaration)) {}
    std::unique_ptr<thorough::Frame> frame(const bindings::DynamicCall& function, bool guarded) const override
    {
        return thorough::serverFrame(function, declared_, guarded);
    }

private:
    thorough::DeclaredCall declared_;
};

// A declared function's call in a thorough::ServerFrame, its answer as a value
// or a fault's message.
class CallFrame {
public:
    // Lays out the arguments; `arguments` holds one value per declared
    // argument (the one RETURNS PARAMETER names is ignored: it gets a
    // buffer of its declared size).
    CallFrame(const Declaration& declaration, const std::vector<bindings::Value>& arguments,
              thorough::Fit fit = thorough::Fit::Declared);
    ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    // Calls once under the fault guard. `freeResult` frees a FREE_IT result
    // after it is read, as the server does; without it the caller owns it.
    Answer call(const bindings::DynamicCall& function, bool freeResult = true);

    // See thorough::ServerFrame::fillWith; the arguments are placed again.
    void fillWith(unsigned char pattern);

    // The arguments the call changed, other than the result's parameter:
    // "argument 1 (CSTRING(255))"; empty when none.
    std::string changedArguments() const;

private:
    const Declaration& declaration_;
    std::vector<bindings::Value> arguments_;
    thorough::Fit fit_;
    thorough::ServerFrame frame_;
};

} // namespace declarations

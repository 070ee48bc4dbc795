// One call's arguments placed as the server places them, and its result
// read as the server reads it, for a routine of the table and a declared
// function alike.
//
// An argument by reference or by descriptor sits in a buffer of its
// declared size with a page that cannot be read right after it: a CSTRING
// or VARCHAR zeroed after its value, a CHAR blank-padded. A text of no
// declared length has a buffer of its own size. The tight placement, a
// second probe, ends every argument at its value's last byte instead.
//
// The result is refused where the server refuses it (a NaN or infinite
// double, a text longer than declared, a FREE_IT result that
// ib_util_malloc did not give), in the server's words.
#pragma once

#include "bindings/DynamicCall.h"
#include "bindings/Signature.h"
#include "thorough/Calls.h"
#include "support/Failure.h"
#include "thorough/Inputs.h"
#include "thorough/Placement.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace thorough {

// What only a declaration says of a call; none of it for the routine table.
struct DeclaredCall {
    std::vector<int> scales;  // per parameter: digits after the point (NUMERIC, DECIMAL), or empty
    int resultScale = 0;
    int returnsParameter = 0; // RETURNS PARAMETER n, 1-based; 0 when none
    bool freeIt = false;      // the server frees the result
};

enum class Fit {
    Declared, // each argument in a buffer of its declared size, as the server passes it
    Tight,    // each argument's last byte just before the unreadable page
};

// A result the server would not take. `callersShare` when the call asked
// for it (a text as long as a whole-number argument, a number past the
// range of a double): the caller's error as much as the function's.
class Refused : public Failure {
public:
    Refused(const std::string& message, bool callersShare) : Failure(message), callersShare_(callersShare) {}
    bool callersShare() const { return callersShare_; }

private:
    bool callersShare_;
};

// "the server refuses it: " and the engine's message.
std::string refusedText(const std::string& engineMessage);

class ServerFrame {
public:
    // `signature` must outlive the frame.
    explicit ServerFrame(const bindings::Signature& signature, DeclaredCall shape = {});
    ~ServerFrame();
    ServerFrame(ServerFrame&&) noexcept;
    ServerFrame& operator=(ServerFrame&&) = delete;

    // Places `input` (one value per parameter; a null is a null address, or
    // a descriptor's null flag; the value for RETURNS PARAMETER's argument
    // is ignored: it gets a buffer of its declared size filled with the
    // frame's pattern) and returns the argument array for
    // DynamicCall::invoke. Valid until the next place().
    void* const* place(const Input& input, Fit fit = Fit::Declared);

    // Calls `function` with what place() laid out and reads the result as
    // the server does; with `freeResult`, a FREE_IT result is then freed;
    // `interlude`, when given, runs between the return and the reading.
    // Throws Failure for a fault and Refused for a result the server refuses.
    bindings::Value call(const bindings::DynamicCall& function, bool freeResult = true,
                         const std::function<void()>* interlude = nullptr);

    // The byte a RETURNS PARAMETER buffer and new ib_util_malloc blocks are
    // filled with, and during call() the C library's heap filling
    // (M_PERTURB) where it has one; 0, the first, fills nothing of the
    // heap. Two calls under two patterns give the same answer unless the
    // function leaves bytes of its result unwritten. Takes effect at the
    // next place().
    void fillWith(unsigned char pattern);

    // The first argument the last call changed (RETURNS PARAMETER's aside), or none.
    std::optional<std::size_t> changed() const;
    // Argument `index` as it is now, read back by its type.
    bindings::Value now(std::size_t index) const;

    const bindings::Signature& signature() const { return signature_; }

private:
    struct Slot;
    bindings::Value readResult(const bindings::DynamicCall& function, const bindings::RawResult& raw, const void* address);
    void checkAccepted(const bindings::Value& value) const;
    std::string whatIsAt(const void* address) const;

    const bindings::Signature& signature_;
    DeclaredCall shape_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<void*> passed_;
    std::vector<int64_t> wholeNumbers_; // of the last input: what a text result may have been asked to be
    unsigned char pattern_ = 0;
};

// The two fillings a case is called under (ServerFrame::fillWith).
inline constexpr unsigned char FirstFilling = 0xa5, SecondFilling = 0x5a;

// Whether the tight placement differs from the declared one for some
// argument of `signature` (a text by reference with a declared length):
// only then is it a second probe.
bool placesTightlyOtherwise(const bindings::Signature& signature);

// Said of a call that faults only under the tight placement.
inline constexpr const char* TightFaultText =
    "reads past the end of its value into the zeroed rest of its buffer; Firebird 3 tolerates it";

// "leaves 78 bytes of its CHAR(80) result unwritten": what differs between
// two answers of one call under two fillings, when that is the reason; none
// when they are the same.
std::optional<std::string> unwrittenText(const bindings::Value& first, const bindings::Value& second,
                                         const bindings::Parameter& result);

// A frame of the parts (thorough/Calls.h) whose calls are a ServerFrame's
// of `function` with `declared`. `probing`: each call is made once more
// under the second filling (and the first again when the answers differ)
// and once with its texts placed tightly: the answer following the filling
// is a Failure ("leaves 78 bytes of its CHAR(80) result unwritten"), a fault
// of the tight placement alone a Refused warning (TightFaultText). The
// first call's answer is the answer.
std::unique_ptr<Frame> serverFrame(const bindings::DynamicCall& function, DeclaredCall declared, bool probing);

// "CSTRING(80)", "VARCHAR(16)", "INTEGER": a parameter's type as declared.
std::string declaredType(const bindings::Parameter& parameter);

} // namespace thorough

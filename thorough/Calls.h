// How a subject's inputs become calls: the arguments laid out as the server
// lays them out for that function, the function called, its answer read.
// A routine of the bundled table is called as its signature passes its
// arguments; a function read from a declaration script as its declaration
// says (descriptors, RETURNS PARAMETER n, a FREE_IT result freed after it is
// read). The parts call through these alone, so that every part holds for
// both kinds of subject.
#pragma once

#include "bindings/DynamicCall.h"
#include "thorough/Inputs.h"
#include "thorough/Random.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace thorough {

// One function's arguments, laid out for one call at a time.
class Frame {
public:
    virtual ~Frame() = default;
    // Lays out `input`, replacing what was placed before.
    virtual void place(const Input& input) = 0;
    // Calls with what is placed; the answer, monostate for NULL. A fault of
    // the call (a signal, an exception, an unreadable result) is a Failure
    // naming the routine.
    virtual bindings::Value call() = 0;
    // The first argument the calls changed since place(), or none; and what
    // it holds now, read by its type.
    virtual std::optional<std::size_t> changed() const = 0;
    virtual bindings::Value now(std::size_t index) const = 0;

    // Run between each call's return and the reading of its answer, where
    // the server's thread may be preempted too while other attachments call.
    void setInterlude(std::function<void()> interlude) { interlude_ = std::move(interlude); }

protected:
    const std::function<void()>* interlude() const { return interlude_ ? &interlude_ : nullptr; }

private:
    std::function<void()> interlude_;
};

// How frames are made for a kind of subject.
class CallShape {
public:
    virtual ~CallShape() = default;
    // `guarded`: each argument's bytes end at an unreadable page and writes
    // through them show in changed(); else the arguments are plain storage
    // for calls made many times over.
    virtual std::unique_ptr<Frame> frame(const bindings::DynamicCall& function, bool guarded) const = 0;

    // The subject's inputs from the generator's for `signature`, the
    // subject's: a text no longer than declared, each edge once; for a
    // declaration also NULL where a null can arrive, nothing where RETURNS
    // PARAMETER points.
    virtual std::vector<Input> edges(const bindings::Signature& signature, const std::vector<Input>& generated) const = 0;
    virtual Input fitted(const bindings::Signature& signature, Input generated, Random& chance) const = 0;
};

// The generated inputs of one subject, edges first, then random ones
// without end; the same for the same seed.
class SubjectInputs {
public:
    SubjectInputs(const bindings::Signature& signature, const CallShape* shape, uint64_t seed);

    const std::vector<Input>& edges() const { return edges_; }
    Input random() { return shape_.fitted(signature_, source_.random(), chance_); }

private:
    const bindings::Signature& signature_;
    const CallShape& shape_;
    InputSource source_;
    Random chance_;
    std::vector<Input> edges_;
};

// As the signature passes each argument: by address or by value.
const CallShape& signatureShape();

// A function of the library under test or of the reference, with how it is called.
struct Callee {
    Callee(const bindings::DynamicCall& function, const CallShape* shape = nullptr)
        : function(&function), shape(shape != nullptr ? shape : &signatureShape())
    {
    }

    const bindings::Signature& signature() const { return function->signature(); }
    std::unique_ptr<Frame> frame(bool guarded) const { return shape->frame(*function, guarded); }
    // A frame with `input` placed.
    std::unique_ptr<Frame> prepared(const Input& input, bool guarded = false) const;

    const bindings::DynamicCall* function;
    const CallShape* shape;
};

} // namespace thorough

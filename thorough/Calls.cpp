#include "thorough/Calls.h"

#include "thorough/ServerFrame.h"
#include "thorough/Threaded.h"

#include <optional>

namespace thorough {
namespace {

// Arguments in plain storage, for calls made over and over.
class PlainFrame : public Frame {
public:
    explicit PlainFrame(const bindings::DynamicCall& function) : function_(function) {}

    void place(const Input& input) override { input_.emplace(function_.signature(), input); }
    bindings::Value call() override
    {
        const bindings::RawResult raw = function_.invoke(input_->arguments());
        if (const auto* between = interlude())
            (*between)();
        return function_.read(raw);
    }
    std::optional<std::size_t> changed() const override { return std::nullopt; }
    bindings::Value now(std::size_t) const override { return {}; }

private:
    const bindings::DynamicCall& function_;
    std::optional<PreparedInput> input_;
};

// The routine table's texts are declared as its declaration script says
// them: the server passes no more of a text than its declared length.
class BySignature : public CallShape {
public:
    std::unique_ptr<Frame> frame(const bindings::DynamicCall& function, bool guarded) const override
    {
        if (guarded)
            return serverFrame(function, {}, true);
        return std::make_unique<PlainFrame>(function);
    }

    std::vector<Input> edges(const bindings::Signature& signature, const std::vector<Input>& generated) const override
    {
        std::vector<Input> fit;
        for (const Input& input : generated)
            fit.push_back(fittedToDeclared(signature, input));
        return eachOnce(std::move(fit));
    }

    Input fitted(const bindings::Signature& signature, Input generated, Random&) const override
    {
        return fittedToDeclared(signature, std::move(generated));
    }
};

} // namespace

const CallShape& signatureShape()
{
    static const BySignature shape;
    return shape;
}

SubjectInputs::SubjectInputs(const bindings::Signature& signature, const CallShape* shape, uint64_t seed)
    : signature_(signature), shape_(shape != nullptr ? *shape : signatureShape()), source_(signature, seed),
      chance_(seed ^ 0x6e756c6cu), edges_(shape_.edges(signature, source_.edges()))
{
}

std::unique_ptr<Frame> Callee::prepared(const Input& input, bool guarded) const
{
    std::unique_ptr<Frame> made = frame(guarded);
    made->place(input);
    return made;
}

} // namespace thorough

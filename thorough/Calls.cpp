#include "thorough/Calls.h"

#include "thorough/ServerFrame.h"
#include "thorough/Threaded.h"

#include <optional>

namespace thorough {
namespace {

// Arguments as the server places them, before unreadable pages, each place
// kept for the next input.
class GuardedFrame : public Frame {
public:
    GuardedFrame(const bindings::DynamicCall& function, DeclaredCall declared)
        : function_(function), arguments_(function.signature(), declared),
          result_(declared.returnsParameter > 0
                      ? function.signature().parameters.at(static_cast<std::size_t>(declared.returnsParameter - 1))
                      : function.signature().result)
    {
    }

    void place(const Input& input) override { arguments_.place(input); }
    bindings::Value call() override { return arguments_.call(function_); }
    std::optional<std::size_t> changed() const override { return arguments_.changed(); }
    bindings::Value now(std::size_t index) const override { return arguments_.now(index); }
    void fillWith(unsigned char pattern) override { arguments_.fillWith(pattern); }
    void placeTightly(const Input& input) override { arguments_.place(input, Fit::Tight); }
    const bindings::Parameter& result() const override { return result_; }

private:
    const bindings::DynamicCall& function_;
    ServerFrame arguments_;
    const bindings::Parameter& result_;
};

// Arguments in plain storage, for calls made over and over.
class PlainFrame : public Frame {
public:
    explicit PlainFrame(const bindings::DynamicCall& function) : function_(function) {}

    void place(const Input& input) override { input_.emplace(function_.signature(), input); }
    bindings::Value call() override { return function_.read(function_.invoke(input_->arguments())); }
    std::optional<std::size_t> changed() const override { return std::nullopt; }
    bindings::Value now(std::size_t) const override { return {}; }
    const bindings::Parameter& result() const override { return function_.signature().result; }

private:
    const bindings::DynamicCall& function_;
    std::optional<PreparedInput> input_;
};

class BySignature : public CallShape {
public:
    std::unique_ptr<Frame> frame(const bindings::DynamicCall& function, bool guarded) const override
    {
        if (guarded)
            return serverFrame(function);
        return std::make_unique<PlainFrame>(function);
    }
};

} // namespace

std::unique_ptr<Frame> serverFrame(const bindings::DynamicCall& function, const DeclaredCall* declared)
{
    return std::make_unique<GuardedFrame>(function, declared != nullptr ? *declared : DeclaredCall{});
}

const CallShape& signatureShape()
{
    static const BySignature shape;
    return shape;
}

SubjectInputs::SubjectInputs(const bindings::Signature& signature, const CallShape* shape, uint64_t seed)
    : shape_(shape != nullptr ? *shape : signatureShape()), source_(signature, seed), chance_(seed ^ 0x6e756c6cu),
      edges_(shape_.edges(source_.edges()))
{
}

std::unique_ptr<Frame> Callee::prepared(const Input& input, bool guarded) const
{
    std::unique_ptr<Frame> made = frame(guarded);
    made->place(input);
    return made;
}

} // namespace thorough

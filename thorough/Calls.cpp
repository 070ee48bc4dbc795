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
    explicit GuardedFrame(const bindings::DynamicCall& function) : function_(function), arguments_(function.signature()) {}

    void place(const Input& input) override { arguments_.place(input); }
    bindings::Value call() override { return arguments_.call(function_); }
    std::optional<std::size_t> changed() const override { return arguments_.changed(); }
    bindings::Value now(std::size_t index) const override { return arguments_.now(index); }

private:
    const bindings::DynamicCall& function_;
    ServerFrame arguments_;
};

// Arguments in plain storage, for calls made over and over.
class PlainFrame : public Frame {
public:
    explicit PlainFrame(const bindings::DynamicCall& function) : function_(function) {}

    void place(const Input& input) override { input_.emplace(function_.signature(), input); }
    bindings::Value call() override { return function_.read(function_.invoke(input_->arguments())); }
    std::optional<std::size_t> changed() const override { return std::nullopt; }
    bindings::Value now(std::size_t) const override { return {}; }

private:
    const bindings::DynamicCall& function_;
    std::optional<PreparedInput> input_;
};

class BySignature : public CallShape {
public:
    std::unique_ptr<Frame> frame(const bindings::DynamicCall& function, bool guarded) const override
    {
        if (guarded)
            return std::make_unique<GuardedFrame>(function);
        return std::make_unique<PlainFrame>(function);
    }
};

} // namespace

const CallShape& signatureShape()
{
    static const BySignature shape;
    return shape;
}

std::unique_ptr<Frame> Callee::prepared(const Input& input, bool guarded) const
{
    std::unique_ptr<Frame> made = frame(guarded);
    made->place(input);
    return made;
}

} // namespace thorough

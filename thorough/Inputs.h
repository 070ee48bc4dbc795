// Generated inputs for a routine known by its signature: the edge values of
// every argument first, then random values within each argument's domain,
// the same for the same seed on every machine.
//
// An argument's domain comes from its type (Inputs.cpp, typeDomain) unless
// the routine's name gives it one of its own (routineDomain: the grammar
// texts of name formats, expressions, cycle expressions and patterns, and a
// few bounded integers). A new type or a new routine needs one case there.
#pragma once

#include "bindings/Signature.h"
#include "thorough/Random.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace thorough {

// One value per parameter, in the signature's order.
using Input = std::vector<bindings::Value>;

// Whether two values are the same answer: exactly, bit for bit, except
// that any NaN is the same as any other.
bool sameValue(const bindings::Value& a, const bindings::Value& b);

bool sameInput(const Input& a, const Input& b);

// One call of a sequence that shows a finding: the routine, its input.
struct Call {
    const bindings::Signature* signature = nullptr;
    Input input;
};

// `input` with each text no longer than its parameter's declared length:
// the server passes no more.
Input fittedToDeclared(const bindings::Signature& signature, Input input);

// The inputs in their order, each once.
std::vector<Input> eachOnce(std::vector<Input> inputs);

// The values one argument takes.
struct Domain {
    std::vector<bindings::Value> edges;     // tried first, in every combination when few enough
    std::vector<bindings::Value> moreEdges; // tried one at a time after them (every byte, long texts)
    bindings::Value typical;                // stands for the argument while another one is varied
    std::function<bindings::Value(Random&)> random;
    // For a plain text: what random() draws, cut to `keep` characters, its
    // length before the cut in `drawn`; only what is kept is made.
    std::function<std::string(Random&, std::size_t keep, std::size_t& drawn)> cutText;
};

// The domain of argument `index` of `signature`; a text of a declared
// length has a text of exactly that length among its edges. Dates need the
// client library bound (ibase::bindClientLibrary): their edges are encoded
// by it.
Domain domainFor(const bindings::Signature& signature, std::size_t index);

// Texts longer than this are not generated (the longest edge is 64 KiB).
inline constexpr std::size_t LongText = 64 * 1024;

class InputSource {
public:
    InputSource(const bindings::Signature& signature, uint64_t seed);

    // The edge inputs, in the order they are tried.
    const std::vector<Input>& edges() const { return edges_; }
    // A new random input; without end. A text of a declared length comes
    // no longer than it, as fittedToDeclared would cut it.
    Input random();

private:
    void addEdges();

    const bindings::Signature& signature_;
    std::vector<Domain> domains_;
    std::vector<bool> lengthRelated_; // a count or position, sometimes drawn near the text's length
    std::vector<std::size_t> kept_;   // a text's declared length, to which it is cut; 0 for none
    std::vector<Input> edges_;
    Random random_;
};

} // namespace thorough

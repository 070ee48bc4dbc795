// Generated arguments for a declared function: the thorough run's inputs
// for the declared types (edge values first, then random ones, the same for
// the same seed), fitted to the declaration: a text no longer than its
// declared length, as the server passes no more, and NULL where the
// declaration lets a null arrive (NULL, or a descriptor).
#pragma once

#include "declarations/Declarations.h"
#include "thorough/Inputs.h"

#include <cstdint>
#include <vector>

namespace declarations {

using Arguments = thorough::Input;

class DeclaredInputs {
public:
    // `declaration` must outlive this object.
    DeclaredInputs(const Declaration& declaration, uint64_t seed);

    // The edge cases, NULL in each place that allows one among them.
    const std::vector<Arguments>& edges() const { return edges_; }
    // A new random case; without end.
    Arguments random();

private:
    Arguments fitted(Arguments arguments) const;

    const Declaration& declaration_;
    thorough::InputSource source_;
    thorough::Random chance_;
    std::vector<Arguments> edges_;
};

} // namespace declarations

// Generated arguments for a declared function, by each argument's declared
// type: its edge values first, then random ones within the type's domain,
// the same for the same seed. NULL is among them where the declaration lets
// a null arrive (NULL, or a descriptor).
#pragma once

#include "declarations/Declarations.h"

#include <cstdint>
#include <random>
#include <vector>

namespace declarations {

using Arguments = std::vector<bindings::Value>;

// The edge values of one declared value, most ordinary first.
std::vector<bindings::Value> edgeValues(const bindings::Parameter& parameter, const Declared& declared);

// Each argument's edge values in turn, the others at their most ordinary
// value; a function with no arguments has the one empty case.
std::vector<Arguments> edgeCases(const Declaration& declaration);

// One case of random values.
Arguments randomCase(const Declaration& declaration, std::mt19937_64& random);

} // namespace declarations

// Generated arguments fitted to a declared function: the thorough run's
// inputs for the declared types (edge values first, then random ones), a
// text no longer than its declared length, as the server passes no more,
// NULL where the declaration lets a null arrive (NULL, or a descriptor), and
// nothing in the place RETURNS PARAMETER names.
#pragma once

#include "declarations/Declarations.h"
#include "thorough/Inputs.h"
#include "thorough/Random.h"

#include <vector>

namespace declarations {

using Arguments = thorough::Input;

// The generator's edge cases fitted, each once, then the first of them with
// NULL in each place that allows one.
std::vector<Arguments> fittedEdges(const Declaration& declaration, const std::vector<Arguments>& generated);

// A random case fitted, NULL now and then where a null can arrive.
Arguments fittedRandom(const Declaration& declaration, Arguments generated, thorough::Random& chance);

} // namespace declarations

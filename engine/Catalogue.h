// The catalogue of 67 entries, the check of each, and the suite runner.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr int32_t CatalogueSize = 67;

// The catalogue names, indexed by catalogue index.
extern const std::array<std::string_view, CatalogueSize> FuncNames;

// Runs the check of entry `index`: true when it passes, false when it fails
// or the index is outside 0..66. A Failure raised inside (a library fault)
// passes out unchanged.
bool TestFunction(int32_t index);

// Runs entries 0..66 in order; throws Failure
// "Error executing function #<index>, <name>" at the first that fails.
void TestAllFunctions();

} // namespace engine

// A routine's report as bytes, from the lane that ran it to the process
// that prints the run; and back.
#pragma once

#include "thorough/Run.h"

#include <optional>
#include <string>
#include <string_view>

namespace thorough {

// `signature` is the routine's, or an empty one for a whole-run part: it
// reads the inputs of the parts' findings.
std::string encodeReport(const bindings::Signature& signature, const RoutineReport& report);
std::optional<RoutineReport> decodeReport(const bindings::Signature& signature, std::string_view bytes);

} // namespace thorough

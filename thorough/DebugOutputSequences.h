// Short random sequences of calls to the routines that keep state between
// calls: SetDebuggerOutput, Debug and CloseDebuggerOutput on the same and
// on different files, and IBTempPath with $TMPDIR changed between calls.
// Each library runs the same sequence in a directory of its own; the
// answers are compared call by call, and the files each leaves byte by
// byte, with the reference's and with what the routines must do.
#pragma once

#include "thorough/Part.h"

#include <optional>

namespace thorough {

// For SetDebuggerOutput, with Debug and CloseDebuggerOutput bound beside it.
std::optional<Finding> debugOutputSequences(const BoundRoutine& routine, PartContext& context, uint64_t& cases);

// For IBTempPath.
std::optional<Finding> tempPathSequences(const BoundRoutine& routine, PartContext& context, uint64_t& cases);

} // namespace thorough

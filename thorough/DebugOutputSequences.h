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

// For one of SetDebuggerOutput, Debug and CloseDebuggerOutput, the others
// bound beside it: its own answers are judged, and in the check of
// SetDebuggerOutput the bytes of the files.
std::optional<Finding> debugOutputSequences(const BoundRoutine& routine, PartContext& context, uint64_t& cases);

// For IBTempPath.
std::optional<Finding> tempPathSequences(const BoundRoutine& routine, PartContext& context, uint64_t& cases);

} // namespace thorough

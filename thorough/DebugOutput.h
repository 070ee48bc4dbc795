// The routines whose effect is outside their result, checked in their own
// way: SetDebuggerOutput, Debug and CloseDebuggerOutput on files in a
// private temporary directory (and on standard output redirected there, so
// that nothing reaches the user's), and IBTempPath under several $TMPDIR
// values. Each library runs its own sequence; the results are compared with
// the reference's and with what the routines must do.
#pragma once

#include "thorough/Part.h"

#include <string>
#include <string_view>
#include <vector>

namespace thorough {

// Whether the name is one of these routines' names.
bool hasOwnOutputCheck(std::string_view routine);
// The routines checked together with `routine`: the three debug output
// routines for one of these four names, none for another.
std::vector<std::string> checkedBeside(std::string_view routine);
// Whether `routine` is one of these, with the bundled library's types and
// the other debug output routines bound beside it.
bool hasOwnOutputCheck(const BoundRoutine& routine, const BoundRoutines& routines);

// Changes $TMPDIR and standard output for a while: for the per-routine
// child process, which has no other threads.
PartOutcome checkOutputRoutine(const BoundRoutine& routine, PartContext& context);

} // namespace thorough

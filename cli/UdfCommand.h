// `tarnwell-check udf DECLARATIONS.sql [FUNCTION...]`: any UDF library,
// called as its declaration script declares it, through the thorough run:
// each declared function a subject in a supervised child of its own, every
// part the same as for the routine table, with no reference unless
// --reference names a second build of the same library; then the calls
// through the embedded database engine.
#pragma once

#include "cli/Options.h"

#include <iosfwd>

namespace cli {

// Runs in the runner's supervised child. One line per declared function and
// the summary; 0 when every function is sound and every statement was read,
// 1 otherwise, 2 when the run cannot be made (no script, a function that is
// not declared, a report that cannot be written).
int udfCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err);

} // namespace cli

// `tarnwell-check udf DECLARATIONS.sql`: any UDF library, called as its
// declaration script declares it, each function explored in a child process
// of its own, so that a crash, an exit or a hang costs only that function's
// line.
#pragma once

#include "cli/Options.h"

#include <iosfwd>

namespace cli {

// One line per declared function and a summary; exit 0 when every
// function is sound and every statement was read, 1 otherwise, 2 when the
// script cannot be read at all.
int udfCommand(const Options& options, std::ostream& out, std::ostream& err);

} // namespace cli

// `tarnwell-check udr SCRIPT.sql [FUNCTION...]`: a library of external
// routines (UDRs), known by its CREATE FUNCTION ... ENGINE UDR script,
// called through the embedded engine only, since only the engine can call
// it (udr/Run.h); with --call, one call through the engine, asked twice.
#pragma once

#include "cli/Options.h"

#include <iosfwd>

namespace cli {

// Runs in the runner's supervised child. One line per function and the
// summary; 0 when every function is sound and every statement was read, 1
// for a fault, 2 when the run cannot be made (no script, a module that
// cannot be found, an engine that cannot be used).
int udrCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err);

} // namespace cli

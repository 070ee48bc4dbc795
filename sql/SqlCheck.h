// The catalogue run through the embedded database engine, which loads the
// routine library as external functions. Inside the module.
#pragma once

#include "sql/Module.h"

#include <iosfwd>

namespace sqlcheck {

// Prints what the runner shows and returns the exit code: 0 pass, 1 failure,
// 2 when the engine cannot be used (the message names the package to install).
//
// Each call runs the engine in a forked copy of this process: the engine reads
// its configuration root and lock directory once per process and cannot be
// started again after it shuts down. Call it while this process has no other
// threads (the command-line runner does).
int run(const Options& options, std::ostream& out);

} // namespace sqlcheck

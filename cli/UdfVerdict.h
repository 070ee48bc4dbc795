// The udf run's exit status from what it found.
#pragma once

#include "declarations/Declarations.h"
#include "support/ExitCode.h"

#include <vector>

namespace cli {

struct UdfTally {
    long called = 0;  // functions bound and checked
    long faulty = 0;  // of those, a fault of the library
    long unbound = 0; // declarations whose module or entry point the server would not bind either
};

// Fault for any fault of the library; else Unusable when anything could
// not be checked (a problem of the script, a declaration that cannot be
// bound, or no function called at all); else Pass.
ExitCode udfExitCode(const std::vector<declarations::Problem>& problems, const UdfTally& tally);

} // namespace cli

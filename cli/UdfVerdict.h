// The udf run's exit status from what it found.
#pragma once

#include "declarations/Declarations.h"
#include "support/ExitCode.h"
#include "thorough/Tally.h"

#include <iosfwd>
#include <string>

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

// The script's problems, each on its line: one of the file itself on
// `err` as the runner's own, the others on `out` with the script's name.
void showProblems(const std::string& scriptName, const std::vector<declarations::Problem>& problems, std::ostream& out,
                  std::ostream& err);

// "6 functions: 3 ok, 3 faulty, 1 not called, 2 warnings; 1 statement not read".
std::string runSummary(const thorough::Tally& all, std::size_t uncalled, std::size_t warnings, bool strict, std::size_t problems);

} // namespace cli

// The harness's start-up, shared by the window program, the runner, the
// tests and the benchmarks.
#pragma once

#include <string>

namespace catalogue {

// On the main thread before any other thread exists: binds the client
// library and the routine library `tarnwellLibrary` (throws Failure naming a
// missing file or routine), then prepares the fixtures.
void startUp(const std::string& tarnwellLibrary);

} // namespace catalogue

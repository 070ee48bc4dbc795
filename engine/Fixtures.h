// Process-wide values prepared at start-up and only read afterwards.
#pragma once

#include "bindings/ibase.h"

#include <cstddef>
#include <string>

namespace engine {

struct Fixtures {
    ISC_QUAD Date98{}; // 1 January 1998, midnight
    ISC_QUAD Date97{}; // 1 January 1997, midnight
    std::string TempPath;     // the temporary directory, ending in "/"
    std::size_t TempPathSize = 0; // its length with the NUL, plus one
};

// Start-up, on the main thread before any other thread exists: binds the
// client library and the routine library (throws Failure naming a missing
// file or routine), reads TempPath and encodes the two fixture dates.
void startUp(const std::string& tarnwellLibrary);

// The values built by startUp.
const Fixtures& fixtures();

} // namespace engine

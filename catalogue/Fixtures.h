// The fixture values of the checks: prepared once at start-up and only read
// afterwards.
#pragma once

#include "bindings/ibase.h"

#include <string>

namespace catalogue {

struct Fixtures {
    ISC_QUAD Date98{}; // 1 January 1998, midnight
    ISC_QUAD Date97{}; // 1 January 1997, midnight
    std::string TempPath; // the temporary directory, ending in "/"
};

// Reads TempPath and encodes the two fixture dates; needs the client library
// bound. Called by startUp, before any other thread exists.
void prepareFixtures();

// The values prepareFixtures built.
const Fixtures& fixtures();

} // namespace catalogue

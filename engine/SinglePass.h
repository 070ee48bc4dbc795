// Test #1: the whole catalogue once with the debug output on standard
// output, once more with it in a new temporary file.
#pragma once

namespace engine {

// Returns when everything passed (the caller then shows "All tests pass!");
// otherwise throws the Failure the user must see. Every path closes what it
// opened and deletes the temporary file it made.
void SinglePass();

} // namespace engine

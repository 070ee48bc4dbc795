// Runs the engine's part of a run in a forked copy of this process, under
// the supervisor (support/Supervisor.h). The engine fixes its configuration
// root and lock directory at its first call and cannot start again once shut
// down, so each run gets a fresh copy; the caller's environment and state
// stay as they were, and a fault inside the engine or the library ends the
// copy, not the caller. Inside a supervised runner the copy writes to the
// runner's page, so the runner's time limit and verdict cover it too.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace sqlcheck {

// `body` writes to the stream it is given, which the caller sees in `out` as
// it comes, and returns the exit code. An exception leaving `body` prints its
// message and gives 2. A copy that ends without returning from `body` gives
// 1 and a line made by `ended` from the text saying how it ended ("The
// database engine process ended on signal 6 (Aborted)", "... ended with exit
// code 0"), or that text itself.
// The copy may write beneath `engineDirectory` (the engine's private root)
// besides its own directory.
int runForked(const std::string& engineDirectory, const std::function<int(std::ostream&)>& body, std::ostream& out,
              const std::function<std::string(const std::string&)>& ended = {});

} // namespace sqlcheck

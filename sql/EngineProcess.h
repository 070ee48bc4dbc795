// Runs the engine's part of a run in a forked copy of this process. The
// engine fixes its configuration root and lock directory at its first call
// and cannot start again once shut down, so each run gets a fresh copy; the
// caller's environment and state stay as they were, and a fault inside the
// engine or the library ends the copy, not the caller.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace sqlcheck {

// `body` writes to the stream it is given, which the caller sees in `out` as
// it comes, and returns the exit code. An exception leaving `body` prints its
// message and gives 2. A copy ended by a signal gives 1 and a line made by
// `ended` from the text naming the signal ("The database engine process
// ended on signal 6 (Aborted)"), or that text itself.
int runForked(const std::function<int(std::ostream&)>& body, std::ostream& out,
              const std::function<std::string(const std::string&)>& ended = {});

} // namespace sqlcheck

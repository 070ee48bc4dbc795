// Runs the engine's part of a run in a forked copy of this process, under
// the supervisor (supervisor/Supervisor.h). The engine fixes its configuration
// root and lock directory at its first call and cannot start again once shut
// down, so each run gets a fresh copy; the caller's environment and state
// stay as they were, and a fault inside the engine or the library ends the
// copy, not the caller. Inside a supervised runner the copy writes to the
// runner's page, so the runner's time limit and verdict cover it too.
#pragma once

#include "supervisor/Whereabouts.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace sqlcheck {

// How a copy ended when it did not return from its body.
struct CopyEnd {
    bool overLimit = false; // a call it marked stayed in progress past the limit
    int signal = 0;         // the signal that ended it, if one did
    std::string text;       // "The database engine process ended on signal 6 (Aborted)", or the limit's line
};

struct CopyOutcome {
    int code = 1;
    std::optional<CopyEnd> end; // none: the body returned
};

// Options of one copy.
struct CopyLimits {
    // Seconds a call the body marks (Whereabouts::markCall) may stay in
    // progress; 0: the runner above, if any, times the calls.
    double callLimit = 0;
    // The engine's private root, which a sandboxed copy may write beneath
    // besides its own directory.
    std::string engineDirectory;
};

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

// The same, for a body that marks its own calls: how the copy ended is also
// returned, with whether a marked call passed the limit.
CopyOutcome runForked(const std::function<int(std::ostream&, supervisor::Whereabouts&)>& body, std::ostream& out,
                      const CopyLimits& limits);

} // namespace sqlcheck

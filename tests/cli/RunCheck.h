// Runs the built tarnwell-check as a user would, and collects what it shows.
#pragma once

#include "tests/kit/Kit.h"

#include <string>
#include <utility>
#include <vector>

namespace clitest {

struct Result {
    int code = -1;          // exit code; -1 when it was killed or did not end
    std::string out;        // standard output
    std::string err;        // standard error (empty on a terminal: it shares the output,
                            // unless the output went to a file: then `out` is the file)
    double seconds = 0;     // how long it ran
    bool timedOut = false;  // killed after the limit
    // The line naming the sandbox, taken out of `err` (or, on a terminal,
    // out of what the terminal showed); empty when there was none.
    std::string sandbox;
};

struct Run {
    Run(std::vector<std::string> args, std::string faults = {}, bool terminal = false, double limit = 120,
        bool outputToFile = false)
        : args(std::move(args)), faults(std::move(faults)), terminal(terminal), limit(limit),
          outputToFile(outputToFile)
    {
    }

    std::vector<std::string> args;  // after the program name
    std::string faults;             // TARNWELL_FAULTS; empty: unset
    bool terminal;                  // on a pseudo-terminal instead of pipes
    double limit;                   // seconds before it is killed
    bool outputToFile;              // on a terminal: standard output to a file, only errors on the terminal
    std::vector<std::string> environment; // more NAME=VALUE entries
    std::string directory;          // the working directory (not on a terminal); empty: this one
};

Result runCheck(const Run& run);

// Why the engine-backed run cannot be tried here (empty when it can): not
// under ThreadSanitizer, whose lock-order reports come from inside the
// engine's library, nor where the engine cannot be used at all.
std::string whyNoEngine();

// How a printed command names the runner: by its absolute path, quoted.
std::string printedProgram();

// A printed command as a user pastes it into bash (TZ and LC_ALL unset),
// with TARNWELL_FAULTS set to `faults`: its exit code (-1 when a signal
// ended it) and what it printed on either stream.
struct Pasted {
    int code = -1;
    std::string out;
};
Pasted pasted(const std::string& command, const std::string& faults);

// The lines of a text, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

using kit::TempDir;

} // namespace clitest

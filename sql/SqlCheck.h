// The catalogue run through the embedded database engine, which loads the
// routine library as external functions.
#pragma once

#include <iosfwd>
#include <string>

namespace sqlcheck {

struct Options {
    std::string library;   // full path of the routine library under test
    int threads = 0;       // 0: one pass in catalogue order; N: N attachments looping
    int seconds = 10;      // with threads: how long they loop
    std::string engineRoot; // installed engine (plugins/, firebird.msg); empty: where the packages put it
};

// Prints what the runner shows and returns the exit code: 0 pass, 1 failure,
// 2 when the engine cannot be used (the message names the package to install).
//
// Each call runs the engine in a forked copy of this process: the engine reads
// its configuration root and lock directory once per process and cannot be
// started again after it shuts down. Call it while this process has no other
// threads (the command-line runner does).
int run(const Options& options, std::ostream& out);

} // namespace sqlcheck

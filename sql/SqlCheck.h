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
};

// Prints what the runner shows and returns the exit code: 0 pass, 1 failure,
// 2 when the engine cannot be used (the message names the package to install).
int run(const Options& options, std::ostream& out);

} // namespace sqlcheck

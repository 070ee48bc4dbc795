// The threaded mode: N attachments, each on a thread of its own, run the
// query suite over and over, so the engine calls the library from several
// threads at once.
#pragma once

#include <iosfwd>
#include <string>

namespace sqlcheck {

// Runs for `seconds` or until a worker fails, then prints each worker's
// completed runs, the total and the runs per second, and the first failure.
// Returns 0, or 1 when a worker failed.
int runThreads(const std::string& database, const std::string& tempPath, int threads, int seconds,
               std::ostream& out);

} // namespace sqlcheck

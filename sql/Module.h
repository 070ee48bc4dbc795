// The engine-backed run as the runner sees it: a loadable module, opened by
// `tarnwell-check sql` only, so that nothing else in the runner depends on
// the database client's libraries at load time.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace sqlcheck {

struct Options {
    std::string library;   // full path of the routine library under test
    int threads = 0;       // 0: one pass in catalogue order; N: N attachments looping
    int seconds = 10;      // with threads: how long they loop
    std::string engineRoot; // installed engine (plugins/, firebird.msg); empty: where the packages put it
};

// Found as the loader finds the routine library: next to it, through the
// runner's RUNPATH.
inline constexpr const char* ModuleFile = "libtarnwell-sql.so";

// What the engine-backed run adds to the direct run's name of an entry.
inline constexpr std::string_view ThroughTheEngine = " (through the database engine)";

// The file the engine is told to load for the bound library's `boundFile`
// (as the loader opened it): its canonical path, links resolved, since the
// engine reads its allowed directory and module name from it. `boundFile`
// itself when it cannot be resolved.
std::string engineLibraryPath(const std::string& boundFile);

// Opens the module (a Failure names the file when it cannot) and runs it:
// prints what the runner shows and returns the exit code, 0 pass, 1 failure,
// 2 when the engine cannot be used (the message names the package to
// install). Call it while this process has no other threads: the run forks.
int runModule(const Options& options, std::ostream& out, const std::string& moduleFile = ModuleFile);

} // namespace sqlcheck

// The runner's commands. Each writes the lines the user reads to `out`
// (standard output, where the library's debug output goes too), problems
// of the run's set-up to `err`, and returns the exit code: 0 pass,
// 1 failure, 2 usage or set-up problem. The library must be bound first.
#pragma once

#include "cli/Options.h"

#include <iosfwd>

namespace cli {

// "<index> <name>", one line per catalogue entry.
int listCommand(std::ostream& out);

// Test #1: "All tests pass!", or the failure as the error box shows it.
// With --keep-going, every entry once: one line per failing entry, then
// "N passed, M failed".
int allCommand(const Options& options, std::ostream& out, std::ostream& err);

// Test #3: "Success!", or the failure as the error box shows it.
int weeksCommand(const Options& options, std::ostream& out, std::ostream& err);

// The engine-backed run, given the full path of the bound library.
int sqlCommand(const Options& options, std::ostream& out, std::ostream& err);

// Test #2; the live counters go to `live` (none when null).
int stressCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err);

// The thorough run; the live counters go to `live` (none when null).
int thoroughCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err);

// One call in the library and in the reference: 0 when they agree (and
// the truth, where known, with them), 1 when not, 2 for bad arguments.
int callCommand(const Options& options, std::ostream& out, std::ostream& err);

} // namespace cli

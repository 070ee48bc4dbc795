// A command of the runner in a supervised child process: the library is
// bound there, the command runs there, and this process alone decides the
// verdict (supervisor/Supervisor.h).
#pragma once

#include "cli/Options.h"

#include <iosfwd>

namespace cli {

// The command's exit code: its own when the child reached its verdict, 1
// with a line naming what was under way when the library ended, crashed or
// hung the child, 2 when standard output could not be written (with a line
// on `err`). `live` is where the stress run's counters go (none when null;
// &out for standard output).
int supervisedCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err);

// A reader that went away (`tarnwell-check list | head -1`) ends the run
// quietly, as a closed pipe ends any program: by SIGPIPE.
[[noreturn]] void endAsClosedPipe();

} // namespace cli

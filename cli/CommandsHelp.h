// The usage line and the help text, made from the table of commands
// (cli/Commands.def).
#pragma once

#include "cli/Options.h"

#include <string>

namespace cli {

// "usage: tarnwell-check [--library FILE] {list | all [--keep-going] ...}"
std::string usageLine();

// The whole help text for Command::Help; for a command, its usage and its
// part only.
std::string helpText(Command command);

} // namespace cli

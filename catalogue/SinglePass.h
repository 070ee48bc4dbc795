// Test #1: the whole catalogue once with the debug output on standard
// output, once more with it in a new temporary file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace catalogue {

// Told after each step that ran: its name and, when it failed, the message
// that leaves the procedure (null when the step passed). Steps, in order:
// "SetDebuggerOutput(\"STDOUT\")", "first pass", "CloseDebuggerOutput",
// "MakeTempFileName", "SetDebuggerOutput(\"<file>\")", "second pass",
// "CloseDebuggerOutput(\"<file>\")", "delete temporary file".
// A failing step is told its own message (a pass whose failure a close
// failure then replaces is still told the pass's message). The report is
// also told from clean-up while a failure passes, so it must not throw.
using StepReport = std::function<void(std::string_view step, const std::string* failure)>;

// Returns when everything passed (the caller then shows "All tests pass!");
// otherwise throws the Failure the user must see. Every path closes what it
// opened and deletes the temporary file it made.
void SinglePass(const StepReport& report = {});

} // namespace catalogue

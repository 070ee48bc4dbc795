// The verdict every run ends with, as the shell sees it.
#pragma once

enum class ExitCode : int {
    Pass = 0,     // every check passed
    Fault = 1,    // a fault of the library under test
    Unusable = 2, // the run could not be made: usage, binding, output
};

// The process status of a verdict.
constexpr int statusOf(ExitCode code) { return static_cast<int>(code); }

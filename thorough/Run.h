// The thorough run: each routine explored in a supervised child process of
// its own, so that a crash, an exit(), a closed standard descriptor or a
// hang costs only that routine's report; then the whole-run parts in one
// more child. The parent names the routine and the input under way when a
// child ends without its verdict, shrinks that input in further children,
// and turns every first fault into one line and a reproducing command.
#pragma once

#include "thorough/Libraries.h"
#include "thorough/Parts.h"
#include "thorough/Wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace thorough {

inline constexpr uint64_t DefaultSeed = 20261222;
inline constexpr double DefaultSeconds = 30;
inline constexpr double DefaultCallTimeout = 2;

struct RunSettings {
    uint64_t seed = DefaultSeed;
    double seconds = DefaultSeconds;       // the whole run's budget
    double callTimeout = DefaultCallTimeout;
    int threads = 10;                      // of the parts on many threads
    std::string referenceOption;           // --reference as given, for the reproducing command
    // The base first; those the system lacks already left out.
    std::vector<Environment> environments{baseEnvironment()};
};

struct RoutineReport {
    std::string name;                      // the routine, or the whole-run part
    uint64_t cases = 0;
    std::optional<std::string> fault;      // the first fault, as the user reads it
    std::optional<std::string> reproduce;  // the `call` command that shows it
    std::vector<std::string> warnings;
    std::vector<std::string> marks;        // "reads the clock", said in the routine's line
    std::vector<NamedOutcome> parts;       // what each part returned
    double seconds = 0;
};

// Told as the run goes, for live counters.
class RunWatcher {
public:
    virtual ~RunWatcher() = default;
    virtual void finished(const RoutineReport& report, std::size_t done, std::size_t total) = 0;
};

// Runs `parts` over `selected` (routines of `libraries`), one child each.
std::vector<RoutineReport> runThorough(const BoundLibraries& libraries, const std::vector<const BoundRoutine*>& selected,
                                       PartList& parts, const RunSettings& settings, RunWatcher& watcher);

} // namespace thorough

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
#include <functional>
#include <memory>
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
    uint64_t randomCases = UINT64_MAX;     // the values part's random inputs at most, after the edges
    int jobs = 1;                          // subjects checked at once, each in a lane process
    bool failFast = false;                 // the run stops at the first faulty subject
    std::string referenceOption;           // --reference as given, for the reproducing command
    std::string libraryPath;               // absolute, as the reproducing command names it
    // The pasteable command that makes these calls again, in order, in one process.
    std::function<std::string(const std::vector<Call>& calls)> reproducingCommand;
    // The pasteable command that runs one part again over some subjects,
    // for a finding no call shows (one of many threads, of a heap, of the
    // first calls): see partCommandOf.
    std::function<std::string(const std::vector<std::string>& subjects, const std::string& part)> partCommand;
    // What the server does with a finding's input, said at the end of its
    // line ("the server shows it too: ..."); unset or empty: nothing.
    std::function<std::string(const bindings::Signature& signature, const Finding& finding)> serverSays;
    // The base first; those the system lacks already left out.
    std::vector<Environment> environments{baseEnvironment()};
};

// The limit a reproducing command names: the run's, when it is not call's own.
std::optional<double> commandTimeout(const RunSettings& settings);

// The thorough run's settings for `libraries`: its reproducing command is
// `call` of the routine table.
RunSettings tableSettings(const BoundLibraries& libraries, RunSettings settings);

// `lead` (the words before the subjects: "--library", L, "thorough"), the
// subjects, "--only PART --seed S", then every option of `settings` that
// changes what the part finds (--reference, --timeout, --threads, and
// --environments for the environments part), as the running program's
// pasteable command.
std::function<std::string(const std::vector<std::string>& subjects, const std::string& part)>
partCommandOf(std::vector<std::string> lead, const RunSettings& settings);

struct RoutineReport {
    std::string name;                      // the routine, or the whole-run part
    uint64_t cases = 0;
    std::optional<std::string> fault;      // the first fault, as the user reads it
    std::optional<std::string> reproduce;  // the `call` command that shows it
    std::vector<std::string> warnings;
    std::vector<std::string> implicated;   // of a whole-run part: the routines its faults are about
    std::vector<std::string> notes;        // said under the line, neither fault nor warning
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

// Runs subjects one at a time, each in a supervised child process of its
// own: what a scheduler of the run calls for each.
class SubjectRunner {
public:
    SubjectRunner(const BoundRoutines& routines, PartList& parts, const RunSettings& settings);
    ~SubjectRunner();
    SubjectRunner(const SubjectRunner&) = delete;
    SubjectRunner& operator=(const SubjectRunner&) = delete;

    // The routine parts over one subject, `seconds` shared between them; a
    // child that dies or hangs has its input shrunk in further children.
    RoutineReport routine(const BoundRoutine& routine, double seconds);
    // One whole-run part over `selected`, in one more child.
    RoutineReport wholeRun(WholeRunPart& part, const std::vector<const BoundRoutine*>& selected, double seconds);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs `parts` over `selected` (subjects of `routines`), one child each,
// settings.jobs of them at once (thorough/Scheduler.h); the reports come
// to `watcher` and back in the order given. The whole-run parts get a
// fifth of the budget. With settings.failFast the run stops at the first
// faulty report, which is the last one returned.
std::vector<RoutineReport> runThorough(const BoundRoutines& routines, const std::vector<const BoundRoutine*>& selected,
                                       PartList& parts, const RunSettings& settings, RunWatcher& watcher);

} // namespace thorough

// The hook of the thorough run: a part is one kind of exploration. The run
// forks one child process per routine (see RoutineRun.h) and, in it, runs
// every selected routine part over that routine, one after the other; then
// one more child runs the selected whole-run parts over all routines. What
// a part returns travels back to the parent, which prints it and decides.
//
// To add a part:
//   1. derive from RoutinePart (one routine at a time) or WholeRunPart (all
//      routines at once, e.g. a mixed run on many threads);
//   2. give it a name(): the word `--only` selects it by ("values", ...);
//   3. add it to the list in Parts.cpp.
// A part must:
//   - stop by context.deadline (it may finish the call under way);
//   - call context.progress.starting(signature, input) before each call of
//     the library under test and context.progress.finished() after it, also
//     when it faulted, from one thread at a time: the parent times the call
//     between the two against the per-call limit, and names its routine and
//     input when the child dies or the limit passes. A part on many threads
//     marks the calls of one of them, or none (calls on other threads are
//     timed when the thread binds itself: supervisor::Whereabouts);
//   - count its cases in PartOutcome::cases;
//   - report the first fault it finds in PartOutcome::fault and stop; what it
//     wants said without failing the routine goes to warnings.
// Faults in the library (SIGSEGV and the like) reach the part as Failure
// exceptions from DynamicCall; anything the part lets escape is reported as
// the routine's fault with no input.
#pragma once

#include "bindings/DynamicCall.h"
#include "bindings/Signature.h"
#include "thorough/Calls.h"
#include "thorough/Environments.h"
#include "thorough/Inputs.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace thorough {

using Clock = std::chrono::steady_clock;

// One subject of the run: a function to check, bound from the library under
// test and, when there is one, from the reference.
struct BoundRoutine {
    const bindings::Signature* signature = nullptr;
    const bindings::DynamicCall* library = nullptr;   // the library under test
    const bindings::DynamicCall* reference = nullptr; // null when there is no reference
    const CallShape* shape = nullptr;                 // null: as the signature passes its arguments
    // Whether it comes from a declaration script rather than the routine table.
    bool declared() const { return shape != nullptr; }

    Callee libraryCallee() const { return Callee(*library, shape); }
    Callee referenceCallee() const { return Callee(*reference, shape); }
};

// Every routine of the run, for parts and checks that call other routines
// (WOY is checked against the library's own YearOfYear and WeekOfYear).
class BoundRoutines {
public:
    virtual ~BoundRoutines() = default;
    virtual const std::vector<BoundRoutine>& all() const = 0;
    // The routine named `name`, or null.
    const BoundRoutine* find(std::string_view name) const
    {
        for (const BoundRoutine& routine : all())
            if (routine.signature->name == name)
                return &routine;
        return nullptr;
    }
};

// What the parent learns while the child runs.
class Progress {
public:
    virtual ~Progress() = default;
    // The input about to be passed to the library under test.
    virtual void starting(const bindings::Signature& signature, const Input& input) = 0;
    // The call returned, or faulted.
    virtual void finished() = 0;
};

struct PartContext {
    PartContext(const BoundRoutines& routines, Progress& progress) : routines(routines), progress(progress) {}

    const BoundRoutines& routines;
    Progress& progress;
    uint64_t seed = 0;
    Clock::time_point deadline{};  // when this part must stop on this routine
    double callTimeout = 2;        // seconds one call may take (the parent enforces it)
    int threads = 10;              // how many threads the parts on many threads run
    // The routines the run was asked for, for the whole-run parts; null: all.
    const std::vector<const BoundRoutine*>* selected = nullptr;
    std::string libraryPath;       // absolute, as the reproducing command names it
    std::string referencePath;     // as given with --reference; empty for the default
    // The environments each routine is called under, the base first.
    std::vector<Environment> environments{baseEnvironment()};
};

// What a finding says the call did with its input, so that its replay
// through the database engine can say whether the server does the same.
enum class Claim {
    Ends,        // the call faulted (a signal, an exception) or ended the process
    Hangs,       // it gave no answer within the time limit
    Refused,     // it answered with a result the server refuses (NaN, a text longer than declared, a foreign FREE_IT pointer)
    WrongAnswer, // its answer is the fault (another than the reference's, bytes left unwritten)
    SideEffect,  // what it did besides answering (changed an argument, closed a descriptor)
};

// The first fault of a part, as the user reads it.
struct Finding {
    std::string message;        // "AddMonth(1/31/1998, 1) gave 3/3/1998; the reference gives 2/28/1998"
    std::optional<Input> input; // what `call` needs to show it again, when one input shows it
    std::vector<std::string> routines = {}; // of a whole-run part: the routines the fault is about
    Claim claim = Claim::WrongAnswer;
    std::optional<bindings::Value> answer = {}; // the library's answer to `input`, when it answered
    bool needsEarlierCalls = false; // the input alone, in a fresh process, does not do it
    // Where `call` must run to show it: none for the base environment and the real clock.
    std::optional<Environment> environment{};
    std::optional<clockcontrol::Seconds> at{};
};

struct PartOutcome {
    uint64_t cases = 0;
    std::optional<Finding> fault;
    std::vector<std::string> warnings;                  // printed under the routine's line
    std::vector<std::string> marks;                     // said in the routine's line: "reads the clock"
    std::vector<std::pair<std::string, double>> figures; // named measurements for reports ("calls/s")
};

class RoutinePart {
public:
    virtual ~RoutinePart() = default;
    virtual std::string_view name() const = 0;
    // The part's share of each routine's time, against the others' weights.
    virtual double weight() const { return 1; }
    virtual PartOutcome run(const BoundRoutine& routine, PartContext& context) = 0;
};

class WholeRunPart {
public:
    virtual ~WholeRunPart() = default;
    virtual std::string_view name() const = 0;
    virtual PartOutcome run(PartContext& context) = 0;
};

} // namespace thorough

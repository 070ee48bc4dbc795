// Routines called from many threads at once, each thread with inputs of its
// own, every answer compared with the answer the same library gave for the
// same input on one thread. Needs nothing but the routine's signature and
// address, so it holds for any library, with no reference.
#pragma once

#include "bindings/DynamicCall.h"
#include "thorough/Calls.h"
#include "thorough/Inputs.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace thorough {

// An input's arguments stored once and passed as the signature says, for
// any number of calls. The storage does not move with the object.
class PreparedInput {
public:
    PreparedInput(const bindings::Signature& signature, const Input& input);

    void* const* arguments() const { return passed_.data(); }

private:
    struct Slot {
        alignas(16) unsigned char scalar[16] = {};
        std::vector<char> text;
        const void* address = nullptr;
    };
    std::vector<Slot> slots_;
    std::vector<void*> passed_;
};

// How long an input reads: its texts' bytes, and one for any other value.
std::size_t inputSize(const Input& input);

// Runs task(index) for index 0..threads-1, each on a new thread, all released
// at the same moment; returns when all have returned. The first exception
// that leaves a task is rethrown here, after the others have ended.
void runTogether(int threads, const std::function<void(int index)>& task);

// How long and how hard one contended run presses.
// A run goes on until every thread has both made its answers and spent
// the least time (so that threads overlap even on a busy machine, where a
// short run could pass within one time slice of the scheduler), or until
// the time is up.
struct ContentionBudget {
    int threads = 10;
    long long answersPerThread = 2400;
    std::chrono::milliseconds time{250}; // ends a run early on slow routines
    std::chrono::milliseconds least{30};
};

struct ChangedAnswer {
    Input input;
    bindings::Value contended; // the answer while other threads ran
    bindings::Value alone;     // the answer on one thread
};

struct ContentionFinding {
    std::string routine;
    int threads = 0;
    long long answers = 0;
    long long changed = 0;
    std::optional<ChangedAnswer> example; // a change seen, with a short input
    std::string fault;                    // a call that failed under contention
};

// Records the answer to every input on this thread, then splits the inputs
// between budget.threads threads (input i to thread i mod threads) that call
// the routine over them at the same moment and compare. An input whose
// single-thread call fails is left out (the single-call checks report it).
ContentionFinding runContended(const Callee& routine, const std::vector<Input>& inputs,
                               const ContentionBudget& budget);

struct MixedRoutine {
    const bindings::DynamicCall* routine;
    std::vector<Input> inputs;
    const CallShape* shape = nullptr; // null: as the signature passes its arguments
};

// Different routines at the same moment: each thread takes in turn whichever
// routine no other thread is calling, for a burst of calls, until the time
// is up. A routine is never called by two threads at once here, so a changed
// answer comes from state that routines share. One finding per routine, in
// the order given.
std::vector<ContentionFinding> runMixed(const std::vector<MixedRoutine>& routines, int threads,
                                        std::chrono::milliseconds time);

} // namespace thorough

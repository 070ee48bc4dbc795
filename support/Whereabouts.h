// Where a supervised child process is: one shared mapping, written by the
// child without locks and read by its parent at any time, also after the
// child died. Made before the fork (the child inherits it; so does any
// process the child forks in turn) and unmapped when the object goes.
//
// What it holds: the command, the pass, the catalogue entry, a free text
// describing the current input, per thread "inside routine R" for the main
// thread and up to MaxWorkers workers, the paths the parent removes when the
// child leaves them behind, and "verdict reached with code C".
//
// Cost: a thread that called bindThisThread() records each outermost guarded
// library call (bindings/FaultGuard.h does it) with three relaxed stores into
// its own cache line and a hash lookup of the routine's name pointer; no
// clock is read. The parent samples the per-thread call counters and times a
// call that stays in progress across its samples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace supervisor {

inline constexpr int MaxWorkers = 1000;
inline constexpr std::size_t InputTextSize = 2048;

// A text written by one process and read by another: seqlock-like, the
// reader retries while a write is under way and gives up after a few tries
// (then the text reads empty). Longer texts are cut.
template <std::size_t Size>
class SharedText {
public:
    void set(std::string_view text);
    std::string get() const;

private:
    std::atomic<uint32_t> version_{0};
    std::atomic<uint32_t> length_{0};
    std::atomic<char> bytes_[Size]{};
};

// One thread's calls into the library. `calls` is odd while a call is in
// progress; `routine` names the call (an index into the page's name table).
struct alignas(64) CallSlot {
    std::atomic<uint64_t> calls{0};
    std::atomic<uint32_t> routine{NoRoutine};
    std::atomic<uint32_t> inUse{0};

    static constexpr uint32_t NoRoutine = UINT32_MAX;

    // Single writer (the bound thread): no read-modify-write needed.
    void enter(uint32_t routineIndex)
    {
        routine.store(routineIndex, std::memory_order_relaxed);
        calls.store(calls.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    void leave() { calls.store(calls.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
};

struct Page; // the layout, in the .cpp

// What the parent reads from the page.
struct CallInProgress {
    int worker = -1; // -1: the main thread
    std::string routine;
    uint64_t calls = 0; // the counter's value: the same call while it stays
};

class Whereabouts {
public:
    // Throws Failure when the page cannot be made.
    Whereabouts();
    ~Whereabouts();
    Whereabouts(const Whereabouts&) = delete;
    Whereabouts& operator=(const Whereabouts&) = delete;

    // The page this process writes to: the one the supervisor made for the
    // child it runs (inherited by grandchildren), null outside a supervised run.
    static Whereabouts* current();
    void makeCurrent();

    // ---- written by the child ----
    void setCommand(std::string_view command);
    void setPass(std::string_view pass);
    // The catalogue entry under way; -1 for none.
    void setEntry(int32_t index, std::string_view name);
    void setInput(std::string_view text);
    // The library being loaded; empty once it is loaded.
    void setLoading(std::string_view library);

    // Records this thread's calls in the main thread's slot (worker -1) or a
    // worker's (0 .. MaxWorkers-1). Out-of-range workers are not recorded.
    void bindThisThread(int worker);
    static void unbindThisThread();

    // The index of a routine name in the page's table, by its address: the
    // name must stay at that address with that text for the whole run.
    uint32_t routineIndex(const char* name);
    // Marks a call by hand, for calls the guard does not see (a routine run
    // by the database engine): enters `name` on the slot, or leaves with null.
    void markCall(int worker, const char* name);

    // A file the parent removes when the child ends before removing it
    // itself; -1 when the registry is full (up to 16 paths).
    int addCleanup(std::string_view path);
    void dropCleanup(int id);

    // The child's verdict: after it, the exit code is this one.
    void reachVerdict(int code);

    // ---- read by the parent ----
    std::string command() const;
    std::string pass() const;
    int32_t entry() const;
    std::string entryName() const;
    std::string input() const;
    std::string loading() const;
    // The verdict reached by process `child` (or one of its threads).
    std::optional<int> verdict(pid_t child) const;
    // Calls now in progress; the main thread's first.
    std::vector<CallInProgress> callsInProgress() const;
    // The last routine entered on a slot, main thread's first; empty for none.
    std::optional<CallInProgress> lastCall() const;
    std::vector<std::string> cleanups() const;
    void clearCleanups();

private:
    CallSlot* slot(int worker) const;
    std::string routineName(uint32_t index) const;

    Page* page_;
};

namespace detail {
// The slot and page of this thread, touched around every guarded call.
struct ThreadBinding {
    CallSlot* slot = nullptr;
    Whereabouts* where = nullptr;
    int depth = 0;
};
extern constinit thread_local ThreadBinding binding;
} // namespace detail

// Around one library call on this thread; nested calls count as the outer one.
inline void enterCall(const char* routine)
{
    detail::ThreadBinding& b = detail::binding;
    if (b.slot != nullptr && b.depth++ == 0)
        b.slot->enter(b.where->routineIndex(routine));
}
inline void leaveCall()
{
    detail::ThreadBinding& b = detail::binding;
    if (b.slot != nullptr && --b.depth == 0)
        b.slot->leave();
}

} // namespace supervisor

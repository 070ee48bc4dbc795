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
// library call (bindings/FaultGuard.h does it) with three plain stores into
// its own cache line and one load from the name table (a routine's name is
// found by its address); no clock is read, about 2 ns a call. The parent
// samples the per-thread call counters and times a call that stays in
// progress across its samples (every 50 ms), by the time the system gave
// its thread (each slot holds the thread's kernel id).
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
    // The kernel's id of the thread that writes the slot (0: not known),
    // for the parent to ask how long it waited for a processor.
    std::atomic<int32_t> thread{0};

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
    pid_t thread = 0;   // the kernel's id of the calling thread; 0: not known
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
    // Something closed the runner's own output before the verdict was written.
    void noteOutputLost();

    // A library call ended the calling thread: `text` says which routine
    // ("Routine Mid ended its thread"); the thread's worker is added.
    static void noteThreadEnd(std::string_view text);
    // Registered to run at exit(): the calling thread is the one that ended
    // the process, and its call is named first.
    static void noteExitingThread();

    // ---- read by the parent ----
    std::string command() const;
    std::string pass() const;
    int32_t entry() const;
    std::string entryName() const;
    std::string input() const;
    std::string loading() const;
    // The verdict reached by process `child` (or one of its threads).
    std::optional<int> verdict(pid_t child) const;
    bool outputLost() const;
    // Calls now in progress; the main thread's first.
    std::vector<CallInProgress> callsInProgress() const;
    // The kernel's id of the thread bound to the main slot; 0: none yet.
    pid_t mainThread() const;
    // The routine `worker` is inside now, if any.
    std::optional<std::string> routineInProgress(int worker) const;
    std::vector<std::string> cleanups() const;
    void clearCleanups();
    // The last thread end noted, with " on worker N" for a worker; empty for none.
    std::string threadEnd() const;

private:
    CallSlot* slot(int worker) const;
    std::string routineName(uint32_t index) const;

    Page* page_;
};

// A file registered with the current page (if any) while the object lives:
// the parent removes it when the child ends without removing it itself.
class RemovedIfLeft {
public:
    explicit RemovedIfLeft(std::string_view path);
    ~RemovedIfLeft();
    RemovedIfLeft(const RemovedIfLeft&) = delete;
    RemovedIfLeft& operator=(const RemovedIfLeft&) = delete;

private:
    int id_ = -1;
};

// Holds off SIGINT, SIGTERM, SIGHUP and SIGQUIT on this thread while a file
// is made and registered, so that no interrupt falls between the two.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    unsigned char saved_[128]; // a sigset_t
};

// Sets the page's pass (if any) while the object lives.
class PassUnderWay {
public:
    explicit PassUnderWay(std::string_view pass);
    ~PassUnderWay();
    PassUnderWay(const PassUnderWay&) = delete;
    PassUnderWay& operator=(const PassUnderWay&) = delete;
};

namespace detail {
// The slot and page of this thread, touched around every guarded call.
struct ThreadBinding {
    CallSlot* slot = nullptr;
    Whereabouts* where = nullptr;
    const std::atomic<uintptr_t>* nameKeys = nullptr; // the page's name table, by name address
    int depth = 0;
    int worker = -1;
};
extern constinit thread_local ThreadBinding binding;

inline constexpr std::size_t NameTableSize = 1024; // a power of two
inline std::size_t nameHash(uintptr_t key)
{
    return static_cast<std::size_t>((key >> 3) * 0x9E3779B97F4A7C15ull >> 54) & (NameTableSize - 1);
}
} // namespace detail

// Around one library call on thread binding `b`; nested calls count as the
// outer one.
inline void enterCallOn(detail::ThreadBinding& b, const char* routine)
{
    if (b.slot == nullptr || b.depth++ != 0)
        return;
    // A name seen before sits at its hash: no call needed.
    const auto key = reinterpret_cast<uintptr_t>(routine);
    const std::size_t index = detail::nameHash(key);
    b.slot->enter(b.nameKeys[index].load(std::memory_order_relaxed) == key ? static_cast<uint32_t>(index)
                                                                          : b.where->routineIndex(routine));
}
inline void leaveCallOn(detail::ThreadBinding& b)
{
    if (b.slot != nullptr && --b.depth == 0)
        b.slot->leave();
}

// The same on this thread. A run of many calls finds the thread's binding
// once (&detail::binding) and uses the forms above.
inline void enterCall(const char* routine) { enterCallOn(detail::binding, routine); }
inline void leaveCall() { leaveCallOn(detail::binding); }

} // namespace supervisor

// Turns a hardware fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) raised inside a
// library call into a Failure naming the routine, on whichever thread it
// happens. A fault outside a guarded call keeps its usual effect: the
// previous handler runs, or the process ends as it would have.
//
// A routine that ends its thread (pthread_exit) is not a fault: the
// unwinding goes on, and routineEndingThisThread() names the routine. Each
// outermost call is recorded in the supervisor's page when the thread is
// bound to one (supervisor/Whereabouts.h).
#pragma once

#include "support/Failure.h"
#include "support/ThreadEnd.h"
#include "supervisor/Whereabouts.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace bindings {

// One guarded call in progress on this thread; frames nest.
struct GuardFrame {
    sigjmp_buf env;
    const char* routine;
    volatile sig_atomic_t signal = 0;
    // Of a SIGSEGV: the address, and whether it was a write (1), a read (0)
    // or cannot be told (-1); set by the handler before it jumps.
    const void* volatile address;
    volatile sig_atomic_t write;
    GuardFrame* outer = nullptr;
};

// Installs the fault handlers (once per process) and this thread's
// alternate signal stack. Guarded calls do it on first use; calling it
// early, at start-up, keeps the first call cheap.
void prepareFaultGuard();

// Puts the fault handlers back where a library replaced them. Cheap enough
// for once per catalogue entry; the guard also does it every
// HandlerCheckInterval outermost calls on each thread.
void checkFaultHandlers();
inline constexpr uint32_t HandlerCheckInterval = 4096;

// The routine whose call ended this thread's life (pthread_exit), while the
// unwinding runs; null otherwise.
const char* routineEndingThisThread();
// "Routine Mid ended its thread"
std::string threadEndText(const char* routine);

namespace detail {
// This thread's innermost guarded call, read by the fault handler, and
// whether the thread is prepared. Constant-initialised, so that reading them
// costs no call: they are touched around every library call.
extern constinit thread_local GuardFrame* innermost;
extern constinit thread_local bool threadPrepared;
extern constinit thread_local uint32_t callsSinceCheck;
void noteThreadEnd(const char* routine);
} // namespace detail

// Makes `frame` the thread's innermost guarded call for its lifetime.
class GuardScope {
public:
    explicit GuardScope(GuardFrame& frame) : frame_(frame)
    {
        if (!detail::threadPrepared)
            prepareFaultGuard();
        frame_.outer = detail::innermost;
        if (frame_.outer == nullptr) {
            if (++detail::callsSinceCheck >= HandlerCheckInterval)
                checkFaultHandlers();
            supervisor::enterCall(frame_.routine);
        }
        detail::innermost = &frame_;
        // The handler reads the pointer on this thread: keep the store before the call.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~GuardScope() { leave(frame_); }
    // What the destructor does, for a frame whose scope a fault jumped over.
    static void leave(const GuardFrame& frame)
    {
        detail::innermost = frame.outer;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (frame.outer == nullptr)
            supervisor::leaveCall();
    }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    GuardFrame& frame_;
};

// "Access violation in routine Mid" and the like.
[[noreturn]] void throwFault(const GuardFrame& frame);

// "Exception in routine Mid": a C++ exception left the routine.
[[noreturn]] void throwEscapedException(const char* routine);

// Reads the whole of a text result up to its end, or both words of a date
// result, while the guard still stands, so that an unterminated text or an
// address the harness cannot read faults in the routine's name rather than
// later, in the harness's copy.
inline void touchResult(const char* text)
{
    if (text != nullptr) {
        volatile std::size_t length = std::strlen(text);
        (void)length;
    }
}
template <class Date>
    requires requires(const Date* d) { d->date; d->time; }
inline void touchResult(const Date* date)
{
    if (date != nullptr) {
        volatile auto words = date->date ^ date->time;
        (void)words;
    }
}
inline void touchResult(double) {}
inline void touchResult(int32_t) {}

enum class ResultUse { Read, Unread };

template <ResultUse use, class Fn, class... Args>
CATCHES_THREAD_END auto guardedCall(const char* routine, Fn fn, Args... args) -> decltype(fn(args...))
{
    GuardFrame frame;
    frame.routine = routine;
    GuardScope scope(frame);
    // No signal mask is saved: the handler runs with SA_NODEFER, so nothing
    // stays blocked after the jump, and the call stays cheap.
    if (sigsetjmp(frame.env, 0) != 0)
        throwFault(frame);
    try {
        auto result = fn(args...);
        if constexpr (use == ResultUse::Read)
            touchResult(result);
        return result;
    } catch (abi::__forced_unwind&) {
        // The thread is ending (pthread_exit): that unwinding must go on.
        detail::noteThreadEnd(routine);
        throw;
    } catch (...) {
        // A routine must let no exception out; one that does is reported
        // like any other fault of the routine.
        throwEscapedException(routine);
    }
}

// A run's call is inlined into its caller, where the undefined-behaviour
// sanitizer's null check would come back with the handler of a thread's end
// (support/ThreadEnd.h): under the sanitizers it stays a call of its own.
#if defined(__SANITIZE_ADDRESS__)
#define GUARDED_RUN_CALL CATCHES_THREAD_END __attribute__((noinline))
#else
#define GUARDED_RUN_CALL CATCHES_THREAD_END
#endif

// Calls made one after another under one jump point, set by runGuarded: a
// long loop of calls pays for sigsetjmp once, not at every call. Each call
// still names its routine (for a fault's message and the supervisor's page)
// and is guarded only while it runs: a fault between calls is not the
// library's. What every call would look up again (whether the thread is
// prepared, the outer frame, the thread's slot on the supervisor's page)
// is found once, when the run starts; the fault handlers are still checked
// every HandlerCheckInterval outermost calls.
class GuardedCalls {
public:
    // `frame` is the run's frame, its `outer` already set, on a prepared thread.
    explicit GuardedCalls(GuardFrame& frame) : frame_(frame), outermost_(frame.outer == nullptr) {}
    GuardedCalls(const GuardedCalls&) = delete;
    GuardedCalls& operator=(const GuardedCalls&) = delete;

    template <ResultUse use = ResultUse::Read, class Result, class... Args>
    GUARDED_RUN_CALL Result operator()(const char* routine, Result (*fn)(Args...), Args... args)
    {
        const Call call(*this, routine);
        try {
            Result result = fn(args...);
            if constexpr (use == ResultUse::Read)
                touchResult(result);
            return result;
        } catch (abi::__forced_unwind&) {
            detail::noteThreadEnd(routine);
            throw;
        } catch (...) {
            throwEscapedException(routine);
        }
    }

private:
    // One call: the frame is the thread's innermost while it lives.
    class Call {
    public:
        Call(GuardedCalls& calls, const char* routine) : calls_(calls)
        {
            GuardFrame& frame = calls.frame_;
            frame.routine = routine;
            if (calls.outermost_) {
                if (++calls.callsSinceCheck_ >= HandlerCheckInterval)
                    checkFaultHandlers();
                supervisor::enterCallOn(calls.binding_, routine);
            }
            *calls.innermost_ = &frame;
            // The handler reads the pointer on this thread: keep the store before the call.
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
        ~Call()
        {
            *calls_.innermost_ = calls_.frame_.outer;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (calls_.outermost_)
                supervisor::leaveCallOn(calls_.binding_);
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        GuardedCalls& calls_;
    };

    GuardFrame& frame_;
    // This thread's, found once.
    GuardFrame** const innermost_ = &detail::innermost;
    uint32_t& callsSinceCheck_ = detail::callsSinceCheck;
    supervisor::detail::ThreadBinding& binding_ = supervisor::detail::binding;
    const bool outermost_;
};

namespace detail {
// The body, in a frame of its own: the function that calls sigsetjmp keeps
// its values in memory, and a loop of calls should not.
template <class Body>
[[gnu::noinline]] void runCalls(Body& body, GuardFrame& frame)
{
    GuardedCalls calls(frame);
    body(calls);
}
} // namespace detail

// Runs body(GuardedCalls&): a fault inside one of its calls comes out as
// the Failure guardedCall raises. The fault jumps over the body's frames, so
// they must hold nothing that needs destroying while a call runs.
template <class Body>
CATCHES_THREAD_END void runGuarded(Body body)
{
    if (!detail::threadPrepared)
        prepareFaultGuard();
    GuardFrame frame;
    frame.routine = "";
    frame.outer = detail::innermost;
    if (sigsetjmp(frame.env, 0) != 0) {
        GuardScope::leave(frame);
        throwFault(frame);
    }
    detail::runCalls(body, frame);
}

} // namespace bindings

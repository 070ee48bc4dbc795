#include "bindings/FaultGuard.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <signal.h>
#include <ucontext.h>

namespace bindings {

namespace detail {
constinit thread_local GuardFrame* innermost = nullptr;
constinit thread_local bool threadPrepared = false;
constinit thread_local uint32_t callsSinceCheck = 0;
} // namespace detail

namespace {
constinit thread_local const char* endingRoutine = nullptr;
} // namespace

using detail::innermost;
using detail::threadPrepared;

namespace {

constexpr int GuardedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t SignalCount = std::size(GuardedSignals);

// The actions in place before ours, so that a fault outside a guarded call
// goes where it went before (the default crash, or a sanitizer's report).
// Written once, before our handler can run.
struct sigaction previousActions[SignalCount];

// Big enough for the handler under a sanitizer; a stack overflow in the
// library leaves the thread's own stack unusable, so the handler needs this.
constexpr std::size_t AltStackSize = 128 * 1024;

// This thread's alternate signal stack, removed again when the thread ends.
// A stack someone else installed (a sanitizer's) is kept when it is big enough.
class AltStack {
public:
    AltStack()
    {
        if (sigaltstack(nullptr, &previous_) == 0 && !(previous_.ss_flags & SS_DISABLE)
            && previous_.ss_size >= AltStackSize)
            return;
        memory_ = std::make_unique<char[]>(AltStackSize);
        stack_t stack{};
        stack.ss_sp = memory_.get();
        stack.ss_size = AltStackSize;
        installed_ = sigaltstack(&stack, nullptr) == 0;
    }
    ~AltStack()
    {
        if (!installed_)
            return;
        if (previous_.ss_flags & SS_DISABLE) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        } else {
            sigaltstack(&previous_, nullptr);
        }
    }
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

private:
    stack_t previous_{};
    std::unique_ptr<char[]> memory_;
    bool installed_ = false;
};

const struct sigaction* previousFor(int signal)
{
    for (std::size_t i = 0; i < SignalCount; ++i)
        if (GuardedSignals[i] == signal)
            return &previousActions[i];
    return nullptr;
}

// Whether the fault was a write, from the page fault's error code where
// the machine tells it.
sig_atomic_t writeOf([[maybe_unused]] void* context)
{
#if defined(__x86_64__)
    if (context != nullptr)
        return (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0 ? 1 : 0;
#endif
    return -1;
}

extern "C" void onFault(int signal, siginfo_t* info, void* context)
{
    if (GuardFrame* frame = innermost) {
        frame->signal = signal;
        frame->address = info != nullptr ? info->si_addr : nullptr;
        frame->write = writeOf(context);
        siglongjmp(frame->env, 1);
    }
    // Not inside a library call: put the earlier action back. A fault of an
    // instruction happens again on return and meets that action; a signal
    // that was sent is sent again.
    if (const struct sigaction* previous = previousFor(signal))
        sigaction(signal, previous, nullptr);
    if (info == nullptr || info->si_code <= 0)
        raise(signal);
}

struct sigaction ourAction()
{
    struct sigaction action{};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return action;
}

std::atomic<bool> handlersInPlace{false};

void installHandlers()
{
    const struct sigaction action = ourAction();
    for (std::size_t i = 0; i < SignalCount; ++i)
        sigaction(GuardedSignals[i], &action, &previousActions[i]);
    handlersInPlace.store(true, std::memory_order_release);
}

} // namespace

void checkFaultHandlers()
{
    detail::callsSinceCheck = 0;
    if (!handlersInPlace.load(std::memory_order_acquire))
        return; // the first guarded call installs them
    const struct sigaction action = ourAction();
    for (int signal : GuardedSignals) {
        struct sigaction now{};
        if (sigaction(signal, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onFault)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

const char* routineEndingThisThread() { return endingRoutine; }

std::string threadEndText(const char* routine) { return std::string("Routine ") + routine + " ended its thread"; }

void detail::noteThreadEnd(const char* routine)
{
    endingRoutine = routine;
    supervisor::Whereabouts::noteThreadEnd(threadEndText(routine));
}

void prepareFaultGuard()
{
    if (threadPrepared)
        return;
    static std::once_flag handlersInstalled;
    std::call_once(handlersInstalled, installHandlers);
    thread_local AltStack altStack;
    threadPrepared = true;
}

void throwEscapedException(const char* routine)
{
    throw Failure(std::string("Exception in routine ") + routine);
}

namespace {

// With the guarding heap of a replay preloaded (guardheap/), what an
// access violation did past a heap block: ": it writes 1 byte past a
// 24-byte block it allocated"; empty otherwise.
std::string heapPast(const GuardFrame& frame)
{
    using Describe = int (*)(const void*, int, char*, std::size_t);
    static const auto describe = reinterpret_cast<Describe>(dlsym(RTLD_DEFAULT, "tarnwell_guard_heap_describe"));
    char text[160];
    if (frame.signal != SIGSEGV || describe == nullptr || describe(frame.address, frame.write, text, sizeof text) <= 0)
        return {};
    return std::string(": it ") + text;
}

} // namespace

void throwFault(const GuardFrame& frame)
{
    // The jump kept the signal mask of the handler. Ours runs with nothing
    // blocked, but a sanitizer's wrapper may block the signals around it; a
    // later fault while blocked would end the process.
    sigset_t guarded;
    sigemptyset(&guarded);
    for (int signal : GuardedSignals)
        sigaddset(&guarded, signal);
    pthread_sigmask(SIG_UNBLOCK, &guarded, nullptr);

    const char* what = "Fault";
    switch (frame.signal) {
    case SIGSEGV: what = "Access violation"; break;
    case SIGBUS: what = "Bus error"; break;
    case SIGFPE: what = "Arithmetic fault"; break;
    case SIGILL: what = "Illegal instruction"; break;
    }
    throw Failure(std::string(what) + " in routine " + frame.routine + heapPast(frame));
}

} // namespace bindings

#include "app/ExitGuard.h"

#include "app/Program.h"
#include "bindings/FaultGuard.h"
#include "dialogs/Forms.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <dlfcn.h>

namespace {

using namespace std::chrono_literals;

// Time for the window's thread to finish what it is busy with (Test #1, a
// week sweep) and take the box.
constexpr auto WindowThreadAnswer = 30s;

// Only the first routine's exit is announced; a second one, on another
// thread, waits for the end that the first brings.
std::atomic<bool> announcing{false};

[[noreturn]] void waitForTheEnd()
{
    for (;;)
        std::this_thread::sleep_for(1h);
}

bool onWindowThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

[[noreturn]] void announceAndEnd(const std::string& text)
{
    if (announcing.exchange(true))
        waitForTheEnd();
    std::fprintf(stderr, "%s\n", text.c_str());
    if (onWindowThread()) {
        forms::showError(text);
        endProgramNow(1);
    }
    // The window's thread may be busy or blocked for good; wait for it to
    // take the box for a bounded time only. Once it has, it ends the program.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [text, taken] {
                taken->store(true);
                forms::showError(text);
                endProgramNow(1);
            },
            Qt::QueuedConnection);
        const auto deadline = std::chrono::steady_clock::now() + WindowThreadAnswer;
        while (std::chrono::steady_clock::now() < deadline) {
            if (taken->load())
                waitForTheEnd();
            std::this_thread::sleep_for(10ms);
        }
        if (taken->load())
            waitForTheEnd();
    }
    endProgramNow(1);
}

} // namespace

std::string exitInRoutineText(const char* routine, int code)
{
    return "The library ended the process in routine " + std::string(routine) + " (exit code "
           + std::to_string(code) + ").";
}

extern "C" [[noreturn]] void exit(int code)
{
    if (const bindings::GuardFrame* frame = bindings::detail::innermost)
        announceAndEnd(exitInRoutineText(frame->routine, code));
    using Exit = void (*)(int);
    static const auto cExit = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "exit"));
    cExit(code);
    std::_Exit(code); // not reached
}

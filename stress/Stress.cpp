#include "stress/Stress.h"

#include "bindings/FaultGuard.h"
#include "bindings/Tarnwell.h"
#include "catalogue/Catalogue.h"
#include "support/Failure.h"
#include "support/ThreadEnd.h"

#include <atomic>
#include <cfenv>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <memory>
#include <ostream>
#include <system_error>
#include <thread>
#include <typeinfo>

#include <cxxabi.h>

namespace stress {
namespace {

// Storage that is constant-initialised and never destroyed: detached workers
// may still take the locks while the process runs its exit handlers.
template <class T>
union NoDestroy {
    // Being constexpr, this lets the locks be constinit, so they are usable before any dynamic
    // initialisation; the empty destructor below leaves the value undestroyed.
    constexpr NoDestroy() : value() {}
    ~NoDestroy() {}
    T value;
};

constinit NoDestroy<std::mutex> stopLock;
constinit NoDestroy<std::mutex> labelLock;
constinit bool StopThreads = false; // guarded by stopLock
constinit std::atomic<int> live{0};

constexpr const char* SuitePosition = "TestAllFunctions";
constexpr const char* UpdatePosition = "the counter update";

// The loop, telling `position` which step it is in, so that a failure can
// name where it left.
int workerLoop(const CounterUpdate& update, const char*& position)
{
    for (;;) {
        if (stopThreads())
            return 0;
        position = SuitePosition;
        catalogue::TestAllFunctions();
        position = UpdatePosition;
        {
            std::lock_guard hold(LabelLock());
            if (update)
                update();
        }
    }
}

std::string readableTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler returns malloc'd memory, hence free as the deleter; if it fails, the raw name
    // is used.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// Everything a worker thread owns; released before the thread stops
// counting as live.
struct WorkerJob {
    std::fenv_t environment;
    CounterUpdate update;
    FailureReport report;
    WorkerEnd ended;
    WorkerStart started;
};

CATCHES_THREAD_END void runJob(WorkerJob& job)
{
    std::fesetenv(&job.environment);
    if (job.started)
        job.started();
    const char* position = SuitePosition;
    WorkerFailure failure;
    bool failed = true;
    try {
        workerLoop(job.update, position);
        failed = false;
    } catch (abi::__forced_unwind&) {
        const char* routine = bindings::routineEndingThisThread();
        if (job.report)
            job.report({"Failure", bindings::threadEndText(routine != nullptr ? routine : "?"), position});
        if (job.ended)
            job.ended();
        throw; // the thread is ending: nothing may stop that
    } catch (const catalogue::EntryFailure& error) {
        failure.kind = "Failure";
        failure.message = error.what();
        failure.detail = error.detail();
    } catch (const Failure& error) {
        failure.kind = "Failure";
        failure.message = error.what();
    } catch (const std::exception& error) {
        failure.kind = readableTypeName(typeid(error));
        failure.message = error.what();
    } catch (...) {
        failure.kind = "unknown exception";
        failure.message = "An exception of unknown type left the worker";
    }
    if (failed && job.report) {
        failure.position = position;
        job.report(failure);
    }
    if (job.ended)
        job.ended();
}

} // namespace

std::mutex& StopLock() { return stopLock.value; }
std::mutex& LabelLock() { return labelLock.value; }

void setStopThreads(bool stop)
{
    std::lock_guard hold(StopLock());
    StopThreads = stop;
}

bool stopThreads()
{
    std::lock_guard hold(StopLock());
    return StopThreads;
}

std::string applicationErrorText(const std::string& module, const WorkerFailure& failure)
{
    return "Exception " + failure.kind + " in module " + module + " at " + failure.position + ".\n"
        + withFullStop(failure.message);
}

int MultiThreadWorker(const CounterUpdate& update)
{
    // Needed only to satisfy workerLoop: here an exception goes straight to the caller, without
    // the position.
    const char* position = SuitePosition;
    return workerLoop(update, position);
}

void startWorker(CounterUpdate update, FailureReport report)
{
    // The shorter overloads pass empty callbacks, which runJob tests for before calling.
    startWorker(std::move(update), std::move(report), WorkerEnd{});
}

void startWorker(CounterUpdate update, FailureReport report, WorkerEnd ended)
{
    startWorker(std::move(update), std::move(report), std::move(ended), WorkerStart{});
}

void startWorker(CounterUpdate update, FailureReport report, WorkerEnd ended, WorkerStart started)
{
    auto job = std::make_unique<WorkerJob>();
    job->started = std::move(started);
    // Captured here because this still runs on the calling thread; inside the lambda it would read
    // the new thread's own environment.
    std::fegetenv(&job->environment);
    job->update = std::move(update);
    job->report = std::move(report);
    job->ended = std::move(ended);

    // Counted before the thread exists, so that liveWorkers() never reads 0
    // while a started worker is still to come.
    live.fetch_add(1, std::memory_order_relaxed);
    try {
        std::thread([job = std::move(job)]() mutable {
            runJob(*job);
            // Destroys the callbacks and what they captured before the count drops, so a reader of
            // 0 cannot tear down objects they still use.
            job.reset();
            live.fetch_sub(1, std::memory_order_release);
        }).detach();
    } catch (const std::system_error& error) {
        // No thread came to exist, so the count taken above is given back here.
        live.fetch_sub(1, std::memory_order_relaxed);
        throw Failure(std::string("Cannot start a worker thread: ") + error.what());
    }
}

// The acquire pairs with the workers' release decrement: a caller that sees their count gone also
// sees what they did before it.
int liveWorkers() { return live.load(std::memory_order_acquire); }

void beginRun()
{
    bindings::lib().SetDebuggerOutput("STDOUT");
    setStopThreads(false);
}

void endRun()
{
    setStopThreads(true);
    bindings::lib().CloseDebuggerOutput();
}

namespace {

std::string oneDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

} // namespace

void writeSummary(std::ostream& out, std::span<const uint64_t> runs, double seconds)
{
    uint64_t total = 0;
    for (std::size_t worker = 0; worker < runs.size(); ++worker) {
        total += runs[worker];
        out << "worker " << worker << ": " << runs[worker] << " runs\n";
    }
    const double perSecond = seconds > 0 ? static_cast<double>(total) / seconds : 0;
    out << "total: " << total << " runs in " << oneDecimal(seconds) << " s, " << oneDecimal(perSecond)
        << " runs per second\n";
}

} // namespace stress

// tarnwell-check stress: Test #2 without the window. Each worker counts on
// its own 64-bit counter; the run stops as "Stop test" does and then waits,
// for a bounded time, for every worker to finish its current suite run.
#include "cli/Commands.h"

#include "bindings/Tarnwell.h"
#include "cli/JUnitReport.h"
#include "cli/LiveDisplay.h"
#include "stress/Stress.h"
#include "support/Failure.h"
#include "supervisor/Supervisor.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

struct Worker {
    std::atomic<uint64_t> runs{0}; // written under LabelLock, read at any time
    bool ended = false;            // guarded by StressRun::mutex
    std::optional<stress::WorkerFailure> failure; // guarded by StressRun::mutex
};

// Shared by the command and its workers. The workers' callbacks own it too,
// so it outlives a worker that is still ending when the command returns.
struct StressRun {
    explicit StressRun(int count) : workers(static_cast<std::size_t>(count)) {}

    std::vector<Worker> workers;
    std::mutex mutex;
    std::condition_variable changed; // notified with mutex held: a failure, an end
    int started = 0;                 // set before the wait; read by the command only
    int endedCount = 0;
    bool anyFailure = false;

    std::vector<uint64_t> counts() const
    {
        std::vector<uint64_t> result;
        result.reserve(workers.size());
        for (const Worker& worker : workers)
            result.push_back(worker.runs.load(std::memory_order_relaxed));
        return result;
    }
};

using supervisor::secondsText;

// Starts the workers; a worker that cannot be started ends the starting
// and is returned as the failure.
std::optional<std::string> startWorkers(const std::shared_ptr<StressRun>& run)
{
    for (std::size_t index = 0; index < run->workers.size(); ++index) {
        try {
            stress::startWorker(
                [run, index] { run->workers[index].runs.fetch_add(1, std::memory_order_relaxed); },
                [run, index](const stress::WorkerFailure& failure) {
                    std::lock_guard hold(run->mutex);
                    run->workers[index].failure = failure;
                    run->anyFailure = true;
                    run->changed.notify_all();
                },
                [run, index] {
                    std::lock_guard hold(run->mutex);
                    run->workers[index].ended = true;
                    ++run->endedCount;
                    run->changed.notify_all();
                },
                [index] {
                    // The supervisor's page shows which routine this worker is in.
                    if (supervisor::Whereabouts* where = supervisor::Whereabouts::current())
                        where->bindThisThread(static_cast<int>(index));
                });
        } catch (const Failure& failure) {
            return std::string(failure.what());
        }
        ++run->started;
    }
    return std::nullopt;
}

// Runs until the time is up or a worker fails, showing the counters once a
// second.
void runFor(StressRun& run, double seconds, LiveDisplay& display)
{
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto tick = Clock::now() + std::chrono::seconds(1);
    std::unique_lock hold(run.mutex);
    for (;;) {
        const auto until = tick < deadline ? tick : deadline;
        if (run.changed.wait_until(hold, until, [&] { return run.anyFailure; }))
            return;
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        if (now >= tick) {
            hold.unlock();
            display.show(run.counts());
            hold.lock();
            tick += std::chrono::seconds(1);
        }
    }
}

// "Stop test": set the flag, close the debug output (its result is not
// examined, a fault in it is), then wait up to `grace` for the started
// workers to end. A hang in the close is the supervisor's to time.
bool stopAndWait(StressRun& run, double grace, std::optional<std::string>& closeFault)
{
    try {
        stress::endRun();
    } catch (const Failure& failure) {
        closeFault = failure.what();
    }
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(grace));
    std::unique_lock hold(run.mutex);
    return run.changed.wait_until(hold, deadline, [&] { return run.endedCount == run.started; });
}

// "it is still inside routine Mid" when the supervisor's page knows it.
std::string whereStuck(std::size_t worker)
{
    if (const supervisor::Whereabouts* where = supervisor::Whereabouts::current())
        if (const auto routine = where->routineInProgress(static_cast<int>(worker)); routine && !routine->empty())
            return "it is still inside routine " + *routine;
    return "it is still inside the library";
}

} // namespace

int stressCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err)
{
    ReportFile report(options.junit, "stress");
    auto run = std::make_shared<StressRun>(options.threads);

    try {
        stress::beginRun();
    } catch (const Failure& failure) {
        // A fault of the library, like any other: the run does not start.
        out << withFullStop(failure.what()) << '\n';
        report.add({"SetDebuggerOutput(\"STDOUT\")", 0, withFullStop(failure.what())});
        return report.finish(1, err);
    }
    const auto start = Clock::now();
    const std::optional<std::string> startFailure = startWorkers(run);

    LiveDisplay display(live != nullptr ? *live : out, live != nullptr && !options.quiet);
    if (!startFailure)
        runFor(*run, options.seconds, display);
    display.finish();
    std::optional<std::string> closeFault;
    const bool allEnded = stopAndWait(*run, options.grace, closeFault);
    const std::chrono::duration<double> elapsed = Clock::now() - start;

    // The workers that ended wrote their last count before telling so.
    std::lock_guard hold(run->mutex);
    std::vector<uint64_t> runs;
    for (const Worker& worker : run->workers)
        runs.push_back(worker.runs.load(std::memory_order_relaxed));
    stress::writeSummary(out, runs, elapsed.count());

    int code = 0;
    if (startFailure) {
        out << withFullStop(*startFailure) << '\n';
        code = 1;
    }
    for (std::size_t index = 0; index < run->workers.size(); ++index) {
        const Worker& worker = run->workers[index];
        std::optional<std::string> failure;
        std::string type = "Failure";
        if (worker.failure) {
            out << stress::applicationErrorText("tarnwell-check", *worker.failure) << '\n';
            if (!worker.failure->detail.empty())
                out << "  " << worker.failure->detail << '\n';
            failure = withFullStop(worker.failure->message);
            type = worker.failure->kind;
        } else if (static_cast<int>(index) < run->started && !worker.ended) {
            failure = "Worker " + std::to_string(index) + " did not end within " + secondsText(options.grace)
                + " of the stop; " + whereStuck(index) + ".";
            out << *failure << '\n';
            type = "Hang";
        }
        if (failure)
            code = 1;
        report.add({"worker " + std::to_string(index), elapsed.count(), failure, type,
                    "completed runs: " + std::to_string(worker.runs.load(std::memory_order_relaxed))});
    }
    if (closeFault) {
        out << withFullStop(*closeFault) << '\n';
        report.add({"CloseDebuggerOutput", elapsed.count(), withFullStop(*closeFault)});
        code = 1;
    }
    code = report.finish(code, err);

    if (!allEnded) {
        // Workers are still inside the library and may use the engine's
        // objects: end now, without running any destructor.
        out.flush();
        err.flush();
        supervisor::endNow(code);
    }
    return code;
}

} // namespace cli

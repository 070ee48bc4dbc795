/*
 * Loops the query suite on several threads until a deadline passes or a worker throws, then writes
 * the counts and the kept failure. One Run object is shared: workers poll its stop flag between
 * passes and bump their own counter, while the calling thread sleeps in waitUntil. Leaving the
 * block that owns the threads joins them, and the counters are read after that, which is why
 * relaxed atomics suffice.
 */
#include "sql/ThreadedRun.h"

#include "sql/Client.h"
#include "sql/QueryChecks.h"
#include "stress/Stress.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

namespace sqlcheck {

namespace {

using Clock = std::chrono::steady_clock;

class Run {
public:
    explicit Run(int threads) : runs_(static_cast<std::size_t>(threads)) {}

    bool stopping() const { return stop_.load(std::memory_order_relaxed); }
    void counted(std::size_t worker) { runs_[worker].fetch_add(1, std::memory_order_relaxed); }
    uint64_t runs(std::size_t worker) const { return runs_[worker].load(std::memory_order_relaxed); }
    std::size_t workers() const { return runs_.size(); }

    // The first failure is kept; every one stops the run.
    void failed(std::string message)
    {
        std::lock_guard hold(mutex_);
        if (!failure_)
            failure_ = std::move(message);
        // Set under the mutex, so that the waiter cannot check the flag, miss this change and then
        // sleep through the notification.
        stop_ = true;
        changed_.notify_all();
    }
    void waitUntil(Clock::time_point deadline)
    {
        std::unique_lock hold(mutex_);
        changed_.wait_until(hold, deadline, [&] { return stop_.load(); });
        // At the deadline nothing else tells the workers to stop, and the joins that follow would
        // not return.
        stop_ = true;
    }
    std::optional<std::string> failure()
    {
        std::lock_guard hold(mutex_);
        return failure_;
    }

private:
    // Sized once in the constructor and not resized, because atomics cannot be moved.
    std::vector<std::atomic<uint64_t>> runs_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> failure_;
};

// One worker: its own attachment and prepared suite, looping until told to stop.
void work(Run& run, std::size_t worker, const std::string& database, const std::string& tempPath)
{
    try {
        Attachment attachment = Attachment::attach(database);
        // Declared after the attachment it is built on, so it is destroyed first.
        QuerySuite suite(attachment, tempPath);
        while (!run.stopping()) {
            suite.run();
            run.counted(worker);
        }
    } catch (const std::exception& error) {
        run.failed(error.what());
    }
}

} // namespace

int runThreads(const std::string& database, const std::string& tempPath, int threads, int seconds,
               std::ostream& out)
{
    Run run(threads);
    const auto start = Clock::now();
    {
        std::vector<std::jthread> workers;
        for (std::size_t worker = 0; worker < run.workers(); ++worker)
            workers.emplace_back(work, std::ref(run), worker, std::cref(database), std::cref(tempPath));
        run.waitUntil(start + std::chrono::seconds(seconds));
    } // joined: each finishes its current pass and detaches
    // Taken after the joins, so it covers the last passes too: a 10 s run whose last pass ends at
    // 10.4 s is measured as at least 10.4 s.
    const std::chrono::duration<double> elapsed = Clock::now() - start;

    std::vector<uint64_t> runs;
    for (std::size_t worker = 0; worker < run.workers(); ++worker)
        runs.push_back(run.runs(worker));
    stress::writeSummary(out, runs, elapsed.count());
    if (const auto failure = run.failure()) {
        out << *failure << '\n';
        return 1;
    }
    return 0;
}

} // namespace sqlcheck

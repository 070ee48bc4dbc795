// Test #2's worker loop, its stop flag and its two locks, the run's start
// and end, and the summary lines every stress run ends with.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <span>
#include <string>

namespace stress {

// StopLock guards StopThreads and is held for one read or write of it;
// LabelLock is held for one counter update. No thread holds both.
// Both are constant-initialised and never destroyed before the process
// ends, so a detached worker can never touch a dead lock.
std::mutex& StopLock();
std::mutex& LabelLock();

void setStopThreads(bool stop);  // under StopLock
bool stopThreads();              // under StopLock

// One counter update; called with LabelLock held, once per completed suite run.
using CounterUpdate = std::function<void()>;
// What ended a worker: the kind of error ("Failure", or the name of another
// exception type) and its message.
struct WorkerFailure {
    std::string kind;
    std::string message;
    // Where in the loop it left: "TestAllFunctions" or "the counter update".
    std::string position = "TestAllFunctions";
    // For a failing catalogue entry, the call behind it; else empty.
    std::string detail = {};
};
using FailureReport = std::function<void(const WorkerFailure& failure)>;
// Told on the worker's thread once its loop has ended, after any failure
// report and just before the worker stops counting as live.
using WorkerEnd = std::function<void()>;
// Told on the worker's thread before its loop starts.
using WorkerStart = std::function<void()>;

// The text of the "Application Error" box for a worker failure: the kind,
// the program's module and the code position, then the failure's message
// with a full stop added when it does not end in one. Two lines:
//   Exception Failure in module Test at TestAllFunctions.
//   Error executing function #8, CDOWLong.
std::string applicationErrorText(const std::string& module, const WorkerFailure& failure);

// The worker loop: until it sees StopThreads, run the suite and count the run.
// A Failure from the suite leaves it. Returns 0.
int MultiThreadWorker(const CounterUpdate& update);

// Starts one detached worker thread running MultiThreadWorker with the
// floating-point environment of the calling thread; a failure that leaves
// the loop is handed to `report` on that thread, then `ended` is told. A
// library call that ends the thread (pthread_exit) is reported as a failure
// naming the routine, then the thread's unwinding goes on.
// Throws Failure when the system cannot start a thread.
void startWorker(CounterUpdate update, FailureReport report);
void startWorker(CounterUpdate update, FailureReport report, WorkerEnd ended);
void startWorker(CounterUpdate update, FailureReport report, WorkerEnd ended, WorkerStart started);

// Workers started and not yet ended; lets program end tell whether it may
// tear things down or must end the process at once. A worker stops counting
// as the very last thing its thread does with the harness's objects,
// including the callbacks it was given.
int liveWorkers();

// "Start test": the library's debug output to standard output (the run starts
// whatever it answers) and StopThreads cleared, before the workers start.
void beginRun();

// "Stop test": StopThreads set, then the debug output closed; its answer is
// not the run's result, but a fault while closing passes out as a Failure
// naming the routine, with StopThreads already set.
void endRun();

// The lines a stress run ends with: one per worker, "worker 0: 1234 runs",
// then "total: 5678 runs in 10.0 s, 567.8 runs per second".
void writeSummary(std::ostream& out, std::span<const uint64_t> runs, double seconds);

} // namespace stress

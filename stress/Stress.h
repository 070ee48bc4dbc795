// Test #2's worker loop, its stop flag and its two locks.
#pragma once

#include <functional>
#include <mutex>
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
};
using FailureReport = std::function<void(const WorkerFailure& failure)>;

// The text of the "Application Error" box for a worker failure: the kind,
// the program's module and the code position, then the failure's message
// with a full stop added when it does not end in one.
std::string applicationErrorText(const std::string& module, const WorkerFailure& failure);

// The worker loop: until it sees StopThreads, run the suite and count the run.
// A Failure from the suite leaves it.
int MultiThreadWorker(const CounterUpdate& update);

// Starts one detached worker thread running MultiThreadWorker; a failure that
// leaves the loop is handed to `report` on that thread.
void startWorker(CounterUpdate update, FailureReport report);

// Workers started and not yet ended; lets program end tell whether it may
// tear things down or must end the process at once.
int liveWorkers();

} // namespace stress

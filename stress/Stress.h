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
// Told the message of a Failure (or other exception) that ended a worker.
using FailureReport = std::function<void(const std::string& message)>;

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

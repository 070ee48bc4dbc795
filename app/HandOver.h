// How a stress worker has a step carried out on the window's thread and
// waits for it, while it holds LabelLock.
//
// The window closes its hand-over first thing when it is destroyed. From
// then on no step runs, workers that are waiting return at once, and later
// calls return at once: no worker touches the destroyed window, and none
// holds up the end of the program by waiting for a thread that has stopped
// taking calls.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class HandOver : public std::enable_shared_from_this<HandOver> {
public:
    // `receiver` lives on the window's thread and outlives every call made
    // before close().
    static std::shared_ptr<HandOver> create(QObject* receiver);

    // From a worker thread: runs `step` on the receiver's thread and waits
    // until it has run; a failure that left the step is thrown here. False
    // when the hand-over closed before the step ran. Never call it from the
    // receiver's own thread.
    bool run(std::function<void()> step);

    // Has `step` run later on the receiver's thread, without waiting. False
    // when the hand-over is closed.
    bool post(std::function<void()> step);

    // On the receiver's thread: no step runs from now on.
    void close();

private:
    explicit HandOver(QObject* receiver) : receiver_(receiver) {}

    struct Call {
        std::atomic<bool> done = false; // set after `failure`, released to the waiter
        std::exception_ptr failure;
    };

    bool isClosed();

    QObject* const receiver_;
    std::mutex mutex_;
    std::condition_variable doneOrClosed_;
    bool closed_ = false; // guarded by mutex_
};

#include "app/HandOver.h"

#include <chrono>
#include <thread>

std::shared_ptr<HandOver> HandOver::create(QObject* receiver)
{
    return std::shared_ptr<HandOver>(new HandOver(receiver));
}

bool HandOver::isClosed()
{
    std::lock_guard hold(mutex_);
    return closed_;
}

bool HandOver::run(std::function<void()> step)
{
    auto call = std::make_shared<Call>();
    {
        std::lock_guard hold(mutex_);
        if (closed_)
            return false;
        // Posted under the lock: close() cannot come between the check and
        // the post, so the receiver is alive here. The queued call itself is
        // dropped by Qt if the receiver is gone before it runs.
        QMetaObject::invokeMethod(
            receiver_,
            [self = shared_from_this(), call, step = std::move(step)] {
                if (self->isClosed())
                    return;
                try {
                    step();
                } catch (...) {
                    call->failure = std::current_exception();
                }
                call->done.store(true, std::memory_order_release);
                // Taking the lock once orders the store before a waiter that
                // checked it and is about to sleep.
                { std::lock_guard done(self->mutex_); }
                self->doneOrClosed_.notify_all();
            },
            Qt::QueuedConnection);
    }
    // The window's thread usually answers within microseconds: waiting for a
    // moment awake saves the worker a wake-up through the scheduler. The
    // other workers wait on LabelLock meanwhile, so this costs them nothing.
    const auto awakeUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (!call->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < awakeUntil)
        std::this_thread::yield();
    {
        std::unique_lock hold(mutex_);
        doneOrClosed_.wait(hold, [&] { return call->done.load(std::memory_order_acquire) || closed_; });
    }
    if (!call->done.load(std::memory_order_acquire))
        return false;
    if (call->failure)
        std::rethrow_exception(call->failure);
    return true;
}

bool HandOver::post(std::function<void()> step)
{
    std::lock_guard hold(mutex_);
    if (closed_)
        return false;
    QMetaObject::invokeMethod(
        receiver_,
        [self = shared_from_this(), step = std::move(step)] {
            if (!self->isClosed())
                step();
        },
        Qt::QueuedConnection);
    return true;
}

void HandOver::close()
{
    {
        std::lock_guard hold(mutex_);
        closed_ = true;
    }
    doneOrClosed_.notify_all();
}

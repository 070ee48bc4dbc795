#include "app/HandOver.h"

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
    std::unique_lock hold(mutex_);
    if (closed_)
        return false;
    // Posted under the lock: close() cannot come between the check and the
    // post, so the receiver is alive here. The queued call itself is dropped
    // by Qt if the receiver is gone before it runs.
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
            {
                std::lock_guard done(self->mutex_);
                call->done = true;
            }
            self->doneOrClosed_.notify_all();
        },
        Qt::QueuedConnection);
    doneOrClosed_.wait(hold, [&] { return call->done || closed_; });
    if (call->failure)
        std::rethrow_exception(call->failure);
    return call->done;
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

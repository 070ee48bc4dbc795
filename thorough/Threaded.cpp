#include "thorough/Threaded.h"

#include "support/Failure.h"
#include "supervisor/Whereabouts.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>

namespace thorough {

// Fills one slot per argument and points passed_ into the slots, so slots_ must never be resized
// afterwards. A null argument keeps its slot's zeroed scalar and null address.
PreparedInput::PreparedInput(const bindings::Signature& signature, const Input& input)
    : slots_(input.size()), passed_(input.size())
{
    if (input.size() != signature.parameters.size())
        throw Failure("Routine " + signature.name + " takes " + std::to_string(signature.parameters.size())
                      + " arguments, not " + std::to_string(input.size()));
    for (std::size_t i = 0; i < input.size(); ++i) {
        Slot& slot = slots_[i];
        // The text is copied with a closing zero byte: 'abc' takes 4 bytes, and an empty text
        // still has an address, which keeps it distinct from null.
        if (const auto* text = std::get_if<std::string>(&input[i])) {
            slot.text.assign(text->begin(), text->end());
            slot.text.push_back('\0');
            slot.address = slot.text.data();
        } else if (!std::holds_alternative<std::monostate>(input[i])) {
            std::visit([&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // std::visit instantiates this lambda for every alternative, so the test at
                // compile time keeps a string's object bytes from being copied into the 16-byte
                // scalar.
                if constexpr (!std::is_same_v<T, std::monostate> && !std::is_same_v<T, std::string>)
                    std::memcpy(slot.scalar, &v, sizeof v);
            }, input[i]);
            slot.address = slot.scalar;
        }
        // An argument passed by value is given as the address of its scalar. Any other is given as
        // the address of the slot's pointer, one level of indirection more.
        passed_[i] = signature.parameters[i].passing == bindings::Passing::Value ? static_cast<void*>(slot.scalar)
                                                                                 : static_cast<void*>(&slot.address);
    }
}

std::size_t inputSize(const Input& input)
{
    std::size_t size = 0;
    for (const bindings::Value& value : input)
        size += std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 1;
    return size;
}

void runTogether(int threads, const std::function<void(int index)>& task)
{
    // Workers block on this latch until all have been created, so that early ones do not finish
    // their calls before late ones exist.
    std::latch start(1);
    // One entry per worker, written by that worker alone, so no lock is needed.
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
    {
        // Leaving this block destroys the jthreads, which joins them. The errors below are
        // therefore complete when read, and the latch must be released inside the block or the
        // joins would wait for ever.
        std::vector<std::jthread> workers;
        workers.reserve(errors.size());
        for (int index = 0; index < threads; ++index)
            workers.emplace_back([&, index] {
                // Under the supervisor, each worker's calls are timed and named too.
                if (supervisor::Whereabouts* where = supervisor::Whereabouts::current())
                    where->bindThisThread(index);
                start.wait();
                try {
                    task(index);
                } catch (...) {
                    // An exception leaving a thread's function would end the process, so it is
                    // kept for the calling thread.
                    errors[static_cast<std::size_t>(index)] = std::current_exception();
                }
                supervisor::Whereabouts::unbindThisThread();
            });
        start.count_down();
    }
    // Among several errors the lowest thread index wins, whichever came first in time.
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

namespace {

using Clock = std::chrono::steady_clock;

// The answer on this thread, or nothing when the call fails or answers
// differently when called again (such answers cannot be held against the
// threads).
std::optional<bindings::Value> answerAlone(Frame& frame)
{
    try {
        bindings::Value answer = frame.call();
        if (!sameValue(answer, frame.call()))
            return std::nullopt;
        return answer;
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// Long enough for an answer that follows the clock to change.
void awhile() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Whether the call still gives `alone` a while later.
bool stillAnswers(Frame& frame, const bindings::Value& alone)
{
    try {
        return sameValue(frame.call(), alone);
    } catch (const Failure&) {
        return false;
    }
}

// One routine's tally, shared by the threads that call it.
class Tally {
public:
    void count(long long answers, long long changed)
    {
        answers_ += answers;
        changed_ += changed;
    }

    // Keeps the change with the smallest input: the shortest to read.
    void change(const Input& input, bindings::Value contended, const bindings::Value& alone)
    {
        // The size is worked out before the lock is taken, to hold other threads up for less time.
        // On equal sizes the earlier example stays.
        const std::size_t size = inputSize(input);
        const std::lock_guard lock(lock_);
        if (!example_ || size < exampleSize_) {
            example_ = ChangedAnswer{input, std::move(contended), alone};
            exampleSize_ = size;
        }
    }

    void fail(const std::string& message)
    {
        // The first message is kept; later failures do not replace it.
        const std::lock_guard lock(lock_);
        if (fault_.empty())
            fault_ = message;
    }

    ContentionFinding finding(const std::string& routine, int threads) const
    {
        const std::lock_guard lock(lock_);
        return {routine, threads, answers_.load(), changed_.load(), example_, fault_};
    }

private:
    std::atomic<long long> answers_{0};
    std::atomic<long long> changed_{0};
    // Guards example_, exampleSize_ and fault_; mutable so that the const finding() can take it.
    // The two counts are atomic and do without it.
    mutable std::mutex lock_;
    std::optional<ChangedAnswer> example_;
    std::size_t exampleSize_ = 0;
    std::string fault_;

};

// A result left in storage the threads share is read back after another
// thread's call has overwritten it only if a thread is preempted between
// its call's return and its reading, which a busy machine seldom shows in a
// few seconds. So every other call waits there, briefly, for another
// thread's call to return: the server may be preempted at the same point.
class Interleaving {
public:
    std::function<void()> interlude()
    {
        return [this, every = 0]() mutable {
            const long long mine = returns_.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (++every % 2 != 0)
                return;
            for (int tries = 0; tries < 16 && returns_.load(std::memory_order_acquire) == mine; ++tries)
                std::this_thread::yield();
        };
    }

private:
    std::atomic<long long> returns_{0};
};

// Calls `input` and compares; false when the call failed (the tally has it).
bool callAndCompare(Frame& prepared, const Input& input, const bindings::Value& alone, Tally& tally, long long& changed)
{
    try {
        bindings::Value answer = prepared.call();
        if (!sameValue(answer, alone)) {
            // A few examples per thread are enough to find a short one.
            if (changed++ < 8)
                tally.change(input, std::move(answer), alone);
        }
        return true;
    } catch (const Failure& failure) {
        tally.fail(failure.what());
        return false;
    }
}

} // namespace

ContentionFinding runContended(const Callee& routine, const std::vector<Input>& inputs, const ContentionBudget& budget)
{
    const bindings::Signature& signature = routine.signature();
    const int threads = std::max(1, budget.threads);
    std::vector<std::size_t> usable;
    std::vector<bindings::Value> alone(inputs.size());
    std::vector<std::unique_ptr<Frame>> frames;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        frames.push_back(routine.prepared(inputs[i]));
        if (auto answer = answerAlone(*frames.back())) {
            alone[i] = std::move(*answer);
            usable.push_back(i);
        }
    }
    awhile();
    std::erase_if(usable, [&](std::size_t i) { return !stillAnswers(*frames[i], alone[i]); });
    Tally tally;
    if (usable.empty())
        return tally.finding(signature.name, threads);

    // Each thread's own share of the inputs, in storage of its own.
    std::vector<std::vector<std::size_t>> shares(static_cast<std::size_t>(threads));
    for (std::size_t j = 0; j < usable.size(); ++j)
        shares[j % shares.size()].push_back(usable[j]);
    for (std::size_t t = 0; t < shares.size(); ++t)
        if (shares[t].empty())
            shares[t].push_back(usable[t % usable.size()]);

    std::atomic<bool> stop{false};
    Interleaving interleaving;
    // A result given by value is read before the call returns: any sharing is seen inside the call.
    const bool readsThroughAnAddress = signature.result.passing != bindings::Passing::Value;
    const auto started = Clock::now();
    const auto deadline = started + budget.time;
    const auto leastUntil = started + std::min(budget.least, budget.time);
    runTogether(threads, [&](int index) {
        const std::vector<std::size_t>& share = shares[static_cast<std::size_t>(index)];
        std::vector<std::unique_ptr<Frame>> prepared;
        prepared.reserve(share.size());
        for (std::size_t i : share) {
            prepared.push_back(routine.prepared(inputs[i]));
            if (readsThroughAnAddress)
                prepared.back()->setInterlude(interleaving.interlude());
        }
        long long answers = 0, changed = 0;
        bool enough = false;
        for (std::size_t j = 0; !enough && !stop.load(std::memory_order_relaxed); ++j) {
            if (j == share.size())
                j = 0;
            if (!callAndCompare(*prepared[j], inputs[share[j]], alone[share[j]], tally, changed)) {
                stop = true;
                break;
            }
            if (++answers % 16 == 0 || answers >= budget.answersPerThread) {
                const auto now = Clock::now();
                enough = now > deadline || (answers >= budget.answersPerThread && now >= leastUntil);
            }
        }
        tally.count(answers, changed);
    });
    return tally.finding(signature.name, threads);
}

std::vector<ContentionFinding> runMixed(const std::vector<MixedRoutine>& routines, int threads,
                                        std::chrono::milliseconds time)
{
    struct Subject {
        std::vector<std::unique_ptr<Frame>> prepared;
        std::vector<const Input*> inputs;
        std::vector<bindings::Value> alone;
        std::size_t next = 0; // touched only by the thread that holds the routine
        std::atomic<bool> held{false};
        Tally tally;
    };
    const std::size_t count = routines.size();
    auto subjects = std::make_unique<Subject[]>(count);
    for (std::size_t r = 0; r < count; ++r) {
        const Callee routine(*routines[r].routine, routines[r].shape);
        Subject& subject = subjects[r];
        for (const Input& input : routines[r].inputs) {
            std::unique_ptr<Frame> prepared = routine.prepared(input);
            if (auto answer = answerAlone(*prepared)) {
                subject.prepared.push_back(std::move(prepared));
                subject.inputs.push_back(&input);
                subject.alone.push_back(std::move(*answer));
            }
        }
        awhile();
        for (std::size_t j = subject.prepared.size(); j-- > 0;)
            if (!stillAnswers(*subject.prepared[j], subject.alone[j])) {
                subject.prepared.erase(subject.prepared.begin() + static_cast<std::ptrdiff_t>(j));
                subject.inputs.erase(subject.inputs.begin() + static_cast<std::ptrdiff_t>(j));
                subject.alone.erase(subject.alone.begin() + static_cast<std::ptrdiff_t>(j));
            }
        // A routine with nothing to call is never taken.
        subject.held = subject.prepared.empty();
    }

    constexpr int Burst = 8;
    const auto deadline = Clock::now() + time;
    if (count > 0)
        runTogether(std::max(1, threads), [&](int index) {
            std::size_t cursor = static_cast<std::size_t>(index) * count / static_cast<std::size_t>(std::max(1, threads));
            while (Clock::now() < deadline) {
                std::size_t tries = 0;
                while (tries < count && subjects[(cursor + tries) % count].held.exchange(true, std::memory_order_acquire))
                    ++tries;
                if (tries == count) {
                    std::this_thread::yield();
                    continue;
                }
                const std::size_t r = (cursor + tries) % count;
                Subject& subject = subjects[r];
                long long changed = 0, answers = 0;
                bool failed = false;
                for (; answers < Burst && !failed; ++answers) {
                    const std::size_t j = subject.next;
                    subject.next = (j + 1) % subject.prepared.size();
                    failed = !callAndCompare(*subject.prepared[j], *subject.inputs[j], subject.alone[j], subject.tally, changed);
                }
                subject.tally.count(answers, changed);
                // A routine that failed stays held: nobody calls it again.
                if (!failed)
                    subject.held.store(false, std::memory_order_release);
                cursor = r + 1;
            }
        });

    std::vector<ContentionFinding> findings;
    for (std::size_t r = 0; r < count; ++r)
        findings.push_back(subjects[r].tally.finding(routines[r].routine->signature().name, threads));
    return findings;
}

} // namespace thorough

#include "thorough/Speed.h"

#include "support/Failure.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace thorough {
namespace {

using Clock = std::chrono::steady_clock;

// No gain from more threads: the library's N-thread throughput is not
// clearly above its one-thread throughput, while the reference's clearly
// is, and by much more. The margins keep the noise of two equal libraries
// on a busy machine from warning.
constexpr double NoGain = 1.15;
constexpr double ClearGain = 1.4;
constexpr double FarBelowGain = 0.7;
// A few hundred nanoseconds of work on the caller's stack alone: what more
// threads give on this machine now, for a routine with no reference.
// Unsigned, so that the mixing wraps around instead of overflowing.
int32_t sharesNothing()
{
    volatile uint32_t mixed = 1;
    for (uint32_t i = 0; i < 64; ++i)
        mixed = mixed * 31 + i;
    return static_cast<int32_t>(mixed & 0x7fffffff);
}

Callee machineRoutine()
{
    static const bindings::Signature signature{"sharesNothing", {bindings::Type::Integer, bindings::Passing::Value}, {}};
    static const bindings::DynamicCall call(signature, reinterpret_cast<void*>(&sharesNothing));
    return Callee(call);
}

// Each thread's own copies of the inputs.
using Copies = std::vector<std::vector<std::unique_ptr<Frame>>>;

class Measurer {
public:
    Measurer(int threads, std::chrono::milliseconds slice)
        : threads_(threads), slice_(slice)
    {
    }

    // Calls per second of `routine` on `threads` threads at once; a failing
    // call is recorded in `fault` and ends the measurement.
    double measure(const Copies& copies, int threads, std::string& fault) const
    {
        std::atomic<long long> calls{0};
        std::mutex lock;
        Clock::time_point first = Clock::time_point::max(), last = Clock::time_point::min();
        runTogether(threads, [&](int index) {
            const std::vector<std::unique_ptr<Frame>>& mine = copies[static_cast<std::size_t>(index)];
            const auto start = Clock::now();
            const auto deadline = start + slice_;
            long long made = 0;
            std::size_t j = static_cast<std::size_t>(index) % mine.size();
            try {
                do {
                    (void)mine[j]->call();
                    j = j + 1 == mine.size() ? 0 : j + 1;
                    ++made;
                } while (made % 8 != 0 || Clock::now() < deadline);
            } catch (const Failure& failure) {
                const std::lock_guard guard(lock);
                if (fault.empty())
                    fault = failure.what();
            }
            const auto end = Clock::now();
            calls += made;
            const std::lock_guard guard(lock);
            first = std::min(first, start);
            last = std::max(last, end);
        });
        const double seconds = std::chrono::duration<double>(last - first).count();
        return seconds > 0 ? static_cast<double>(calls.load()) / seconds : 0;
    }

    Copies copies(const Callee& routine, const std::vector<Input>& inputs) const
    {
        Copies all(static_cast<std::size_t>(threads_));
        for (auto& mine : all)
            for (const Input& input : inputs)
                mine.push_back(routine.prepared(input));
        return all;
    }

private:
    int threads_;
    std::chrono::milliseconds slice_;
};

void keepBest(Throughput& best, const Throughput& now)
{
    // The two figures keep their own best and can come from different rounds, so their ratio need
    // not be the gain of any one round.
    best.oneThread = std::max(best.oneThread, now.oneThread);
    best.manyThreads = std::max(best.manyThreads, now.manyThreads);
}

// Inputs that both libraries answer without a fault.
std::vector<Input> callable(const Callee& library, const std::optional<Callee>& reference, const std::vector<Input>& inputs)
{
    std::vector<Input> usable;
    for (const Input& input : inputs) {
        try {
            (void)library.prepared(input)->call();
            if (reference)
                (void)reference->prepared(input)->call();
            usable.push_back(input);
        } catch (const Failure&) {
        }
    }
    return usable;
}

} // namespace

SpeedFigures measureSpeed(const Callee& library, const std::optional<Callee>& reference, const std::vector<Input>& inputs,
                          const SpeedBudget& budget)
{
    SpeedFigures figures;
    figures.routine = library.signature().name;
    figures.threads = std::max(1, budget.threads);
    const std::vector<Input> usable = callable(library, reference, inputs);
    if (usable.empty())
        return figures;
    const Measurer measurer(figures.threads, budget.slice);
    const Copies mine = measurer.copies(library, usable);
    figures.referenceIsMachine = !reference;
    const Copies theirs = reference ? measurer.copies(*reference, usable) : measurer.copies(machineRoutine(), {Input{}});

    // The best of `rounds` turns of the four measurements, the reference's
    // first in each pair when `referenceFirst`.
    const auto measureBoth = [&](int rounds, bool referenceFirst) {
        SpeedFigures both = figures;
        Throughput ours{}, other{};
        for (int round = 0; round < rounds && both.fault.empty(); ++round) {
            std::string ignored;
            Throughput mineNow{}, theirsNow{};
            for (const int threads : {1, figures.threads}) {
                double& mineFigure = threads == 1 ? mineNow.oneThread : mineNow.manyThreads;
                double& theirFigure = threads == 1 ? theirsNow.oneThread : theirsNow.manyThreads;
                if (referenceFirst)
                    theirFigure = measurer.measure(theirs, threads, ignored);
                mineFigure = measurer.measure(mine, threads, both.fault);
                if (!referenceFirst)
                    theirFigure = measurer.measure(theirs, threads, ignored);
            }
            keepBest(ours, mineNow);
            keepBest(other, theirsNow);
            if (mineNow.oneThread > 0 && theirsNow.oneThread > 0)
                both.gains.emplace_back(mineNow.manyThreads / mineNow.oneThread, theirsNow.manyThreads / theirsNow.oneThread);
        }
        both.library = ours;
        both.reference = other;
        return both;
    };
    const int rounds = std::max(1, budget.rounds);
    SpeedFigures first = measureBoth(rounds, false);
    if (!first.fault.empty() || speedWarnings(first).empty())
        return first;
    // A warning stands only when two more measurements, in the other order
    // and then in the first again, give one too: a burst of load on the
    // machine must not make one.
    SpeedFigures second = measureBoth(rounds + 1, true);
    if (!second.fault.empty() || speedWarnings(second).empty())
        return second;
    return measureBoth(rounds + 1, false);
}

std::vector<std::string> speedWarnings(const SpeedFigures& figures)
{
    std::vector<std::string> warnings;
    if (!figures.reference || !figures.fault.empty())
        return warnings;
    const Throughput& ours = figures.library;
    const Throughput& theirs = *figures.reference;
    if (!figures.referenceIsMachine && ours.oneThread > 0 && theirs.oneThread > SlowerThanReference * ours.oneThread)
        warnings.push_back(figures.routine + " is " + groupedFigure(theirs.oneThread / ours.oneThread)
                           + " times slower per call than the reference (" + groupedFigure(ours.oneThread)
                           + " calls/s against " + groupedFigure(theirs.oneThread) + " on one thread)");
    if (figures.threads > 1 && ours.oneThread > 0 && theirs.oneThread > 0) {
        const auto noGain = [](double gain, double theirGain) {
            return gain < NoGain && theirGain >= ClearGain && gain < FarBelowGain * theirGain;
        };
        // Every turn must show it: the load on a busy machine changes
        // between turns, a routine behind one lock does not.
        const bool everyTurn = std::all_of(figures.gains.begin(), figures.gains.end(),
                                           [&](const auto& gains) { return noGain(gains.first, gains.second); });
        if (everyTurn && noGain(ours.manyThreads / ours.oneThread, theirs.manyThreads / theirs.oneThread))
            warnings.push_back(figures.routine + " gains nothing from " + std::to_string(figures.threads)
                               + " threads: " + groupedFigure(ours.oneThread) + " calls/s on one thread, "
                               + groupedFigure(ours.manyThreads) + " on " + std::to_string(figures.threads)
                               + (figures.referenceIsMachine ? " (a routine that shares nothing: " : " (the reference: ")
                               + groupedFigure(theirs.oneThread) + " and " + groupedFigure(theirs.manyThreads)
                               + "): are its callers serialised?");
    }
    return warnings;
}

} // namespace thorough

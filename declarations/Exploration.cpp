#include "declarations/Exploration.h"

#include "declarations/CallFrame.h"
#include "declarations/EngineQueries.h"
#include "declarations/Inputs.h"
#include "thorough/HtmlReport.h"
#include "thorough/Leaks.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>

namespace declarations {
namespace {

using Clock = std::chrono::steady_clock;

// A function with RETURNS PARAMETER gives its result in the type of that parameter, so the
// parameter's declaration formats the value. The position counts from 1: RETURNS PARAMETER 2 reads
// index 1, and 0 or less means an ordinary result.
std::string resultText(const Declaration& d, const bindings::Value& value)
{
    if (d.returnsParameter > 0) {
        const std::size_t i = static_cast<std::size_t>(d.returnsParameter - 1);
        return valueText(value, d.signature.parameters[i], d.arguments[i]);
    }
    return valueText(value, d.signature.result, d.result);
}

// "standard output": the first standard descriptor a call closed, or empty.
std::string closedStandardDescriptor(const bool (&open)[3])
{
    // Only a descriptor that was open beforehand can count as closed by the call, since the
    // process may have been started without one. F_GETFD fails with -1 on a closed descriptor and
    // changes nothing on an open one.
    static const char* const Names[] = {"standard input", "standard output", "standard error"};
    for (int fd = 0; fd < 3; ++fd)
        if (open[fd] && fcntl(fd, F_GETFD) == -1)
            return Names[fd];
    return {};
}

// One case of the single-thread pass with the answer of its first call, which the threaded run
// takes as the expected one.
struct Recorded {
    Arguments arguments;
    bindings::Value answer;
};

// Frames built once, so that the measured calls allocate nothing of the harness's.
std::vector<std::unique_ptr<CallFrame>> framesFor(const Declaration& d, const std::vector<Recorded>& cases, std::size_t most)
{
    // Takes the first `most` cases, or all when there are fewer; no cases give no frames. Held by
    // pointer, a frame keeps its address while the vector grows.
    std::vector<std::unique_ptr<CallFrame>> frames;
    for (std::size_t i = 0; i < cases.size() && i < most; ++i)
        frames.push_back(std::make_unique<CallFrame>(d, cases[i].arguments));
    return frames;
}

// Heap kept over rounds of calls after a warm-up, each FREE_IT result freed
// as the server frees it; a slow function's rounds end early.
thorough::LeakFinding bytesKept(const Declaration& d, const bindings::DynamicCall& function, const std::vector<Recorded>& cases)
{
    thorough::LeakFinding leak;
    leak.routine = d.signature.name;
    auto frames = framesFor(d, cases, 64);
    // Without frames there would be no calls, and the division below would be by zero.
    if (frames.empty())
        return leak;
    constexpr int MostRounds = 50;
    for (auto& frame : frames)
        frame->call(function); // first-use buffers are not leaks
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    const long long before = thorough::heapInUse();
    int rounds = 0;
    // The clock is read between rounds, not between calls, so every frame is called equally often.
    // The first round runs whatever the time, which keeps the call count above zero.
    while (rounds < MostRounds && (rounds == 0 || Clock::now() < until)) {
        for (auto& frame : frames)
            frame->call(function);
        ++rounds;
    }
    const long long after = thorough::heapInUse();
    leak.calls = static_cast<long long>(rounds) * static_cast<long long>(frames.size());
    // A heap that shrank counts as nothing kept. With 64 frames and 50 rounds, 6,400 bytes more
    // after 3,200 calls make 2.0 bytes per call.
    leak.bytesPerCall = after > before ? static_cast<double>(after - before) / static_cast<double>(leak.calls) : 0.0;
    return leak;
}

// Every thread calls its own share of the cases, in its own order, and
// compares each answer with the one-thread answer.
std::string underThreads(const Declaration& d, const bindings::DynamicCall& function, const std::vector<Recorded>& cases,
                         const Budget& budget)
{
    // The counters are bare totals that order nothing between threads, so relaxed increments are
    // enough; the two texts are written under the mutex.
    std::atomic<long> calls{0}, changed{0};
    std::mutex exampleLock;
    std::string example, fault;
    const auto until = Clock::now() + std::chrono::duration<double>(budget.threadSeconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < budget.threads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::size_t> mine;
            // Thread t takes every budget.threads-th case from its own start: of 10 threads,
            // thread 3 calls cases 3, 13, 23 and so on. The remainder matters when cases are fewer
            // than threads: with 4 cases, thread 7 starts at case 3, so some cases are called by
            // several threads at once.
            for (std::size_t i = static_cast<std::size_t>(t) % cases.size(); i < cases.size(); i += static_cast<std::size_t>(budget.threads))
                mine.push_back(i);
            if (mine.empty())
                mine.push_back(static_cast<std::size_t>(t) % cases.size());
            std::vector<std::unique_ptr<CallFrame>> frames;
            for (std::size_t i : mine)
                frames.push_back(std::make_unique<CallFrame>(d, cases[i].arguments));
            while (Clock::now() < until) {
                for (std::size_t k = 0; k < frames.size(); ++k) {
                    const Answer answer = frames[k]->call(function);
                    calls.fetch_add(1, std::memory_order_relaxed);
                    const Recorded& expected = cases[mine[k]];
                    if (answer.fault.empty() && thorough::sameValue(answer.value, expected.answer))
                        continue;
                    // Faults and differing answers both count as changed, but only the first text
                    // of each kind is kept. The lock is taken on this path alone, so matching
                    // answers don't make the threads wait for each other.
                    changed.fetch_add(1, std::memory_order_relaxed);
                    std::lock_guard lock(exampleLock);
                    if (!answer.fault.empty() && fault.empty())
                        fault = callText(d, expected.arguments) + " on " + std::to_string(budget.threads)
                                + " threads: " + answer.fault;
                    else if (answer.fault.empty() && example.empty())
                        example = callText(d, expected.arguments) + " gave " + resultText(d, answer.value)
                                  + " instead of " + resultText(d, expected.answer);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // After the joins the texts and counters are final and can be read without the lock. A fault
    // outranks a changed answer. Past the next test, at least one answer differed without a fault,
    // so `example` is filled.
    if (!fault.empty())
        return fault;
    if (changed.load() == 0)
        return {};
    return thorough::groupedFigure(static_cast<double>(changed.load())) + " of "
           + thorough::groupedFigure(static_cast<double>(calls.load())) + " answers changed under " + std::to_string(budget.threads)
           + " threads, e.g. " + example + ": results are shared between threads";
}

// Total rate of `threadCount` threads, each cycling through its own frames for the first 16 cases
// at most; answers are not looked at. The time is taken after the joins, so calls that overrun the
// deadline are divided by the time they really took.
double callsPerSecond(const Declaration& d, const bindings::DynamicCall& function, const std::vector<Recorded>& cases,
                      int threadCount, double seconds)
{
    std::atomic<long> calls{0};
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            auto frames = framesFor(d, cases, 16);
            // Counted locally and added once at the end: a shared counter raised on every call
            // would itself slow the threads and distort the comparison with one thread.
            long mine = 0;
            while (Clock::now() < until)
                for (auto& frame : frames) {
                    frame->call(function);
                    ++mine;
                }
            calls.fetch_add(mine);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return elapsed > 0 ? static_cast<double>(calls.load()) / elapsed : 0.0;
}

} // namespace

Finding explore(const Declaration& d, const bindings::DynamicCall& function, const Budget& budget, const Progress& progress)
{
    Finding finding;
    DeclaredInputs inputs(d, budget.seed);
    std::vector<Arguments> cases = inputs.edges();
    for (int i = 0; i < budget.randomCases; ++i)
        cases.push_back(inputs.random());

    std::vector<Recorded> recorded;
    bool varies = false;
    bool askedTooMuch = false; // each warning once
    bool tightFault = false;
    bool open[3];
    for (int fd = 0; fd < 3; ++fd)
        open[fd] = fcntl(fd, F_GETFD) != -1;
    for (const Arguments& arguments : cases) {
        const std::string call = callText(d, arguments);
        progress(call);
        ++finding.cases;
        CallFrame first(d, arguments);
        first.fillWith(thorough::FirstFilling);
        const Answer answer = first.call(function);
        if (!answer.fault.empty()) {
            finding.fault = call + ": " + answer.fault;
            return finding;
        }
        if (const std::string closed = closedStandardDescriptor(open); !closed.empty()) {
            finding.fault = call + " closed " + closed;
            return finding;
        }
        if (const std::string changed = first.changedArguments(); !changed.empty()) {
            finding.fault = call + " changed its " + changed;
            return finding;
        }
        if (!answer.warning.empty()) {
            // Refused: no answer to compare or to call again.
            if (!askedTooMuch)
                finding.warnings.push_back(call + ": " + answer.warning);
            askedTooMuch = true;
            continue;
        }
        if (!tightFault && thorough::placesTightlyOtherwise(d.signature)) {
            CallFrame tight(d, arguments, thorough::Fit::Tight);
            if (tight.call(function).fault.starts_with("Access violation")) {
                finding.warnings.push_back(call + " " + thorough::TightFaultText);
                tightFault = true;
            }
        }
        CallFrame second(d, arguments);
        second.fillWith(thorough::SecondFilling);
        const Answer again = second.call(function);
        if (!again.fault.empty()) {
            finding.fault = call + ", called again: " + again.fault;
            return finding;
        }
        if (!thorough::sameValue(answer.value, again.value)) {
            // The same filling once more: the same answer as the first
            // means the bytes given, not the call, made the difference.
            CallFrame third(d, arguments);
            third.fillWith(thorough::FirstFilling);
            const Answer thirdAnswer = third.call(function);
            const bindings::Parameter& r = d.returnsParameter > 0
                                               ? d.signature.parameters[static_cast<std::size_t>(d.returnsParameter - 1)]
                                               : d.signature.result;
            if (thirdAnswer.fault.empty() && thorough::sameValue(answer.value, thirdAnswer.value)) {
                finding.fault = call + " " + thorough::unwrittenText(answer.value, again.value, r).value_or("");
                return finding;
            }
            if (!varies)
                finding.warnings.push_back("gives a new answer on every call: " + call + " gave " + resultText(d, answer.value)
                                           + ", then " + resultText(d, again.value));
            varies = true;
            finding.varies = true;
        }
        recorded.push_back({arguments, answer.value});
    }

    if (!varies)
        for (std::size_t i = 0; i < recorded.size() && finding.samples.size() < EngineSamples;
             i += std::max<std::size_t>(1, recorded.size() / EngineSamples)) {
            // The engine refuses a NaN or an infinity as a function's result.
            const bindings::Value& answer = recorded[i].answer;
            const bool finite = std::visit([](const auto& v) {
                if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>)
                    return std::isfinite(v);
                else
                    return true;
            }, answer);
            auto query = engineQuery(d, recorded[i].arguments);
            if (query && finite)
                finding.samples.push_back({callText(d, recorded[i].arguments), std::move(*query), engineText(d, answer),
                                           std::holds_alternative<std::monostate>(answer)});
        }

    progress("heap");
    const thorough::LeakFinding leak = bytesKept(d, function, recorded);
    finding.bytesKeptPerCall = leak.bytesPerCall;
    if (leak.leaks()) {
        finding.fault = thorough::describeLeak(leak);
        return finding;
    }

    // Answers that differ between calls cannot be held against the threads.
    if (!varies && budget.threads > 1) {
        progress("threads");
        finding.fault = underThreads(d, function, recorded, budget);
        if (!finding.fault.empty())
            return finding;
    }

    progress("speed");
    finding.callsPerSecond = callsPerSecond(d, function, recorded, 1, budget.speedSeconds);
    finding.callsPerSecondThreads = callsPerSecond(d, function, recorded, budget.threads, budget.speedSeconds);
    // With no reference to compare with, only a clear loss is plain: more
    // threads that call far less than one thread alone wait for each other.
    // A busy machine makes small losses of its own, so a loss is measured
    // once more, the other way round, before it stands.
    constexpr double ClearLoss = 0.75;
    const auto losing = [&] { return finding.callsPerSecondThreads < ClearLoss * finding.callsPerSecond; };
    if (budget.threads >= 4 && losing()) {
        finding.callsPerSecondThreads = callsPerSecond(d, function, recorded, budget.threads, budget.speedSeconds);
        finding.callsPerSecond = callsPerSecond(d, function, recorded, 1, budget.speedSeconds);
        if (losing())
            finding.warnings.push_back("no gain from more threads: " + thorough::groupedFigure(finding.callsPerSecondThreads)
                                       + " calls/s on " + std::to_string(budget.threads) + " threads, "
                                       + thorough::groupedFigure(finding.callsPerSecond) + " on one");
    }
    return finding;
}

} // namespace declarations

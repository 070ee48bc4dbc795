#include "thorough/Leaks.h"

#include "support/Failure.h"
#include "support/HeapInUse.h"
#include "thorough/HtmlReport.h"

#include <algorithm>
#include <cmath>

namespace thorough {

bool underSanitizer() { return heap::underSanitizer(); }

long long heapInUse() { return heap::inUse(); }

namespace {

using Clock = std::chrono::steady_clock;

// The growth of the heap over up to `calls` calls cycling through
// `frames`; `made` counts them.
long long batch(const std::vector<std::unique_ptr<Frame>>& frames, long long calls, std::chrono::milliseconds time,
                long long& made)
{
    const auto deadline = Clock::now() + time;
    const long long before = heapInUse();
    made = 0;
    for (std::size_t j = 0; made < calls; ++made, j = (j + 1) % frames.size()) {
        (void)frames[j]->call();
        if (made % 16 == 15 && Clock::now() > deadline) {
            ++made;
            break;
        }
    }
    return heapInUse() - before;
}

} // namespace

LeakFinding measureLeak(const Callee& routine, const std::vector<Input>& inputs, const LeakBudget& budget)
{
    LeakFinding finding;
    finding.routine = routine.signature().name;
    // Warm-up: inputs whose call fails are left to the single-call checks.
    std::vector<std::unique_ptr<Frame>> prepared;
    for (const Input& input : inputs) {
        std::unique_ptr<Frame> one = routine.prepared(input);
        try {
            (void)one->call();
            (void)one->call();
        } catch (const Failure&) {
            continue;
        }
        prepared.push_back(std::move(one));
    }
    if (prepared.empty())
        return finding;
    try {
        long long first = 0, second = 0;
        const long long grewFirst = batch(prepared, budget.callsPerBatch, budget.time, first);
        const long long grewSecond = batch(prepared, budget.callsPerBatch, budget.time, second);
        finding.calls = first + second;
        const double perCall = std::min(static_cast<double>(grewFirst) / static_cast<double>(first),
                                        static_cast<double>(grewSecond) / static_cast<double>(second));
        finding.bytesPerCall = std::max(0.0, perCall);
    } catch (const Failure& failure) {
        finding.fault = failure.what();
    }
    return finding;
}

std::string describeLeak(const LeakFinding& finding)
{
    return finding.routine + " keeps about " + groupedFigure(finding.bytesPerCall) + " bytes per call ("
           + groupedFigure(static_cast<double>(finding.calls)) + " calls measured)";
}

} // namespace thorough

#include "thorough/SpeedGrowth.h"

#include "support/Failure.h"
#include "thorough/HtmlReport.h"
#include "thorough/ValueText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

namespace thorough {
namespace {

// The calling thread's processor time: what a call costs, whatever else the
// machine runs. On a busy machine the wall clock also counts the time the
// thread waited for a core, which a burst of load hands to one side only.
struct ThreadClock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<ThreadClock, duration>;
    static time_point now()
    {
        timespec spent{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return time_point(std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec));
    }
};
using Clock = ThreadClock;

// Each measurement calls for at least this long; a call that takes longer
// than the cap ends the list of lengths (a longer text would cost more).
constexpr auto Slice = std::chrono::microseconds(500);
constexpr auto CostCap = std::chrono::milliseconds(20);
constexpr int Turns = 5;
// The length the growth is measured from.
constexpr std::size_t BaseLength = 1024;
// "Markedly": four times the reference's growth, and four times the
// length's own growth (a linear routine beside a constant one is no fault).
constexpr double Margin = 4;

std::string textOfLength(std::size_t length)
{
    static const std::string words = " lorem ipsum dolor sit amet ";
    std::string text;
    text.reserve(length);
    while (text.size() < length)
        text += words;
    text.resize(length);
    return text;
}

Input inputOfLength(const bindings::Signature& signature, std::size_t length)
{
    Input input;
    for (std::size_t i = 0; i < signature.parameters.size(); ++i)
        input.push_back(signature.parameters[i].type == bindings::Type::Text ? bindings::Value{textOfLength(length)}
                                                                              : domainFor(signature, i).typical);
    return input;
}

// Seconds per call of the frame's call, over one slice. The clock is read
// after batches of calls that double in size, so that reading it (a system
// call) does not weigh on a short routine's figure.
double perCall(Frame& frame)
{
    const auto start = Clock::now();
    long long calls = 0, batch = 1;
    Clock::duration spent{};
    do {
        for (long long i = 0; i < batch; ++i)
            (void)frame.call();
        calls += batch;
        batch = std::min(batch * 2, 1024LL);
        spent = Clock::now() - start;
    } while (spent < Slice);
    return std::chrono::duration<double>(spent).count() / static_cast<double>(calls);
}

// The least of `Turns` turns, library and reference alternating first.
std::optional<std::pair<double, double>> leastTimes(const Callee& library, const std::optional<Callee>& reference, const Input& input)
{
    try {
        const std::unique_ptr<Frame> mine = library.prepared(input);
        const std::unique_ptr<Frame> theirs = reference ? reference->prepared(input) : nullptr;
        double least = std::numeric_limits<double>::infinity(), theirLeast = least;
        for (int turn = 0; turn < Turns; ++turn) {
            if (theirs && turn % 2 == 1)
                theirLeast = std::min(theirLeast, perCall(*theirs));
            least = std::min(least, perCall(*mine));
            if (theirs && turn % 2 == 0)
                theirLeast = std::min(theirLeast, perCall(*theirs));
            // A call past the cap is measured in two turns only: one in each
            // order, so that neither side alone pays for the first call.
            if (turn >= 1 && least > std::chrono::duration<double>(CostCap).count())
                break;
        }
        return std::pair(least, theirs ? theirLeast : 0.0);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

struct Growth {
    std::size_t from = 0, to = 0;
    double library = 0, reference = 0;
};

// From the base length to the longest length measured; none when too few.
std::optional<Growth> growthOf(const GrowthFigures& figures)
{
    const auto base = std::find(figures.lengths.begin(), figures.lengths.end(), BaseLength);
    if (base == figures.lengths.end() || figures.lengths.back() < 16 * BaseLength)
        return std::nullopt;
    const std::size_t b = static_cast<std::size_t>(base - figures.lengths.begin());
    const std::size_t last = figures.lengths.size() - 1;
    Growth growth{figures.lengths[b], figures.lengths[last], figures.library[last] / figures.library[b], 0};
    if (!figures.reference.empty())
        growth.reference = figures.reference[last] / figures.reference[b];
    return growth;
}

std::string timesText(double times) { return groupedFigure(std::round(times)) + "x"; }

std::string lengthsText(const Growth& growth)
{
    return timesText(static_cast<double>(growth.to) / static_cast<double>(growth.from)) + " the length ("
           + groupedCount(growth.from) + " to " + groupedCount(growth.to) + " characters) costs " + timesText(growth.library)
           + " the time";
}

} // namespace

bool takesText(const bindings::Signature& signature)
{
    return std::any_of(signature.parameters.begin(), signature.parameters.end(),
                       [](const bindings::Parameter& p) { return p.type == bindings::Type::Text; });
}

std::optional<GrowthFigures> measureGrowth(const Callee& library, const std::optional<Callee>& reference)
{
    const bindings::Signature& signature = library.signature();
    GrowthFigures figures;
    figures.routine = signature.name;
    for (const std::size_t length : GrowthLengths) {
        const auto times = leastTimes(library, reference, inputOfLength(signature, length));
        if (!times)
            return std::nullopt;
        figures.lengths.push_back(length);
        figures.library.push_back(times->first);
        if (reference)
            figures.reference.push_back(times->second);
        if (times->first > std::chrono::duration<double>(CostCap).count())
            break;
    }
    return figures;
}

std::optional<std::string> growthFault(const GrowthFigures& figures)
{
    const std::optional<Growth> growth = growthOf(figures);
    if (!growth || figures.reference.empty())
        return std::nullopt;
    const double length = static_cast<double>(growth->to) / static_cast<double>(growth->from);
    if (growth->library <= Margin * std::max(growth->reference, 1.0) || growth->library <= Margin * length)
        return std::nullopt;
    return figures.routine + ": " + lengthsText(*growth) + "; the reference " + timesText(growth->reference);
}

std::optional<std::string> growthWarning(const GrowthFigures& figures)
{
    const std::optional<Growth> growth = growthOf(figures);
    if (!growth || !figures.reference.empty())
        return std::nullopt;
    const double from = static_cast<double>(growth->from), to = static_cast<double>(growth->to);
    const double nLogN = to * std::log2(to) / (from * std::log2(from));
    if (growth->library <= Margin * nLogN)
        return std::nullopt;
    return figures.routine + ": " + lengthsText(*growth) + ", faster growth than n log n";
}

} // namespace thorough

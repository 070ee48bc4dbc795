// The harness's own cost next to the library's, measured in one run:
//   Week*    TestWeekRoutines against a bare loop making the same outside
//            calls for the same days, and that loop with the guard or the
//            host date split added;
//   Suite*    TestAllFunctions against its library calls made bare, and
//            through the fault guard only;
//   Entry*    the same per catalogue entry, to show where the rest goes.
// The table rows at the end are what bench/run-all collects.
#include "bench/BareCalls.h"
#include "bench/Figures.h"
#include "bindings/Tarnwell.h"
#include "catalogue/Catalogue.h"
#include "catalogue/StartUp.h"
#include "catalogue/WeekSweep.h"
#include "supervisor/Whereabouts.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

void WeekHarness(benchmark::State& state)
{
    for (auto _ : state)
        catalogue::TestWeekRoutines();
}

// The sweep as the supervised child runs it: the thread bound to a
// supervisor's page, so that each call is recorded on it.
void WeekSupervised(benchmark::State& state)
{
    supervisor::Whereabouts where;
    where.bindThisThread(-1);
    for (auto _ : state)
        catalogue::TestWeekRoutines();
    supervisor::Whereabouts::unbindThisThread();
}

void WeekBare(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::bareWeekLoop());
}

// The bare loop with the fault guard on both routine calls.
void WeekGuarded(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::bareWeekLoop(bench::CallPath::Guarded));
}

// The bare loop with each day split from a host date-time value.
void WeekSplit(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::bareWeekLoop(bench::CallPath::Raw, bench::DaySource::HostSplit));
}

void SuiteHarness(benchmark::State& state)
{
    for (auto _ : state)
        catalogue::TestAllFunctions();
}

void SuiteGuarded(benchmark::State& state)
{
    for (auto _ : state)
        bench::runBareSuite(bench::CallPath::Guarded);
}

void SuiteBare(benchmark::State& state)
{
    for (auto _ : state)
        bench::runBareSuite(bench::CallPath::Raw);
}

void EntryHarness(benchmark::State& state)
{
    const auto index = static_cast<int32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(catalogue::TestFunction(index));
}

void EntryBare(benchmark::State& state)
{
    const bench::BareEntry entry = bench::bareSuite(bench::CallPath::Raw)[state.range(0)];
    for (auto _ : state)
        if (entry != nullptr)
            entry(nullptr);
}

constexpr int Repetitions = 5;

// Repeated, and the repetitions' median kept; the pairs that are set against
// each other run one after the other.
BENCHMARK(WeekHarness)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(WeekSupervised)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(WeekBare)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(WeekGuarded)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(WeekSplit)->Unit(benchmark::kMillisecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(SuiteHarness)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(SuiteGuarded)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(SuiteBare)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions)->ReportAggregatesOnly(true);
BENCHMARK(EntryHarness)->DenseRange(0, catalogue::CatalogueSize - 1)->MinTime(0.05);
BENCHMARK(EntryBare)->DenseRange(0, catalogue::CatalogueSize - 1)->MinTime(0.05);

// The console report, and each result's seconds per iteration kept by name:
// the median of repeated ones, "Entry.../<index>" for the others.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds_[run.run_name.function_name] = seconds;
            else if (run.run_type == Run::RT_Iteration)
                seconds_[run.run_name.function_name + "/" + run.run_name.args] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double operator[](const std::string& name) const
    {
        const auto found = seconds_.find(name);
        return found != seconds_.end() ? found->second : 0;
    }

private:
    std::map<std::string, double> seconds_;
};

std::string micro(double seconds) { return bench::fixed(seconds * 1e6, 2) + " µs"; }
std::string milli(double seconds) { return bench::fixed(seconds * 1e3, 1) + " ms"; }

void weekFigures(const KeepingReporter& times)
{
    const double harness = times["WeekHarness"], bare = times["WeekBare"];
    const double ratio = bare > 0 ? harness / bare : 0;
    bench::printFigure(stdout, {"1. week sweep, TestWeekRoutines (730,486 days)", milli(harness), ""});
    bench::printFigure(stdout, {"1. week sweep, bare loop (encode + 2 routines)", milli(bare), ""});
    bench::printFigure(stdout, {"1. week sweep, harness / bare", bench::fixed(ratio) + "x", "<= 1.30x", ratio <= 1.3});
    const double perDay = 1e9 / 730486;
    bench::printFigure(stdout, {"1. per day: harness - bare", bench::fixed((harness - bare) * perDay, 1) + " ns", ""});
    const double supervised = times["WeekSupervised"];
    bench::printFigure(stdout, {"1. week sweep on a supervisor's page, as the child runs it, / bare",
                                bench::fixed(bare > 0 ? supervised / bare : 0) + "x", ""});
    bench::printFigure(stdout, {"1. of which the fault guard (2 calls)",
                                bench::fixed((times["WeekGuarded"] - bare) * perDay, 1) + " ns", ""});
    bench::printFigure(stdout, {"1. of which splitting the host date value",
                                bench::fixed((times["WeekSplit"] - bare) * perDay, 1) + " ns", ""});
}

struct EntryCost {
    int index;
    double extra; // harness time minus bare time
};

void suiteFigures(const KeepingReporter& times)
{
    const double harness = times["SuiteHarness"], guarded = times["SuiteGuarded"], bare = times["SuiteBare"];
    const double share = harness > 0 ? (harness - bare) / harness : 0;
    bench::printFigure(stdout, {"2. suite run, TestAllFunctions", micro(harness), ""});
    bench::printFigure(stdout, {"2. suite run, its library calls made bare", micro(bare), ""});
    bench::printFigure(stdout, {"2. suite run, harness / bare", bench::fixed(harness / bare) + "x", ""});
    bench::printFigure(stdout, {"2. suite run, harness share of a run", bench::fixed(share * 100, 1) + " %", "<= 10 %",
                                share <= 0.10});
    bench::printFigure(stdout, {"2. of which the fault guard (guarded - bare calls)", micro(guarded - bare), ""});
    bench::printFigure(stdout, {"2. of which the checks' own work (harness - guarded)", micro(harness - guarded), ""});

    std::vector<EntryCost> entries;
    for (int index = 0; index < catalogue::CatalogueSize; ++index) {
        const std::string arg = "/" + std::to_string(index);
        entries.push_back({index, times["EntryHarness" + arg] - times["EntryBare" + arg]});
    }
    std::sort(entries.begin(), entries.end(), [](const EntryCost& a, const EntryCost& b) { return a.extra > b.extra; });
    for (std::size_t i = 0; i < 5 && i < entries.size(); ++i) {
        const EntryCost& entry = entries[i];
        bench::printFigure(stdout, {"2. extra cost of entry #" + std::to_string(entry.index) + " "
                                        + std::string(catalogue::FuncNames[entry.index]),
                                    bench::fixed(entry.extra * 1e9, 0) + " ns", ""});
    }
}

} // namespace

int main(int argc, char** argv)
{
    catalogue::startUp(bindings::TarnwellLibrary);
    // Debug lines go to a file, as in Test #1, and the file is the null device.
    bindings::lib().SetDebuggerOutput("/dev/null");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    KeepingReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    bindings::lib().CloseDebuggerOutput();

    std::printf("\n");
    weekFigures(times);
    suiteFigures(times);
    return 0;
}

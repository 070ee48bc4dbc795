// How fast the thorough run turns red, and what its supervision costs:
//   7. the values part's cases per CPU-second against bare calls of the
//      same inputs (the share of its time spent in library calls);
//   8. the whole run on the bundled library at --jobs 1 and at the default;
//   9. the fault-injecting library with a value fault in the last routine
//      of the run order: the time to exit 1 with --fail-fast;
//  10. the week sweep as a whole process against a bare process making the
//      same calls, both pinned to one processor.
//   bench_fastred [--runs K] [--seconds S]
// Every run is a whole child process of tarnwell-check, timed from spawn to
// exit; medians of K runs where a run is short.
#include "bench/BareCalls.h"
#include "bench/Figures.h"
#include "bench/Process.h"
#include "bindings/Signature.h"
#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "catalogue/StartUp.h"
#include "thorough/Inputs.h"
#include "thorough/Libraries.h"
#include "thorough/Run.h"
#include "thorough/Scheduler.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using bench::Clock;

struct Settings {
    int runs = 5;
    double seconds = 10;
};

Settings parseSettings(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--runs")
            settings.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (name == "--seconds")
            settings.seconds = std::max(1.0, std::atof(argv[i + 1]));
        else
            throw std::invalid_argument("unknown option " + name);
    }
    return settings;
}

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Timed {
    bench::ChildResult child;
    double cpu = 0;      // the child's and its children's CPU seconds
    std::string output;  // its standard output
};

Timed runTimed(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& environment = {})
{
    const bench::TempFile out("bench-fastred");
    const double before = childCpuSeconds();
    Timed timed;
    timed.child = bench::runChild(argv, environment, out.path());
    timed.cpu = childCpuSeconds() - before;
    timed.output = bench::readFile(out.path());
    return timed;
}

// "Left: 123,456 cases, ok" -> {"Left", 123456}.
std::map<std::string, uint64_t> casesOf(const std::string& output)
{
    std::map<std::string, uint64_t> cases;
    static const std::regex line("(^|\n)([A-Za-z]+): ([0-9,]+) cases?,");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        std::string digits = (*it)[3];
        std::erase(digits, ',');
        cases[(*it)[2]] = std::stoull(digits);
    }
    return cases;
}

uint64_t totalOf(const std::map<std::string, uint64_t>& cases)
{
    uint64_t total = 0;
    for (const auto& [name, count] : cases)
        total += count;
    return total;
}

// The library's and the reference's calls alone for the first `count`
// inputs of `routine`, as the values part makes them: seconds.
double bareSeconds(const thorough::BoundRoutine& routine, uint64_t count)
{
    thorough::InputSource source(*routine.signature, thorough::DefaultSeed);
    constexpr std::size_t Batch = 512;
    double seconds = 0;
    uint64_t done = 0;
    std::size_t edge = 0;
    while (done < count) {
        std::vector<std::unique_ptr<thorough::Frame>> mine, theirs;
        for (std::size_t i = 0; i < Batch && done + i < count; ++i) {
            const thorough::Input input = edge < source.edges().size() ? source.edges()[edge++] : source.random();
            mine.push_back(routine.libraryCallee().prepared(input));
            if (routine.reference != nullptr)
                theirs.push_back(routine.referenceCallee().prepared(input));
        }
        const auto start = Clock::now();
        for (std::size_t i = 0; i < mine.size(); ++i) {
            try {
                (void)mine[i]->call();
                if (!theirs.empty())
                    (void)theirs[i]->call();
            } catch (const std::exception&) {
            }
        }
        seconds += bench::secondsSince(start);
        done += mine.size();
    }
    return seconds;
}

// Routines whose values part is not a loop of plain calls over generated inputs.
bool plainValues(const std::string& name)
{
    return name != "Debug" && name != "SetDebuggerOutput" && name != "CloseDebuggerOutput" && name != "IBTempPath";
}

void valuesFigures(std::FILE* out, const Settings& settings)
{
    const Timed run = runTimed({BENCH_RUNNER, "thorough", "--only", "values", "--jobs", "1", "--quiet", "--seconds",
                                bench::fixed(settings.seconds, 0)});
    std::map<std::string, uint64_t> cases = casesOf(run.output);
    std::erase_if(cases, [](const auto& entry) { return !plainValues(entry.first); });
    const thorough::BoundLibraries libraries(bindings::tarnwellSignatures(), BENCH_LIBRARY, BENCH_LIBRARY);
    double bare = 0;
    for (const auto& [name, count] : cases)
        if (const thorough::BoundRoutine* routine = libraries.find(name))
            bare += bareSeconds(*routine, count);
    const uint64_t total = totalOf(cases);
    bench::printFigure(out, {"7. values part, --jobs 1, " + bench::fixed(settings.seconds, 0) + " s budget: cases per CPU-second",
                             bench::fixed(static_cast<double>(total) / run.cpu, 0) + " (" + std::to_string(total) + " cases, "
                                 + bench::fixed(run.cpu, 1) + " CPU-s, exit " + std::to_string(run.child.exitCode) + ")", "", true});
    bench::printFigure(out, {"7. the same inputs' library and reference calls made bare: cases per second",
                             bench::fixed(static_cast<double>(total) / bare, 0), "", true});
    const double share = bare / run.cpu;
    bench::printFigure(out, {"7. share of the values part's CPU time in library calls", bench::fixed(share * 100, 1) + " %",
                             ">= 40 %", share >= 0.4});
}

void wallFigures(std::FILE* out, double& defaultWall)
{
    const int cores = thorough::availableCores();
    const Timed one = runTimed({BENCH_RUNNER, "thorough", "--jobs", "1", "--quiet"});
    const Timed all = runTimed({BENCH_RUNNER, "thorough", "--quiet"});
    defaultWall = all.child.seconds;
    bench::printFigure(out, {"8. thorough, bundled library, --jobs 1: wall time (cases)",
                             bench::fixed(one.child.seconds, 1) + " s (" + std::to_string(totalOf(casesOf(one.output)))
                                 + ", exit " + std::to_string(one.child.exitCode) + ")", "", one.child.exitCode == 0});
    bench::printFigure(out, {"8. thorough, bundled library, default --jobs (" + std::to_string(cores) + "): wall time (cases)",
                             bench::fixed(all.child.seconds, 1) + " s (" + std::to_string(totalOf(casesOf(all.output)))
                                 + ", exit " + std::to_string(all.child.exitCode) + ")", "", all.child.exitCode == 0});
    const double ratio = all.child.seconds / one.child.seconds;
    bench::printFigure(out, {"8. default / --jobs 1 wall time", bench::fixed(ratio, 3), cores >= 8 ? "<= 0.25" : "(fewer than 8 cores)",
                             cores < 8 || ratio <= 0.25});
}

void failFastFigures(std::FILE* out, const Settings& settings, double defaultWall)
{
    const std::string last = bindings::tarnwellSignatures().back().name;
    std::vector<double> seconds;
    int caught = 0;
    for (int i = 0; i < settings.runs; ++i) {
        const Timed run = runTimed({BENCH_RUNNER, "--library", BENCH_FAULTY, "thorough", "--fail-fast", "--quiet"},
                                   {{"TARNWELL_FAULTS", last + "=wrong"}});
        caught += run.child.exitCode == 1 && run.output.find(last + ": ") != std::string::npos ? 1 : 0;
        seconds.push_back(run.child.seconds);
    }
    const double median = bench::median(seconds);
    bench::printFigure(out, {"9. --fail-fast, value fault in " + last + " (last of the run order): median time to exit 1",
                             bench::fixed(median * 1e3, 0) + " ms (caught " + std::to_string(caught) + " of "
                                 + std::to_string(settings.runs) + ")", "", caught == settings.runs});
    bench::printFigure(out, {"9. of the full default run's wall time", bench::fixed(median / defaultWall * 100, 1) + " %", "<= 10 %",
                             median <= defaultWall / 10});
}

// The bare process: the library bound as tarnwell-check binds it, then the
// week loop's outside calls alone.
int bareWeeks()
{
    catalogue::startUp(bindings::TarnwellLibrary);
    return bench::bareWeekLoop() > 0 ? 0 : 1;
}

void weekFigures(std::FILE* out, const Settings& settings, const char* self)
{
    std::vector<std::string> pin;
    if (access("/usr/bin/taskset", X_OK) == 0)
        pin = {"/usr/bin/taskset", "-c", "0"};
    const auto pinned = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), pin.begin(), pin.end());
        return argv;
    };
    std::vector<double> harness, bare, harnessCpu, bareCpu;
    // Turns, so that both meet the same load.
    for (int i = 0; i < std::max(settings.runs, 9); ++i) {
        const Timed weeks = runTimed(pinned({BENCH_RUNNER, "weeks"}));
        const Timed loop = runTimed(pinned({self, "--bare-weeks"}));
        harness.push_back(weeks.child.seconds);
        harnessCpu.push_back(weeks.cpu);
        bare.push_back(loop.child.seconds);
        bareCpu.push_back(loop.cpu);
    }
    const double ratio = bench::median(harness) / bench::median(bare);
    bench::printFigure(out, {"10. week sweep, whole process, " + std::string(pin.empty() ? "unpinned" : "one processor")
                                 + ": tarnwell-check weeks / bare process (medians)",
                             bench::fixed(bench::median(harness) * 1e3, 1) + " / " + bench::fixed(bench::median(bare) * 1e3, 1)
                                 + " ms = " + bench::fixed(ratio, 2) + "x", "<= 1.15x", ratio <= 1.15});
    // CPU time moves less than wall time on a machine others load.
    const double cpuRatio = bench::median(harnessCpu) / bench::median(bareCpu);
    bench::printFigure(out, {"10. the same, CPU time of the process and its children (medians)",
                             bench::fixed(bench::median(harnessCpu) * 1e3, 1) + " / " + bench::fixed(bench::median(bareCpu) * 1e3, 1)
                                 + " ms = " + bench::fixed(cpuRatio, 2) + "x", ""});
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 2 && std::string(argv[1]) == "--bare-weeks")
            return bareWeeks();
        const Settings settings = parseSettings(argc, argv);
        ibase::bindClientLibrary();
        weekFigures(stdout, settings, argv[0]);
        valuesFigures(stdout, settings);
        double defaultWall = 0;
        wallFigures(stdout, defaultWall);
        failFastFigures(stdout, settings, defaultWall);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_fastred: %s\n", error.what());
        return 1;
    }
}

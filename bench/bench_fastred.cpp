// How fast the thorough run turns red, and what its supervision costs:
//   7. the values part's cases per CPU-second against bare calls of the
//      same inputs (the share of its time spent in library calls);
//   8. the whole run on the bundled library at --jobs 1 and at the default;
//   9. the fault-injecting library with a value fault in the last routine
//      of the run order: the time to exit 1 with --fail-fast;
//  10. the week sweep as a whole process against a bare process making the
//      same calls, both pinned to one processor.
//   bench_fastred [--runs K] [--seconds S] [--only 7,8,9,10] [--runner PATH] [--per-routine yes]
// Every run is a whole child process of tarnwell-check, timed from spawn to
// exit; medians of K runs where a run is short.
#include "bench/BareCalls.h"
#include "bench/Figures.h"
#include "bench/Process.h"
#include "bindings/Signature.h"
#include "bindings/Tarnwell.h"
#include "bindings/ibase.h"
#include "catalogue/StartUp.h"
#include "thorough/Calls.h"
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
#include <time.h>
#include <unistd.h>

namespace {


struct Settings {
    int runs = 5;
    double seconds = 10;
    std::string only;              // the figures to take, by number, comma-separated; empty: all
    std::string runner = BENCH_RUNNER; // the tarnwell-check measured (another build's, to compare)
    bool perRoutine = false;           // figure 7 per routine too, on standard error

    bool takes(int figure) const
    {
        if (only.empty())
            return true;
        const std::string wanted = "," + std::to_string(figure) + ",";
        return ("," + only + ",").find(wanted) != std::string::npos;
    }
};

constexpr const char* Usage = "usage: bench_fastred [--runs K] [--seconds S] [--only 7,8,9,10] [--runner PATH] [--per-routine yes]\n"
                              "  --runs K     turns of the short runs (9, 10), medians (default 5)\n"
                              "  --seconds S  the values part's budget for figure 7 (default 10)\n"
                              "  --only LIST  only these figures, e.g. --only 7 (figure 9 needs 8's default run)\n"
                              "  --runner P   measure the tarnwell-check at P (another build's) against this build's library\n"
                              "  --per-routine yes  figure 7 for each routine too, on standard error\n";

Settings parseSettings(int argc, char** argv)
{
    Settings settings;
    if (argc % 2 == 0)
        throw std::invalid_argument(std::string(argv[argc - 1]) + " needs a value (--help for the options)");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--runs")
            settings.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (name == "--seconds")
            settings.seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (name == "--only")
            settings.only = argv[i + 1];
        else if (name == "--runner")
            settings.runner = argv[i + 1];
        else if (name == "--per-routine")
            settings.perRoutine = std::string(argv[i + 1]) == "yes";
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

// The calling thread's CPU seconds: the run is measured in CPU time, so
// the bare calls are too (wall time would count the time other processes
// had the processor, and more of it the busier the machine).
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The library's and the reference's calls alone for the first `count`
// inputs of `routine`, as the values part makes them (its edges, each once
// and fitted to the declared lengths, then its random inputs): seconds.
double bareSeconds(const thorough::BoundRoutine& routine, uint64_t count)
{
    thorough::SubjectInputs source(*routine.signature, routine.shape, thorough::DefaultSeed);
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
        const double start = threadCpuSeconds();
        for (std::size_t i = 0; i < mine.size(); ++i) {
            try {
                (void)mine[i]->call();
                if (!theirs.empty())
                    (void)theirs[i]->call();
            } catch (const std::exception&) {
            }
        }
        seconds += threadCpuSeconds() - start;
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
    const Timed run = runTimed({settings.runner, "thorough", "--only", "values", "--jobs", "1", "--quiet", "--seconds",
                                bench::fixed(settings.seconds, 0)});
    std::map<std::string, uint64_t> cases = casesOf(run.output);
    // Each routine has the same budget: its share of the run's CPU time, roughly.
    const double perRoutine = run.cpu / static_cast<double>(std::max<std::size_t>(cases.size(), 1));
    std::erase_if(cases, [](const auto& entry) { return !plainValues(entry.first); });
    const thorough::BoundLibraries libraries(bindings::tarnwellSignatures(), BENCH_LIBRARY, BENCH_LIBRARY);
    double bare = 0;
    for (const auto& [name, count] : cases) {
        const thorough::BoundRoutine* routine = libraries.find(name);
        if (routine == nullptr)
            continue;
        const double mine = bareSeconds(*routine, count);
        bare += mine;
        if (settings.perRoutine)
            std::fprintf(stderr, "%-26s %9llu cases, bare %7.1f ns a case, run about %7.1f ns a case: %5.1f %%\n", name.c_str(),
                         static_cast<unsigned long long>(count), mine / static_cast<double>(count) * 1e9,
                         perRoutine / static_cast<double>(count) * 1e9, mine / perRoutine * 100);
    }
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

void wallFigures(std::FILE* out, const Settings& settings, double& defaultWall)
{
    const int cores = thorough::availableCores();
    const Timed one = runTimed({settings.runner, "thorough", "--jobs", "1", "--quiet"});
    const Timed all = runTimed({settings.runner, "thorough", "--quiet"});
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
        const Timed run = runTimed({settings.runner, "--library", BENCH_FAULTY, "thorough", "--fail-fast", "--quiet"},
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
        const Timed weeks = runTimed(pinned({settings.runner, "weeks"}));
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
        if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        const Settings settings = parseSettings(argc, argv);
        ibase::bindClientLibrary();
        if (settings.takes(10))
            weekFigures(stdout, settings, argv[0]);
        if (settings.takes(7))
            valuesFigures(stdout, settings);
        double defaultWall = 0;
        if (settings.takes(8) || settings.takes(9))
            wallFigures(stdout, settings, defaultWall);
        if (settings.takes(9))
            failFastFigures(stdout, settings, defaultWall);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_fastred: %s\n", error.what());
        return 1;
    }
}

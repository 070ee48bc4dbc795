// How fast the thorough run's threaded part catches a routine's own static
// result buffer, beside the stress run's time for the shared buffer it was
// built to find, and what the whole thorough run costs on two processors.
//   bench_thorough [--runs K] [--whole 0|1]
// Every figure is a whole child process of tarnwell-check, from spawn to
// exit, the median of K runs.
#include "bench/Figures.h"
#include "bench/Process.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Settings {
    int runs = 5;
    bool whole = true;
};

Settings parseSettings(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--runs")
            settings.runs = std::atoi(argv[i + 1]);
        else if (name == "--whole")
            settings.whole = std::atoi(argv[i + 1]) != 0;
        else
            throw std::invalid_argument("unknown option " + name);
    }
    return settings;
}

struct Catch {
    int caught = 0;
    std::vector<double> seconds;
};

// `runs` runs of the runner on the faulty library with `faults`; caught
// when it exits with 1.
Catch timeToCatch(const std::vector<std::string>& args, const std::string& faults, int runs)
{
    Catch result;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::string> argv = {BENCH_RUNNER, "--library", BENCH_FAULTY};
        argv.insert(argv.end(), args.begin(), args.end());
        const bench::ChildResult child = bench::runChild(argv, {{"TARNWELL_FAULTS", faults}});
        result.caught += child.exitCode == 1 ? 1 : 0;
        result.seconds.push_back(child.seconds);
    }
    return result;
}

void catchFigures(std::FILE* out, const Settings& settings)
{
    const std::string of = " of " + std::to_string(settings.runs) + " runs";
    const Catch own = timeToCatch({"thorough", "Left", "--only", "threads", "--quiet"}, "Left=static", settings.runs);
    bench::printFigure(out, {"6. thorough Left --only threads, Left's own static buffer caught",
                             std::to_string(own.caught) + of, "all", own.caught == settings.runs});
    const double ownTime = bench::median(own.seconds);
    bench::printFigure(out, {"6. thorough Left --only threads, median time to failure (whole process)",
                             bench::fixed(ownTime * 1e3, 1) + " ms", "< 1 s", ownTime < 1.0});

    const Catch whole = timeToCatch({"thorough", "Left", "--quiet"}, "Left=static", settings.runs);
    bench::printFigure(out, {"6. thorough Left (every part), median time to the verdict",
                             bench::fixed(bench::median(whole.seconds) * 1e3, 1) + " ms (caught " + std::to_string(whole.caught)
                                 + of + ")", "", whole.caught == settings.runs});

    const Catch shared = timeToCatch({"stress", "--threads", "10", "--seconds", "60", "--quiet"}, "shared", settings.runs);
    bench::printFigure(out, {"6. beside it: stress, one buffer shared by all routines, median time to failure",
                             bench::fixed(bench::median(shared.seconds) * 1e3, 1) + " ms (caught "
                                 + std::to_string(shared.caught) + of + ")", "", shared.caught == settings.runs});

    // The stress run gives every thread the same inputs: a routine's own
    // buffer then holds the same bytes on every thread.
    const Catch missed = timeToCatch({"stress", "--threads", "10", "--seconds", "3", "--quiet"}, "Left=static", 1);
    bench::printFigure(out, {"6. beside it: stress, Left's own static buffer, 3 s",
                             missed.caught == 1 ? "caught" : "not caught", "", true});
}

// The default budget on two processors, as on the smallest CI machine.
void wholeRunFigure(std::FILE* out)
{
    std::vector<std::string> argv = {BENCH_RUNNER, "thorough", "--quiet"};
    std::string where = "all processors";
    if (access("/usr/bin/taskset", X_OK) == 0) {
        argv.insert(argv.begin(), {"/usr/bin/taskset", "-c", "0,1"});
        where = "2 processors";
    }
    const bench::ChildResult child = bench::runChild(argv);
    bench::printFigure(out, {"6. thorough, whole run on the bundled library, " + where + " (exit " + std::to_string(child.exitCode) + ")",
                             bench::fixed(child.seconds, 1) + " s", "<= 60 s", child.exitCode == 0 && child.seconds <= 60});
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Settings settings = parseSettings(argc, argv);
        const bench::QuietStdout quiet;
        catchFigures(quiet.report(), settings);
        if (settings.whole)
            wholeRunFigure(quiet.report());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_thorough: %s\n", error.what());
        return 1;
    }
}

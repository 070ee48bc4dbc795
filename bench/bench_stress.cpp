// Stress pressure and race-finding power of the headless runner, and the
// runner's whole Test #1, against a bare loop in this process.
//   bench_stress [--seconds S] [--rounds R] [--threads N] [--failures K]
// The bare loop and `tarnwell-check stress` take turns, R rounds of S
// seconds each, so that both meet the same machine; the medians are set
// against each other. Debug lines of both go to /dev/null.
#include "bench/Figures.h"
#include "bench/Process.h"
#include "bench/SuiteTiming.h"
#include "bindings/Tarnwell.h"
#include "catalogue/StartUp.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The defaults hold for options not given; seconds is the length of one turn, so the bare loop and
// the runner each take it once per round.
struct Settings {
    double seconds = 3;
    int rounds = 3;
    int threads = 10;
    int failureRuns = 5;
};

Settings parseSettings(int argc, char** argv)
{
    Settings settings;
    // Arguments are taken in pairs, a name and then its value, and the bound keeps argv[i + 1]
    // inside the array. Whole-number settings drop the fraction, so 2.7 rounds become 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (name == "--seconds")
            settings.seconds = value;
        else if (name == "--rounds")
            settings.rounds = static_cast<int>(value);
        else if (name == "--threads")
            settings.threads = static_cast<int>(value);
        else if (name == "--failures")
            settings.failureRuns = static_cast<int>(value);
        else
            throw std::invalid_argument("unknown option " + name);
    }
    return settings;
}

// The runner's own count, from its JUnit report: the completed runs of all
// workers and the run's elapsed time.
bench::Pressure pressureOf(const std::string& report)
{
    // Each match adds to the sum: lines with 120 and 80 completed runs give 200. The time comes
    // from the first test case that has one. Where nothing matches the field stays 0, and a time
    // of 0 makes runsPerSecond return 0 instead of dividing by it.
    bench::Pressure pressure;
    static const std::regex runs("completed runs: ([0-9]+)");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), runs); it != std::sregex_iterator(); ++it)
        pressure.runs += std::stoull((*it)[1]);
    static const std::regex time("<testcase [^>]*time=\"([0-9.]+)");
    std::smatch match;
    if (std::regex_search(report, match, time))
        pressure.seconds = std::stod(match[1]);
    return pressure;
}

// One turn of the runner, as a child that leaves its JUnit report in a temporary file. The file is
// read inside the return expression, before report's destructor removes it. A non-zero exit throws
// and so ends the whole benchmark, because a rate taken from a failing run would mean nothing.
bench::Pressure runnerStress(const Settings& settings)
{
    bench::TempFile report("bench-junit-");
    const bench::ChildResult result = bench::runChild(
        {BENCH_RUNNER, "stress", "--threads", std::to_string(settings.threads), "--seconds",
         bench::fixed(settings.seconds, 1), "--quiet", "--junit", report.path()});
    if (result.exitCode != 0)
        throw std::runtime_error("tarnwell-check stress failed on the real library");
    return pressureOf(bench::readFile(report.path()));
}

void pressureFigures(std::FILE* out, const Settings& settings)
{
    bindings::lib().SetDebuggerOutput("STDOUT"); // as the stress run does; stdout is /dev/null
    // Timed after the debug output is set, so that the single run bears the same cost of debug
    // lines as the threaded loop it is compared with.
    const double single = bench::singleRunSeconds(1.0);
    std::vector<double> bare, runner;
    for (int round = 0; round < settings.rounds; ++round) {
        bare.push_back(bench::bareThreadLoop(settings.threads, settings.seconds).runsPerSecond());
        runner.push_back(runnerStress(settings).runsPerSecond());
    }
    bindings::lib().CloseDebuggerOutput();
    const double bareRate = bench::median(bare), runnerRate = bench::median(runner);
    // Medians of 1000 bare and 960 runner runs per second give 0.96, printed as 96.0 % and met. A
    // bare rate of 0 yields a share of 0, which misses the target.
    const double share = bareRate > 0 ? runnerRate / bareRate : 0;
    const std::string n = std::to_string(settings.threads);
    bench::printFigure(out, {"3. single-thread time of one suite run", bench::fixed(single * 1e6, 2) + " µs", ""});
    bench::printFigure(out, {"3. bare " + n + "-thread loop, runs/s", bench::fixed(bareRate, 0), ""});
    // Rate times the time of one run: 200,000 runs per second at 20 µs each come to 4.00, the work
    // of four threads that never wait, however many were started.
    bench::printFigure(out, {"3. bare loop, effective concurrency", bench::fixed(bareRate * single, 2), ""});
    bench::printFigure(out, {"3. tarnwell-check stress, runs/s", bench::fixed(runnerRate, 0), ""});
    bench::printFigure(out, {"3. tarnwell-check stress, effective concurrency", bench::fixed(runnerRate * single, 2), ""});
    bench::printFigure(out, {"3. tarnwell-check stress / bare loop", bench::fixed(share * 100, 1) + " %", ">= 95 %",
                             share >= 0.95});
}

// The shared-buffer fault: every run must end in a failure.
void raceFigures(std::FILE* out, const Settings& settings)
{
    const std::string faulty = BENCH_FAULTY;
    // With no faulty library to run, the row is still printed, with met false, so the table shows
    // MISSED and the gap cannot pass unnoticed.
    if (faulty.empty()) {
        bench::printFigure(out, {"4. tarnwell-check stress, time to first failure", "no faulty library built", "< 1 s", false});
        return;
    }
    std::vector<double> seconds;
    int caught = 0;
    for (int run = 0; run < settings.failureRuns; ++run) {
        // The 60 seconds are only an upper limit, far above the 1 s target, so that a slow catch
        // is still measured as a catch.
        const bench::ChildResult result = bench::runChild(
            {BENCH_RUNNER, "--library", faulty, "stress", "--threads", std::to_string(settings.threads), "--seconds",
             "60", "--quiet"},
            {{"TARNWELL_FAULTS", "shared"}});
        // Only exit code 1 counts as caught. A child killed by a signal comes back as -1 and does
        // not count, yet its time still enters the median below.
        caught += result.exitCode == 1 ? 1 : 0;
        seconds.push_back(result.seconds);
    }
    const double time = bench::median(seconds);
    // The target is all runs, so 4 caught of 5 is MISSED.
    bench::printFigure(out, {"4. tarnwell-check stress, shared buffer caught", std::to_string(caught) + " of "
                                 + std::to_string(settings.failureRuns) + " runs", "all", caught == settings.failureRuns});
    bench::printFigure(out, {"4. tarnwell-check stress, median time to failure (whole process, "
                                 + std::to_string(settings.threads) + " threads)",
                             bench::fixed(time * 1e3, 1) + " ms", "< 1 s", time < 1.0});
}

// Times the runner from outside, so process start and library loading are included. With 20 runs
// the median is the tenth smallest time. The row has no target and is only reported; a failing run
// throws before it is printed.
void wholeRunFigure(std::FILE* out)
{
    std::vector<double> seconds;
    for (int run = 0; run < 20; ++run) {
        const bench::ChildResult result = bench::runChild({BENCH_RUNNER, "all"});
        if (result.exitCode != 0)
            throw std::runtime_error("tarnwell-check all failed on the real library");
        seconds.push_back(result.seconds);
    }
    bench::printFigure(out, {"5. tarnwell-check all, whole process (median of 20)",
                             bench::fixed(bench::median(seconds) * 1e3, 1) + " ms", ""});
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Settings settings = parseSettings(argc, argv);
        catalogue::startUp(bindings::TarnwellLibrary);
        const bench::QuietStdout quiet;
        pressureFigures(quiet.report(), settings);
        raceFigures(quiet.report(), settings);
        wholeRunFigure(quiet.report());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_stress: %s\n", error.what());
        return 1;
    }
}

// The window program's figures, offscreen, from outside its code:
//   pressure   Test #2 pressed for S seconds: suite runs per second from the
//              label counts, and the effective concurrency;
//   hand-over  one counter update handed to the window's thread, timed per
//              update while ten workers run the suite (the window's own
//              hand-over with the window's own step, started the way the
//              window starts its workers), and with one worker and no suite;
//   failure    with the shared-buffer fault, click to the "Application
//              Error" box, in K child processes;
//   start-up   process start to the first frame of the window, in children.
//   bench_window [--seconds S] [--failures K]
#include "app/HandOver.h"
#include "app/Main.h"
#include "app/Program.h"
#include "bench/Figures.h"
#include "bench/Process.h"
#include "bench/SuiteTiming.h"
#include "bindings/Tarnwell.h"
#include "catalogue/StartUp.h"
#include "stress/Stress.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using bench::Clock;

struct Settings {
    double seconds = 3;
    int failureRuns = 5;
    int startRuns = 10;
};

int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Runs the event loop for `seconds`.
void runEventsFor(double seconds)
{
    QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

// Keeps the event loop going until every stress worker has ended: a worker
// that is waiting for its hand-over needs the window's thread.
void drainWorkers()
{
    while (stress::liveWorkers() != 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

uint64_t countedRuns(const TForm1& form)
{
    uint64_t total = 0;
    for (const QLabel* label : form.counterLabels())
        total += label->text().toULongLong();
    return total;
}

[[noreturn]] void workerFailed(int code)
{
    std::fprintf(stderr, "bench_window: a worker failed on the real library\n");
    endProgramNow(code);
}

// "Start test" and "Stop test" pressed S seconds apart; the counts are read
// on the window's thread at the stop, so they hold exactly the runs counted
// in between.
bench::Pressure pressButtons(TForm1& form, double seconds)
{
    const Clock::time_point start = Clock::now();
    form.btnMulti->click();
    runEventsFor(seconds);
    const uint64_t runs = countedRuns(form);
    const double elapsed = bench::secondsSince(start);
    form.btnStop->click();
    drainWorkers();
    return {runs, elapsed};
}

// One worker's hand-over times in microseconds; written by that worker only.
struct Samples {
    Samples() { values.reserve(Capacity); }
    static constexpr std::size_t Capacity = 1 << 20;
    std::vector<float> values;
};

// Ten workers started as the window starts them, each handing over the
// window's own counter step through a hand-over to the form, timed around it.
std::vector<double> timedHandOvers(TForm1& form, double seconds, bench::Pressure& pressure)
{
    const auto handOver = HandOver::create(&form);
    const auto labels = form.counterLabels();
    std::vector<std::shared_ptr<Samples>> samples;
    for (QLabel* label : labels)
        label->setText("0");
    stress::setStopThreads(false);
    const Clock::time_point start = Clock::now();
    for (QLabel* counter : labels) {
        auto mine = std::make_shared<Samples>();
        samples.push_back(mine);
        auto update = [handOver, counter, mine] {
            const Clock::time_point before = Clock::now();
            handOver->run([counter] { counter->setText(nextCount(counter->text())); });
            if (mine->values.size() < Samples::Capacity)
                mine->values.push_back(static_cast<float>(bench::secondsSince(before) * 1e6));
        };
        stress::startWorker(std::move(update), [](const stress::WorkerFailure&) { workerFailed(1); });
    }
    runEventsFor(seconds);
    pressure = {countedRuns(form), bench::secondsSince(start)};
    stress::setStopThreads(true);
    drainWorkers();
    handOver->close();
    std::vector<double> all;
    for (const auto& worker : samples)
        all.insert(all.end(), worker->values.begin(), worker->values.end());
    return all;
}

// One worker that only hands over, with no suite run between: the latency
// of the hand-over itself with an idle window thread.
std::vector<double> idleHandOvers(TForm1& form, int count)
{
    const auto handOver = HandOver::create(&form);
    QLabel* counter = form.lbl0;
    counter->setText("0");
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < count; ++i) {
            std::lock_guard hold(stress::LabelLock());
            const Clock::time_point before = Clock::now();
            handOver->run([counter] { counter->setText(nextCount(counter->text())); });
            times.push_back(bench::secondsSince(before) * 1e6);
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    worker.join();
    handOver->close();
    return times;
}

void printLatency(std::FILE* out, const std::string& name, const std::vector<double>& micros, const std::string& target)
{
    bench::printFigure(out, {name + ", median", bench::fixed(bench::median(micros), 1) + " µs", target});
    bench::printFigure(out, {name + ", 99th percentile", bench::fixed(bench::percentile(micros, 0.99), 1) + " µs", ""});
}

void pressureFigures(std::FILE* out, TForm1& form, const Settings& settings)
{
    bindings::lib().SetDebuggerOutput("STDOUT"); // as "Start test" does; stdout is /dev/null
    const double single = bench::singleRunSeconds(1.0);
    // The first run of a fresh window counts far fewer runs (its first
    // paints, the toolkit's caches): one second of it is left out.
    pressButtons(form, 1.0);
    const bench::Pressure window = pressButtons(form, settings.seconds);
    bench::Pressure timed;
    const std::vector<double> loaded = timedHandOvers(form, settings.seconds, timed);
    const std::vector<double> idle = idleHandOvers(form, 20000);
    bench::printFigure(out, {"3. window Test #2 (10 workers), runs/s", bench::fixed(window.runsPerSecond(), 0), ""});
    bench::printFigure(out, {"3. window Test #2, effective concurrency", bench::fixed(window.concurrency(single), 2), ""});
    // Judged in bench/README.md against what the rules allow; no bar here.
    printLatency(out, "3. window hand-over per update, 10 workers", loaded, "");
    bench::printFigure(out, {"3. window, runs/s while timing the hand-over", bench::fixed(timed.runsPerSecond(), 0), ""});
    printLatency(out, "3. window hand-over per update, one worker, idle window", idle, "");
    const double bound = 1e6 / bench::median(loaded);
    bench::printFigure(out, {"3. window, updates/s LabelLock allows (1 / median hand-over)", bench::fixed(bound, 0), ""});
}

// Child: the shared-buffer fault through the window; writes the seconds from
// the click to the first "Application Error" box to `result`.
int failureChild(const std::string& result)
{
    catalogue::startUp(BENCH_FAULTY);
    int argc = 1;
    char name[] = "bench_window";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    keepCNumbers();
    TForm1 form([](int) {});
    form.show();
    QCoreApplication::processEvents();
    Clock::time_point start;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()
                                                                && box->windowTitle() == "Application Error") {
                std::ofstream(result) << bench::secondsSince(start) << '\n';
                endProgramNow(0);
            }
    });
    poll.start(0);
    QTimer::singleShot(60000, [] { endProgramNow(3); });
    start = Clock::now();
    form.btnMulti->click();
    return QCoreApplication::exec();
}

// Child: the program's own start-up; writes the clock at main, after the
// libraries are bound, after QApplication, after the form, at the first
// frame, to `result`.
int startChild(const std::string& result)
{
    std::vector<int64_t> stamps{nowNanoseconds()};
    catalogue::startUp(bindings::TarnwellLibrary);
    stamps.push_back(nowNanoseconds());
    int argc = 1;
    char name[] = "bench_window";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    keepCNumbers();
    stamps.push_back(nowNanoseconds());
    TForm1 form;
    stamps.push_back(nowNanoseconds());
    // The first paint of the form; the call queued from it runs once that
    // paint, and the flush of the frame, are done.
    struct FirstFrame : QObject {
        std::vector<int64_t>* stamps;
        std::string path;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                QMetaObject::invokeMethod(qApp, [this] {
                    stamps->push_back(nowNanoseconds());
                    {
                        std::ofstream file(path);
                        for (int64_t stamp : *stamps)
                            file << stamp << '\n';
                    }
                    endProgramNow(0);
                }, Qt::QueuedConnection);
                removeEventFilter(this);
            }
            return false;
        }
    } frame;
    frame.stamps = &stamps;
    frame.path = result;
    form.installEventFilter(&frame);
    form.show();
    return QCoreApplication::exec();
}

std::vector<int64_t> readStamps(const std::string& path)
{
    std::vector<int64_t> stamps;
    std::ifstream in(path);
    for (int64_t stamp = 0; in >> stamp;)
        stamps.push_back(stamp);
    return stamps;
}

void failureFigures(std::FILE* out, const Settings& settings, const std::string& self)
{
    if (std::string(BENCH_FAULTY).empty()) {
        bench::printFigure(out, {"4. window Test #2, time to first failure", "no faulty library built", "< 1 s", false});
        return;
    }
    std::vector<double> seconds;
    int caught = 0;
    for (int run = 0; run < settings.failureRuns; ++run) {
        bench::TempFile result("bench-window-");
        const bench::ChildResult child = bench::runChild({self, "failure-child", result.path()},
                                                         {{"TARNWELL_FAULTS", "shared"}, {"QT_QPA_PLATFORM", "offscreen"}});
        const std::vector<double> value = [&] {
            std::vector<double> values;
            std::ifstream in(result.path());
            for (double v = 0; in >> v;)
                values.push_back(v);
            return values;
        }();
        if (child.exitCode == 0 && !value.empty()) {
            ++caught;
            seconds.push_back(value.front());
        }
    }
    const double time = bench::median(seconds);
    bench::printFigure(out, {"4. window Test #2, shared buffer caught", std::to_string(caught) + " of "
                                 + std::to_string(settings.failureRuns) + " runs", "all", caught == settings.failureRuns});
    bench::printFigure(out, {"4. window Test #2, median click to error box", bench::fixed(time * 1e3, 1) + " ms", "< 1 s",
                             caught > 0 && time < 1.0});
}

void startFigures(std::FILE* out, const Settings& settings, const std::string& self)
{
    const char* steps[] = {"exec to main", "binding the libraries", "QApplication", "the form", "first frame"};
    std::vector<std::vector<double>> parts(std::size(steps));
    std::vector<double> totals;
    for (int run = 0; run < settings.startRuns; ++run) {
        bench::TempFile result("bench-start-");
        const int64_t spawned = nowNanoseconds();
        const bench::ChildResult child = bench::runChild({self, "start-child", result.path()},
                                                         {{"QT_QPA_PLATFORM", "offscreen"}});
        const std::vector<int64_t> stamps = readStamps(result.path());
        if (child.exitCode != 0 || stamps.size() != parts.size())
            throw std::runtime_error("the start-up child did not report its first frame");
        int64_t previous = spawned;
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            parts[i].push_back(static_cast<double>(stamps[i] - previous) * 1e-6);
            previous = stamps[i];
        }
        totals.push_back(static_cast<double>(stamps.back() - spawned) * 1e-6);
    }
    bench::printFigure(out, {"5. window start-up to first frame (median of " + std::to_string(settings.startRuns) + ")",
                             bench::fixed(bench::median(totals), 1) + " ms", ""});
    for (std::size_t i = 0; i < parts.size(); ++i)
        bench::printFigure(out, {std::string("5. of which ") + steps[i], bench::fixed(bench::median(parts[i]), 1) + " ms", ""});
}

Settings parseSettings(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (name == "--seconds")
            settings.seconds = value;
        else if (name == "--failures")
            settings.failureRuns = static_cast<int>(value);
        else
            throw std::invalid_argument("unknown option " + name);
    }
    return settings;
}

int measure(int argc, char** argv)
{
    const Settings settings = parseSettings(argc, argv);
    const std::string self = "/proc/self/exe";
    catalogue::startUp(bindings::TarnwellLibrary);
    const bench::QuietStdout quiet;
    {
        int qtArgc = 1;
        QApplication application(qtArgc, argv);
        keepCNumbers();
        TForm1 form(workerFailed);
        form.show();
        QCoreApplication::processEvents();
        pressureFigures(quiet.report(), form, settings);
    }
    failureFigures(quiet.report(), settings, self);
    startFigures(quiet.report(), settings, self);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    try {
        if (argc == 3 && std::string(argv[1]) == "failure-child")
            return failureChild(argv[2]);
        if (argc == 3 && std::string(argv[1]) == "start-child")
            return startChild(argv[2]);
        return measure(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_window: %s\n", error.what());
        return 1;
    }
}

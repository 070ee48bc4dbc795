#include "cli/UdfCommand.h"

#include "bindings/FaultGuard.h"
#include "bindings/ibase.h"
#include "cli/JUnitReport.h"
#include "declarations/Declarations.h"
#include "declarations/Exploration.h"
#include "declarations/Library.h"
#include "support/Failure.h"
#include "thorough/HtmlReport.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cli {
namespace {

using declarations::Declaration;
using declarations::Finding;

// What the child tells the parent, one line each: "P" before a call or a
// part of the run, then the finding's lines, then "E".
void writeLine(int fd, char kind, const std::string& text)
{
    std::string line = std::string(1, kind) + text + "\n";
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = write(fd, at, left);
        if (written <= 0)
            _exit(3);
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

[[noreturn]] void runChild(int fd, const Declaration& d, const bindings::DynamicCall& function,
                           const declarations::Budget& budget)
{
    // The parent writes the report; what the library prints is not part of it.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0)
        dup2(null, STDOUT_FILENO);
    Finding f;
    try {
        f = declarations::explore(d, function, budget, [fd](const std::string& doing) { writeLine(fd, 'P', doing); });
    } catch (const std::exception& error) {
        f.fault = error.what();
    }
    writeLine(fd, 'C', std::to_string(f.cases));
    if (!f.fault.empty())
        writeLine(fd, 'F', f.fault);
    for (const std::string& warning : f.warnings)
        writeLine(fd, 'W', warning);
    writeLine(fd, 'S', std::to_string(f.callsPerSecond) + " " + std::to_string(f.callsPerSecondThreads));
    writeLine(fd, 'K', std::to_string(f.bytesKeptPerCall));
    writeLine(fd, 'E', "");
    _exit(0);
}

class Pipe {
public:
    Pipe()
    {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            throw Failure(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    ~Pipe() { closeRead(), closeWrite(); }
    int read() const { return fds_[0]; }
    int write() const { return fds_[1]; }
    void closeRead() { if (fds_[0] >= 0) close(fds_[0]); fds_[0] = -1; }
    void closeWrite() { if (fds_[1] >= 0) close(fds_[1]); fds_[1] = -1; }

private:
    int fds_[2] = {-1, -1};
};

std::string signalName(int signal)
{
    const char* name = strsignal(signal);
    return "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : std::string());
}

// Runs the exploration in a child; the parent watches its progress, so a
// call that takes longer than the time limit, or a child that dies, is
// reported with the input that was under way.
Finding supervised(const Declaration& d, const bindings::DynamicCall& function, const declarations::Budget& budget,
                   double timeLimit)
{
    std::cout.flush();
    Pipe channel;
    const pid_t child = fork();
    if (child < 0)
        throw Failure(std::string("cannot start a child process: ") + std::strerror(errno));
    if (child == 0) {
        channel.closeRead();
        runChild(channel.write(), d, function, budget);
    }
    channel.closeWrite();

    Finding f;
    std::string doing, buffer;
    bool ended = false;
    // The parts after the single calls run many calls at once: they get their own allowance.
    const double partAllowance = timeLimit + budget.threadSeconds + 2 * budget.speedSeconds + 30;
    double allowance = timeLimit;
    auto lastNews = std::chrono::steady_clock::now();
    while (!ended) {
        pollfd watch{channel.read(), POLLIN, 0};
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastNews).count();
        const int timeout = static_cast<int>(std::max(0.0, allowance - waited) * 1000) + 1;
        const int ready = poll(&watch, 1, timeout);
        if (ready == 0 && waited >= allowance) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            f.fault = doing == "heap" || doing == "threads" || doing == "speed"
                          ? "no answer within " + std::to_string(static_cast<int>(partAllowance)) + " s while calling on " + doing
                          : doing + " gave no answer within the time limit of " + std::to_string(timeLimit).substr(0, 4) + " s";
            return f;
        }
        if (ready <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = ::read(channel.read(), chunk, sizeof chunk);
        if (got <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(got));
        std::size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            const char kind = buffer[0];
            const std::string text = buffer.substr(1, newline - 1);
            buffer.erase(0, newline + 1);
            switch (kind) {
            case 'P':
                doing = text;
                allowance = text == "heap" || text == "threads" || text == "speed" ? partAllowance : timeLimit;
                break;
            case 'C': f.cases = std::stol(text); break;
            case 'F': f.fault = text; break;
            case 'W': f.warnings.push_back(text); break;
            case 'S': std::sscanf(text.c_str(), "%lf %lf", &f.callsPerSecond, &f.callsPerSecondThreads); break;
            case 'K': f.bytesKeptPerCall = std::stod(text); break;
            case 'E': ended = true; break;
            default: break;
            }
        }
        lastNews = std::chrono::steady_clock::now();
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!ended) {
        const std::string how = WIFSIGNALED(status) ? "ended by " + signalName(WTERMSIG(status))
                                                    : "exited with status " + std::to_string(WEXITSTATUS(status));
        f.fault = "the process " + how + (doing.empty() ? std::string() : " during " + doing);
    }
    return f;
}

std::string thousands(long n)
{
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

std::string readScript(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot read the declaration script \"" + path + "\"");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Line {
    std::string name;
    std::string text;
    bool faulty = false;
    bool called = false;
    Finding finding;
};

thorough::ReportPage reportPage(const std::vector<Line>& lines, const std::string& library, int threads, std::string summary)
{
    thorough::ReportPage page;
    page.library = library;
    page.threads = threads;
    page.summary = std::move(summary);
    for (const Line& line : lines) {
        thorough::RoutineFigures figures;
        figures.name = line.name;
        figures.cases = static_cast<uint64_t>(line.finding.cases);
        if (line.faulty)
            figures.faults.push_back(line.text);
        else if (!line.called)
            figures.warnings.push_back(line.text);
        figures.warnings.insert(figures.warnings.end(), line.finding.warnings.begin(), line.finding.warnings.end());
        if (line.finding.callsPerSecond > 0)
            figures.library = thorough::Throughput{line.finding.callsPerSecond, line.finding.callsPerSecondThreads};
        if (line.called && !line.faulty)
            figures.bytesKeptPerCall = line.finding.bytesKeptPerCall;
        page.routines.push_back(std::move(figures));
    }
    return page;
}

} // namespace

int udfCommand(const Options& options, std::ostream& out, std::ostream& err)
{
    std::string script;
    try {
        script = readScript(options.declarations);
        ibase::bindClientLibrary();
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    std::optional<PendingReport> junit;
    if (!options.junit.empty())
        junit.emplace(options.junit);

    const std::string scriptName = std::filesystem::path(options.declarations).filename().string();
    const declarations::Script read = declarations::readDeclarations(script, options.commented);
    for (const declarations::Problem& problem : read.problems)
        out << scriptName << ":" << problem.line << ": " << problem.message << '\n';

    // Without --library, modules are looked for beside the script, where
    // the server's packages keep both.
    std::string library = options.libraryGiven ? options.library
                                               : std::filesystem::path(options.declarations).parent_path().string();
    if (library.empty())
        library = ".";
    std::unique_ptr<declarations::Library> modules;
    try {
        modules = std::make_unique<declarations::Library>(library);
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    bindings::prepareFaultGuard();

    declarations::Budget budget;
    budget.seed = options.seed.value_or(1);
    budget.randomCases = options.cases;
    budget.threads = options.threads;

    std::vector<Line> lines;
    std::vector<TestCase> cases;
    for (const Declaration& d : read.declarations) {
        Line line{d.signature.name, {}, false, false, {}};
        const auto started = std::chrono::steady_clock::now();
        if (!d.unsupported.empty()) {
            line.text = "not called: " + d.unsupported;
        } else {
            try {
                const bindings::DynamicCall function = modules->bind(d);
                line.called = true;
                line.finding = supervised(d, function, budget, options.timeout);
                const Finding& f = line.finding;
                line.faulty = !f.fault.empty();
                line.text = line.faulty ? f.fault : thousands(f.cases) + " cases, ok";
                for (const std::string& warning : f.warnings)
                    line.text += "; warning: " + warning;
            } catch (const Failure& failure) {
                line.faulty = true;
                line.text = failure.what();
            }
        }
        out << line.name << ": " << line.text << '\n';
        out.flush();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        cases.emplace_back(line.name, seconds, line.faulty ? std::optional<std::string>(line.text) : std::nullopt);
        lines.push_back(std::move(line));
    }

    long ok = 0, faulty = 0, skipped = 0;
    for (const Line& line : lines)
        (line.faulty ? faulty : line.called ? ok : skipped) += 1;
    std::string summary = thousands(static_cast<long>(lines.size())) + (lines.size() == 1 ? " function: " : " functions: ")
                          + std::to_string(ok) + " ok, " + std::to_string(faulty) + " faulty";
    if (skipped > 0)
        summary += ", " + std::to_string(skipped) + " not called";
    if (!read.problems.empty())
        summary += "; " + std::to_string(read.problems.size()) + (read.problems.size() == 1 ? " statement" : " statements")
                   + " not read";
    out << summary << '\n';
    if (junit)
        junit->commit(junitXml("udf " + scriptName, cases));
    if (!options.html.empty())
        thorough::writeHtmlReport(reportPage(lines, library, options.threads, summary), options.html);
    return faulty > 0 || !read.problems.empty() ? 1 : 0;
}

} // namespace cli

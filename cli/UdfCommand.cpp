#include "cli/UdfCommand.h"

#include "bindings/FaultGuard.h"
#include "bindings/ibase.h"
#include "cli/JUnitReport.h"
#include "cli/UdfVerdict.h"
#include "declarations/Declarations.h"
#include "declarations/Exploration.h"
#include "declarations/EngineQueries.h"
#include "declarations/Inputs.h"
#include "declarations/Library.h"
#include "sql/DeclaredCalls.h"
#include "support/Failure.h"
#include "support/Sandbox.h"
#include "thorough/HtmlReport.h"
#include "thorough/Threaded.h"
#include "thorough/ThreadedPart.h"

#include <algorithm>
#include <chrono>
#include <functional>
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

// A field of a child's line: no line feed or tab of its own.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string("\\\\") : c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    return out;
}

// A double as text that reads back to the same double.
std::string exactText(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            out.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            out.back() += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out.back() += line[i];
        }
    }
    return out;
}

// The child's work: its finding, after "P" lines of progress and "M" lines
// of its own, written to the descriptor it is given.
using ChildBody = std::function<Finding(int fd)>;

[[noreturn]] void runChild(int fd, const ChildBody& body)
{
    // The parent writes the report; what the library prints is not part of it.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0)
        dup2(null, STDOUT_FILENO);
    Finding f;
    try {
        f = body(fd);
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
    if (f.varies)
        writeLine(fd, 'V', "");
    for (const declarations::EngineSample& sample : f.samples) {
        std::string line = escaped(sample.call) + "\t" + escaped(sample.expected) + "\t" + (sample.null ? "1" : "0") + "\t"
                           + escaped(sample.query.sql);
        for (const sqlcheck::QueryValue& value : sample.query.parameters) {
            if (const auto* text = std::get_if<std::string>(&value))
                line += "\ts" + escaped(*text);
            else if (const auto* whole = std::get_if<int32_t>(&value))
                line += "\ti" + std::to_string(*whole);
            else
                line += "\td" + exactText(std::get<double>(value));
        }
        writeLine(fd, 'Q', line);
    }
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

// The parts of a run that make many calls at once, named in "P" lines.
bool isPart(const std::string& doing) { return doing == "heap" || doing == "threads" || doing == "speed" || doing == "mixed"; }

// Runs the exploration in a child; the parent watches its progress, so a
// call that takes longer than the time limit, or a child that dies, is
// reported with the input that was under way.
Finding supervised(const ChildBody& body, const declarations::Budget& budget, double timeLimit,
                   std::vector<std::string>* own = nullptr)
{
    std::cout.flush();
    supervisor::announceSandbox();
    // The child runs in the children's own directory, confined to it.
    const std::string directory = supervisor::sandboxEnabled() ? supervisor::runDirectory() : std::string();
    const supervisor::Confinement confinement = supervisor::availableConfinement();
    struct RemovedAfterwards {
        const std::string& directory;
        ~RemovedAfterwards()
        {
            if (!directory.empty())
                supervisor::removeRunDirectory();
        }
    } removed{directory};
    Pipe channel;
    const pid_t child = fork();
    if (child < 0)
        throw Failure(std::string("cannot start a child process: ") + std::strerror(errno));
    if (child == 0) {
        channel.closeRead();
        if (!directory.empty())
            if (const std::string problem = supervisor::enterSandbox(confinement, directory, {}); !problem.empty()) {
                writeLine(channel.write(), 'F', "Cannot start the checking process in its sandbox: " + problem);
                _exit(2);
            }
        runChild(channel.write(), body);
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
            f.fault = isPart(doing)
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
                allowance = isPart(text) ? partAllowance : timeLimit;
                break;
            case 'M':
                if (own != nullptr)
                    own->push_back(text);
                break;
            case 'C': f.cases = std::stol(text); break;
            case 'F': f.fault = text; break;
            case 'W': f.warnings.push_back(text); break;
            case 'S': std::sscanf(text.c_str(), "%lf %lf", &f.callsPerSecond, &f.callsPerSecondThreads); break;
            case 'K': f.bytesKeptPerCall = std::stod(text); break;
            case 'Q': {
                const auto parts = fields(text);
                if (parts.size() < 4)
                    break;
                declarations::EngineSample sample{parts[0], {parts[3], {}}, parts[1], parts[2] == "1"};
                for (std::size_t i = 4; i < parts.size(); ++i) {
                    const std::string value = parts[i].substr(1);
                    if (parts[i].starts_with("s"))
                        sample.query.parameters.emplace_back(value);
                    else if (parts[i].starts_with("i"))
                        sample.query.parameters.emplace_back(static_cast<int32_t>(std::stol(value)));
                    else
                        sample.query.parameters.emplace_back(std::strtod(value.c_str(), nullptr));
                }
                f.samples.push_back(std::move(sample));
                break;
            }
            case 'V': f.varies = true; break;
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

std::string grouped(long n) { return thorough::groupedFigure(static_cast<double>(n)); }

struct Line {
    const Declaration* declaration = nullptr;
    std::string name;
    std::string text;
    bool faulty = false;
    bool called = false;
    Finding finding;
    double seconds = 0;
    std::unique_ptr<bindings::DynamicCall> function; // bound, for the mixed part
    bool unbound = false; // the server would not bind it either
};

// Whether the signature alone says how to call it, as the thorough run's
// threaded parts call: no descriptor, no result parameter, nothing to free,
// no CHAR or VARCHAR.
bool plainlyCallable(const Declaration& d)
{
    using bindings::Passing;
    using bindings::Type;
    const auto plain = [](const bindings::Parameter& p) {
        return p.passing != Passing::Descriptor && p.type != Type::Char && p.type != Type::VarChar && p.type != Type::Blob;
    };
    return d.returnsParameter == 0 && !d.freeIt && plain(d.signature.result)
           && std::all_of(d.signature.parameters.begin(), d.signature.parameters.end(), plain);
}

// The sound functions called at the same moment, each thread taking
// whichever no other thread is calling, in a child of its own: a changed
// answer comes from state the functions share.
void mixedRun(std::vector<Line>& lines, const declarations::Budget& budget, double timeLimit)
{
    std::vector<Line*> mixed;
    for (Line& line : lines)
        if (line.called && !line.faulty && !line.finding.varies && line.function && plainlyCallable(*line.declaration))
            mixed.push_back(&line);
    if (mixed.size() < 2 || budget.threads < 2)
        return;
    const std::string under = "while other functions ran on " + std::to_string(budget.threads) + " threads";
    std::vector<std::string> reported;
    const Finding f = supervised(
        [&](int fd) {
            writeLine(fd, 'P', "mixed");
            std::vector<thorough::MixedRoutine> routines;
            for (const Line* line : mixed) {
                declarations::DeclaredInputs inputs(*line->declaration, budget.seed);
                const auto& edges = inputs.edges();
                std::vector<thorough::Input> chosen(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(edges.size(), 40)));
                for (int i = 0; i < 20; ++i)
                    chosen.push_back(inputs.random());
                routines.push_back({line->function.get(), std::move(chosen)});
            }
            const auto findings = thorough::runMixed(routines, budget.threads, std::chrono::milliseconds(1000));
            for (std::size_t r = 0; r < findings.size(); ++r) {
                const bindings::Signature& signature = mixed[r]->declaration->signature;
                if (!findings[r].fault.empty())
                    writeLine(fd, 'M', escaped(std::to_string(r)) + "\t" + escaped(findings[r].fault + " " + under));
                else if (findings[r].changed > 0)
                    writeLine(fd, 'M', std::to_string(r) + "\t"
                                           + escaped(thorough::describeChanges(signature, findings[r], under,
                                                                               "state is shared between functions")));
            }
            return Finding{};
        },
        budget, timeLimit, &reported);
    for (const std::string& text : reported) {
        const auto parts = fields(text);
        const std::size_t r = parts.size() == 2 ? std::stoul(parts[0]) : mixed.size();
        if (r < mixed.size()) {
            mixed[r]->faulty = true;
            mixed[r]->text = parts[1];
        }
    }
    if (!f.fault.empty())
        for (Line* line : mixed)
            line->text += "; warning: not called beside the other functions: the mixed run " + f.fault;
}

// The sound functions' samples asked of the engine, in a scratch database
// where the script's declarations stand with each module's full path; the
// first difference from the direct call makes the function faulty.
void compareWithEngine(std::vector<Line>& lines, const std::string& library, double timeLimit, std::ostream& out)
{
    namespace fs = std::filesystem;
    sqlcheck::EngineQuestion question;
    // The engine's own work on a query comes on top of the function's.
    question.queryLimit = timeLimit + 1;
    std::vector<std::string>& statements = question.declarations;
    std::vector<sqlcheck::EngineQuery>& queries = question.queries;
    std::vector<std::pair<Line*, std::size_t>> asked; // the line and its sample of each query
    std::vector<Line*> declared;
    for (Line& line : lines) {
        if (!line.called || line.faulty || line.finding.samples.empty())
            continue;
        Declaration d = *line.declaration;
        std::error_code error;
        const fs::path module = fs::absolute(declarations::modulePath(library, d.moduleName), error);
        d.moduleName = module.string();
        if (question.udfDirectory.empty())
            question.udfDirectory = module.parent_path().string();
        statements.push_back(declarations::declarationSql(d));
        declared.push_back(&line);
        for (std::size_t i = 0; i < line.finding.samples.size(); ++i) {
            queries.push_back(line.finding.samples[i].query);
            asked.emplace_back(&line, i);
        }
    }
    if (queries.empty())
        return;
    sqlcheck::EngineRun run;
    try {
        run = sqlcheck::askEngine(question);
    } catch (const Failure& failure) {
        out << "not compared with the database engine: " << failure.what() << '\n';
        return;
    }
    for (std::size_t i = 0; i < declared.size(); ++i)
        if (!run.declarationErrors[i].empty()) {
            declared[i]->faulty = true;
            declared[i]->text = grouped(declared[i]->finding.cases) + " cases; the database engine refuses the declaration: "
                                + run.declarationErrors[i];
        }
    for (std::size_t q = 0; q < queries.size(); ++q) {
        auto [line, index] = asked[q];
        const sqlcheck::EngineAnswer& answer = run.answers[q];
        if (line->faulty || answer.end == sqlcheck::EngineEnd::NotAsked)
            continue;
        const declarations::EngineSample& sample = line->finding.samples[index];
        const std::string direct = sample.null ? "NULL" : answer.number ? sample.expected : "'" + sample.expected + "'";
        const std::string cases = grouped(line->finding.cases) + " cases; ";
        if (declarations::engineAgrees(*line->declaration, sample.expected, sample.null, answer)) {
            continue;
        } else if (answer.end != sqlcheck::EngineEnd::Answered) {
            line->faulty = true;
            line->text = cases + "through the database engine " + sample.call + " fails: " + answer.message
                         + "; the direct call gives " + direct;
        } else {
            line->faulty = true;
            line->text = cases + "through the database engine " + sample.call + " gives "
                         + declarations::engineAnswerText(answer) + "; the direct call gives " + direct;
        }
    }
}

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
    const std::string scriptName = std::filesystem::path(options.declarations).filename().string();
    const declarations::Script read = declarations::readScriptFile(options.declarations, options.commented);
    for (const declarations::Problem& problem : read.problems) {
        if (problem.kind == declarations::ProblemKind::NotARegularFile)
            err << "tarnwell-check: " << problem.message << '\n';
        else
            out << declarations::problemLine(scriptName, problem) << '\n';
    }
    // A script that is not read as a whole leaves nothing to run.
    if (std::any_of(read.problems.begin(), read.problems.end(), [](const declarations::Problem& p) { return p.line == 0; }))
        return statusOf(udfExitCode(read.problems, {}));
    try {
        ibase::bindClientLibrary();
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    }
    std::optional<PendingReport> junit, page;
    if (!options.junit.empty())
        junit.emplace(options.junit);
    if (!options.html.empty())
        page.emplace(options.html, "HTML report");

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
        Line line{&d, d.signature.name, {}, false, false, {}, 0, nullptr};
        const auto started = std::chrono::steady_clock::now();
        if (!d.unsupported.empty()) {
            line.text = "not called: " + d.unsupported;
        } else {
            try {
                bindings::DynamicCall function = modules->bind(d);
                line.called = true;
                line.finding = supervised(
                    [&](int fd) {
                        return declarations::explore(d, function, budget, [fd](const std::string& doing) { writeLine(fd, 'P', doing); });
                    },
                    budget, options.timeout);
                line.function = std::make_unique<bindings::DynamicCall>(std::move(function));
                const Finding& f = line.finding;
                line.faulty = !f.fault.empty();
                line.text = line.faulty ? f.fault : grouped(f.cases) + " cases, ok";
                for (const std::string& warning : f.warnings)
                    line.text += "; warning: " + warning;
            } catch (const declarations::Unbindable& refused) {
                line.faulty = true;
                line.unbound = true;
                line.text = refused.what();
            } catch (const Failure& failure) {
                line.faulty = true;
                line.text = failure.what();
            }
        }
        line.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        lines.push_back(std::move(line));
    }
    mixedRun(lines, budget, options.timeout);
    if (options.engine)
        compareWithEngine(lines, library, options.timeout, out);
    for (const Line& line : lines) {
        out << line.name << ": " << line.text << '\n';
        cases.emplace_back(line.name, line.seconds, line.faulty ? std::optional<std::string>(line.text) : std::nullopt);
    }

    long ok = 0, faulty = 0, skipped = 0;
    for (const Line& line : lines)
        (line.faulty ? faulty : line.called ? ok : skipped) += 1;
    std::string summary = grouped(static_cast<long>(lines.size())) + (lines.size() == 1 ? " function: " : " functions: ")
                          + std::to_string(ok) + " ok, " + std::to_string(faulty) + " faulty";
    if (skipped > 0)
        summary += ", " + std::to_string(skipped) + " not called";
    if (!read.problems.empty())
        summary += "; " + std::to_string(read.problems.size()) + (read.problems.size() == 1 ? " statement" : " statements")
                   + " not read";
    out << summary << '\n';
    if (junit)
        junit->commit(junitXml("udf " + scriptName, cases));
    if (page)
        page->commit(thorough::htmlReport(reportPage(lines, library, options.threads, summary)));
    // A declaration the server would not bind is on its line as faulty,
    // but it is no fault of the library.
    const long unbound = std::count_if(lines.begin(), lines.end(), [](const Line& line) { return line.unbound; });
    return statusOf(udfExitCode(read.problems, UdfTally{ok + faulty - unbound, faulty - unbound, unbound}));
}

} // namespace cli

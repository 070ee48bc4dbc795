#include "cli/SupervisedRun.h"

#include "cli/Commands.h"
#include "cli/ReportFiles.h"
#include "cli/UdfCommand.h"
#include "cli/UdrCommand.h"
#include "cli/TerminalText.h"
#include "catalogue/StartUp.h"
#include "support/Failure.h"
#include "supervisor/Sandbox.h"
#include "support/StdFuncs.h"
#include "supervisor/Supervisor.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <list>
#include <optional>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

int runCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err)
{
    switch (options.command) {
    case Command::List: return listCommand(out);
    case Command::All: return allCommand(options, out, err);
    case Command::Weeks: return weeksCommand(options, out, err);
    case Command::Sql: return sqlCommand(options, out, err);
    case Command::Stress: return stressCommand(options, live, out, err);
    case Command::Thorough: return thoroughCommand(options, live, out, err);
    case Command::Call: return callCommand(options, out, err);
    case Command::Udf: return udfCommand(options, live, out, err);
    case Command::Udr: return udrCommand(options, live, out, err);
    case Command::Help: break;
    }
    return 2;
}

// In the child: bind, then run. A Failure is a run that could not be set
// up (binding, a report file that cannot be made): 2.
int inChild(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err,
            supervisor::Whereabouts& where)
{
    try {
        // A library known by its declaration script is bound by it, later.
        if (options.declarations.empty()) {
            where.setLoading(options.library);
            catalogue::startUp(options.library);
            where.setLoading({});
        }
        // The command's lines escaped; the live counters, on `out` too
        // when it is the terminal, drawn as they are.
        EscapedStream lines(out);
        return runCommand(options, live, lines, err);
    } catch (const Failure& failure) {
        err << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        err << "tarnwell-check: " << error.what() << '\n';
        return 1;
    }
}

// A report file that a sandboxed child writes in its own directory, under
// a name of the parent's, and that the parent puts in place after the
// child's verdict. Made before the run, so that a target that cannot be
// written fails at once.
class HandedOverReport {
public:
    HandedOverReport(std::string& option, std::string name, const std::string& what)
        : option_(option), name_(std::move(name))
    {
        pending_.emplace(option, what);
    }

    // In the child: the option now names the file in its own directory.
    void redirect(const std::string& directory) const { option_ = directory + "/" + name_; }

    // In the parent: what the child left there, if it is a plain file, is
    // written to the target; without a verdict, nothing is.
    void putInPlace(const std::string& directory, bool verdict)
    {
        if (!pending_)
            return;
        if (const std::optional<std::string> text = verdict ? leftIn(directory + "/" + name_) : std::nullopt)
            pending_->commit(*text);
        pending_.reset();
    }

private:
    static std::optional<std::string> leftIn(const std::string& path)
    {
        // Never through a link: the child chooses what its directory holds.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return std::nullopt;
        struct stat info{};
        std::optional<std::string> text;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            text.emplace();
            char chunk[65536];
            for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    text.reset();
                    break;
                }
                text->append(chunk, static_cast<std::size_t>(n));
            }
        }
        close(fd);
        return text;
    }

    std::string& option_;
    std::string name_;
    std::optional<PendingReport> pending_;
};

} // namespace

void endAsClosedPipe()
{
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    raise(SIGPIPE);
    // Held off somehow: the status a shell gives a program ended so.
    std::_Exit(128 + SIGPIPE);
}

int supervisedCommand(const Options& options, std::ostream* live, std::ostream& out, std::ostream& err)
{
    supervisor::Supervision how;
    how.command = commandWord(options.command);
    how.callLimit = options.timeout;
    // What the child may leave: the file pass's temporary file and a
    // report's temporary file beside the report.
    how.removable = {stdfuncs::readTempPath() + "ful"};
    for (const std::string& prefix : reportTemporaryPrefixes(options))
        how.removable.push_back(prefix);
    // A sandboxed child cannot write the report files where they go: it
    // writes them in its own directory, and they are put in place here.
    Options childOptions = options;
    // No interrupt between making the reports' temporary files and the
    // supervisor's forwarding, which removes them.
    const supervisor::InterruptsHeld held;
    std::list<HandedOverReport> reports;
    std::string reportFailure;
    if (supervisor::sandboxEnabled()) {
        try {
            if (!options.junit.empty())
                reports.emplace_back(childOptions.junit, "report.xml", "JUnit report");
            if (!options.html.empty())
                reports.emplace_back(childOptions.html, "report.html", "HTML report");
        } catch (const Failure& failure) {
            err << "tarnwell-check: " << failure.what() << '\n';
            return 2;
        }
        how.collect = [&](const std::string& directory, const supervisor::Outcome& outcome) {
            try {
                for (HandedOverReport& report : reports)
                    report.putInPlace(directory, outcome.verdict);
            } catch (const Failure& failure) {
                reportFailure = failure.what();
            }
        };
    }
    const supervisor::Outcome outcome = supervisor::runSupervised(
        how,
        [&](std::ostream& childOut, supervisor::Whereabouts& where) {
            for (const HandedOverReport& report : reports)
                report.redirect(supervisor::ownDirectory());
            // The counters on standard output go through the child's stream.
            std::ostream* childLive = live == &out ? &childOut : live;
            return inChild(childOptions, childLive, childOut, err, where);
        },
        out);
    if (!reportFailure.empty()) {
        err << "tarnwell-check: " << reportFailure << '\n';
        return 2;
    }
    if (outcome.outputFailed && outcome.outputErrno == EPIPE)
        endAsClosedPipe();
    if (outcome.outputFailed) {
        err << "tarnwell-check: cannot write standard output: " << outcome.outputError << '\n';
        return 2;
    }
    return outcome.code;
}

} // namespace cli

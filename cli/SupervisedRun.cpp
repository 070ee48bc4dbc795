#include "cli/SupervisedRun.h"

#include "cli/Commands.h"
#include "cli/ReportFiles.h"
#include "cli/TerminalText.h"
#include "engine/StartUp.h"
#include "support/Failure.h"
#include "support/StdFuncs.h"
#include "support/Supervisor.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <string>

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
    // The udf run supervises its own children (cli/UdfCommand.h).
    case Command::Udf:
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
        where.setLoading(options.library);
        engine::startUp(options.library);
        where.setLoading({});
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
    const supervisor::Outcome outcome = supervisor::runSupervised(
        how,
        [&](std::ostream& childOut, supervisor::Whereabouts& where) {
            // The counters on standard output go through the child's stream.
            std::ostream* childLive = live == &out ? &childOut : live;
            return inChild(options, childLive, childOut, err, where);
        },
        out);
    if (outcome.outputFailed && outcome.outputErrno == EPIPE)
        endAsClosedPipe();
    if (outcome.outputFailed) {
        err << "tarnwell-check: cannot write standard output: " << outcome.outputError << '\n';
        return 2;
    }
    return outcome.code;
}

} // namespace cli

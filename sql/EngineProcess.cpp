#include "sql/EngineProcess.h"

#include "supervisor/Supervisor.h"

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include <sys/wait.h>

namespace sqlcheck {
namespace {

std::string endText(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        return "The database engine process ended on signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    return "The database engine process ended with exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
}

supervisor::Supervision supervision(double callLimit, const std::string& engineDirectory)
{
    supervisor::Supervision how;
    how.writable = {engineDirectory};
    how.command = "sql";
    how.callLimit = callLimit;
    how.captureStandardOutput = false;
    // An interrupt ends the copy; the caller goes on to remove what the run made.
    how.endByForwardedSignal = false;
    // The engine does not end on SIGTERM while a query runs, and the copy
    // has nothing of its own to put away: the parent removes its directory.
    how.stopSeconds = 0.5;
    return how;
}

} // namespace

int runForked(const std::string& engineDirectory, const std::function<int(std::ostream&)>& body, std::ostream& out,
              const std::function<std::string(const std::string&)>& ended)
{
    supervisor::Supervision how = supervision(0, engineDirectory); // the runner above, if any, times the calls
    how.describeEnd = [&](int status, const std::string&) {
        const std::string text = endText(status);
        return ended ? ended(text) : text;
    };
    const supervisor::Outcome outcome = supervisor::runSupervised(
        how, [&](std::ostream& engineOut, supervisor::Whereabouts&) { return body(engineOut); }, out);
    return outcome.code;
}

CopyOutcome runForked(const std::function<int(std::ostream&, supervisor::Whereabouts&)>& body, std::ostream& out,
                      const CopyLimits& limits)
{
    supervisor::Supervision how = supervision(limits.callLimit, limits.engineDirectory);
    std::optional<std::string> died;
    int signal = 0;
    how.describeEnd = [&](int status, const std::string&) {
        died = endText(status);
        signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return *died;
    };
    const supervisor::Outcome outcome = supervisor::runSupervised(
        how, [&](std::ostream& engineOut, supervisor::Whereabouts& where) { return body(engineOut, where); }, out);
    CopyOutcome result;
    result.code = outcome.code;
    if (outcome.verdict)
        return result;
    // No end described and no set-up failure (how.setUpFailure): a marked
    // call passed the limit.
    result.end = CopyEnd{!died && outcome.code != how.setUpFailure, signal, died ? *died : outcome.line};
    return result;
}

} // namespace sqlcheck

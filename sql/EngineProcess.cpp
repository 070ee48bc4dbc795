#include "sql/EngineProcess.h"

#include "support/Supervisor.h"

#include <csignal>
#include <cstring>
#include <ostream>
#include <string>

#include <sys/wait.h>

namespace sqlcheck {

int runForked(const std::string& engineDirectory, const std::function<int(std::ostream&)>& body, std::ostream& out,
              const std::function<std::string(const std::string&)>& ended)
{
    supervisor::Supervision how;
    how.writable = {engineDirectory};
    how.command = "sql";
    how.callLimit = 0; // the runner above, if any, times the calls
    how.captureStandardOutput = false;
    // An interrupt ends the copy; the caller goes on to remove what the run made.
    how.endByForwardedSignal = false;
    how.describeEnd = [&](int status, const std::string&) {
        std::string text;
        if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            text = "The database engine process ended on signal " + std::to_string(signal) + " ("
                + strsignal(signal) + ")";
        } else {
            text = "The database engine process ended with exit code "
                + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
        }
        return ended ? ended(text) : text;
    };
    const supervisor::Outcome outcome = supervisor::runSupervised(
        how, [&](std::ostream& engineOut, supervisor::Whereabouts&) { return body(engineOut); }, out);
    return outcome.code;
}

} // namespace sqlcheck

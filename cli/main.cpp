// tarnwell-check: the harness's tests of the routine library, headless.
#include "cli/CommandsHelp.h"
#include "cli/Options.h"
#include "cli/ReportFiles.h"
#include "cli/SupervisedRun.h"
#include "cli/TerminalText.h"
#include "support/Failure.h"
#include "supervisor/Sandbox.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The live counters go to a terminal: standard output when it is one, else
// standard error when that is one, so that `stress > log` keeps the
// library's debug lines in the log and still shows the counters.
std::ostream* liveStream()
{
    if (isatty(STDOUT_FILENO) == 1)
        return &std::cout;
    if (isatty(STDERR_FILENO) == 1)
        return &std::cerr;
    return nullptr;
}

// A verdict nobody can read is no verdict: what could not be written is the
// runner's own failure.
int withOutputChecked(int code)
{
    std::cout.flush();
    const bool failed = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!failed)
        return code;
    const int error = errno;
    if (error == EPIPE)
        cli::endAsClosedPipe();
    std::cerr << "tarnwell-check: cannot write standard output: " << std::strerror(error) << '\n';
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // What the runner writes is escaped on its way out; only the live
    // counters write to the streams themselves (cli/TerminalText.h).
    cli::EscapedStream err(std::cerr);
    cli::Options options;
    try {
        options = cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        cli::checkReportFiles(options);
    } catch (const cli::UsageError& error) {
        err << "tarnwell-check: " << error.what() << '\n' << cli::usageLine() << '\n';
        return 2;
    }
    if (options.command == cli::Command::Help) {
        std::cout << cli::helpText(options.helpOf);
        return withOutputChecked(0);
    }
    // The line naming the sandbox comes when the first child starts.
    supervisor::configureSandbox(options.sandbox, &std::cerr);
    // The child escapes its own lines (cli/SupervisedRun.cpp).
    const int code = cli::supervisedCommand(options, liveStream(), std::cout, err);
    // Already told on standard error; standard output is not looked at again.
    if (code == 2 && !std::cout)
        return 2;
    return withOutputChecked(code);
}

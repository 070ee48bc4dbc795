// tarnwell-check: the harness's tests of the routine library, headless.
#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/UdfCommand.h"
#include "engine/Fixtures.h"
#include "support/Failure.h"

#include <exception>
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

int runCommand(const cli::Options& options)
{
    switch (options.command) {
    case cli::Command::Help: break;
    case cli::Command::List: return cli::listCommand(std::cout);
    case cli::Command::All: return cli::allCommand(options, std::cout, std::cerr);
    case cli::Command::Weeks: return cli::weeksCommand(options, std::cout, std::cerr);
    case cli::Command::Sql: return cli::sqlCommand(options, std::cout, std::cerr);
    case cli::Command::Udf: return cli::udfCommand(options, std::cout, std::cerr);
    case cli::Command::Stress:
        return cli::stressCommand(options, liveStream(), std::cout, std::cerr);
    case cli::Command::Thorough:
        return cli::thoroughCommand(options, liveStream(), std::cout, std::cerr);
    case cli::Command::Call: return cli::callCommand(options, std::cout, std::cerr);
    }
    std::cout << cli::HelpText;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    cli::Options options;
    try {
        options = cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const cli::UsageError& error) {
        std::cerr << "tarnwell-check: " << error.what() << '\n' << cli::UsageLine << '\n';
        return 2;
    }
    try {
        // A UDF library is bound by its declarations, not as the routine library.
        if (options.command != cli::Command::Help && options.command != cli::Command::Udf)
            engine::startUp(options.library);
        return runCommand(options);
    } catch (const Failure& failure) {
        // Binding, or a report file that cannot be made: the run could not be set up.
        std::cerr << "tarnwell-check: " << failure.what() << '\n';
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "tarnwell-check: " << error.what() << '\n';
        return 1;
    }
}

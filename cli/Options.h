// The command line of tarnwell-check.
#pragma once

#include "thorough/Environments.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The commands, Help first (cli/Commands.def).
enum class Command {
    Help,
#define COMMAND(id, word, operands, operandsLast, description) id,
#define TAKES(command, option, description)
#include "cli/Commands.def"
#undef TAKES
#undef COMMAND
};

// Every option (cli/Options.def).
enum class Option {
#define OPTION(id, name, value) id,
#include "cli/Options.def"
#undef OPTION
};

// The command's word ("thorough"); "help" for Help.
const char* commandWord(Command command);
// The command of this word, none for a word that names none.
std::optional<Command> commandNamed(std::string_view word);
// The option spelt "--name", none for a name that is no option.
std::optional<Option> optionNamed(std::string_view name);
// The option's name ("--junit") and its value placeholder ("FILE", empty for a flag).
const char* optionName(Option option);
const char* optionValue(Option option);
// Whether the command takes the option (cli/Commands.def).
bool takes(Command command, Option option);

struct Options {
    Command command = Command::Help;
    Command helpOf = Command::Help;         // help: the command whose part to show, Help for all
    // The default is found as the loader finds it (the bundled library);
    // a --library file is made absolute against the working directory.
    std::string library = "libtarnwell.so";
    bool keepGoing = false;                 // all
    std::string junit;                      // all, weeks, stress, thorough: report file (absolute), empty for none
    int threads = 10;                       // stress, thorough: 1..MaxThreads; sql: 0..MaxThreads
    double seconds = 10;                    // stress, sql
    double grace = 30;                      // stress: how long a stopped worker may take
    bool quiet = false;                     // stress, thorough: no live counters
    double timeout = 60;                    // how long one call may take (thorough, call: 2)
    bool timeoutGiven = false;              // --timeout was given
    bool threadsGiven = false;              // --threads was given
    bool secondsGiven = false;              // --seconds was given (thorough has its own default)
    std::optional<uint64_t> seed;           // thorough: none for the default seed
    std::string reference;                  // thorough, call: the reference library; empty for the bundled one
    std::vector<std::string> routines;      // thorough: the routines to run, empty for all
    std::vector<std::string> only;          // thorough: the parts to run, empty for all
    std::vector<std::string> callWords;     // call: the routine, then its arguments as given
    bool strict = false;                    // thorough: a warning fails the run
    std::string html;                       // thorough, udf: report page, empty for none
    bool libraryGiven = false;              // udf: --library was given
    std::string declarations;               // udf, udr, call: the declaration script
    bool commented = false;                 // udf: also the declarations inside comments
    int cases = 1000;                       // udf: random cases per function, after the edge cases
    int jobs = 0;                           // thorough, udf: subjects at once, 1..MaxThreads; 0: the processors available
    bool failFast = false;                  // thorough, udf: stop at the first faulty subject
    bool engine = true;                     // thorough, udf: also through the database engine
    bool sandbox = true;                    // the children that call the library are confined
    // thorough, udf: the base environment, then --environments (or the default ones)
    std::vector<thorough::Environment> environments{thorough::defaultEnvironments()};
    std::optional<int64_t> at;              // call: --at, the instant the clock shows; none: the real clock
    std::string udrCall;                    // udr: --call, the one function to call; its arguments in callWords
    std::string against;                    // udr: the UDF script of the library ported, empty for none
    std::string againstLibrary;             // udr: where its modules are; empty: beside it
};

inline constexpr int MaxThreads = 1000;
// Long enough for a run of weeks, short enough for any clock.
inline constexpr double MaxSeconds = 1e8;

// A command line that cannot be run; the message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws UsageError.
Options parseOptions(const std::vector<std::string>& args);


} // namespace cli

#include "cli/Options.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace cli {

const char* const UsageLine =
    "usage: tarnwell-check [--library FILE] [--no-sandbox] {list | all [--keep-going] [--junit FILE] [--timeout S] |"
    " weeks [--junit FILE] [--timeout S] |"
    " stress [--threads N] [--seconds S] [--grace S] [--quiet] [--junit FILE] [--timeout S] |"
    " sql [--threads N] [--seconds S] [--timeout S] |"
    " thorough [ROUTINE...] [--seed N] [--seconds S] [--timeout S] [--reference FILE] [--only PART[,PART]]"
    " [--threads N] [--strict] [--html FILE] [--quiet] [--junit FILE] | call [--reference FILE] [--timeout S] ROUTINE [ARG...] |"
    " udf DECLARATIONS.sql [--commented] [--no-engine] [--seed N] [--cases N] [--threads N] [--timeout S] [--html FILE]"
    " [--junit FILE]}";

const char* const HelpText =
    "tarnwell-check: the harness's tests of the routine library, without the window.\n"
    "\n"
    "usage: tarnwell-check [--library FILE] [--no-sandbox] COMMAND [OPTIONS]\n"
    "\n"
    "  --library FILE   bind this file (a bare name is a file in the working directory)\n"
    "                   instead of the bundled libtarnwell.so\n"
    "  --no-sandbox     let the children that call the library write outside their own\n"
    "                   directory and use the network (a line on standard error names\n"
    "                   the sandbox in force)\n"
    "  --help           show this text\n"
    "\n"
    "commands:\n"
    "  list             the catalogue: index and name, one per line\n"
    "  all              Test #1: the whole catalogue with the debug output on standard\n"
    "                   output, then again with it in a temporary file\n"
    "    --keep-going   run every catalogue check once and list every failing entry\n"
    "    --junit FILE   also write a JUnit XML report to FILE\n"
    "    --timeout S    how long one call may take (default 60)\n"
    "  weeks            Test #3: WeekOfYear and YearOfYear on every day 1000-3000\n"
    "    --junit FILE   also write a JUnit XML report to FILE\n"
    "    --timeout S    how long one call may take (default 60)\n"
    "  stress           Test #2: workers run the catalogue over and over\n"
    "    --threads N    workers, 1 to 1000 (default 10)\n"
    "    --seconds S    how long they run (default 10)\n"
    "    --grace S      how long a stopped worker may take to end (default 30)\n"
    "    --quiet        no live counters on a terminal\n"
    "    --junit FILE   also write a JUnit XML report to FILE\n"
    "    --timeout S    how long one call may take (default 60)\n"
    "  sql              the catalogue through the embedded database engine\n"
    "    --threads N    attachments looping, 0 to 1000 (default 0: one pass)\n"
    "    --seconds S    how long they loop (default 10)\n"
    "    --timeout S    how long one call may take (default 60)\n"
    "  thorough [ROUTINE...]\n"
    "                   every routine (or those named) over generated inputs: edge\n"
    "                   values, then random ones; each routine in a process of its own.\n"
    "                   A call must return, leave its arguments as they were, read no\n"
    "                   byte past them, and agree with the reference library and, for\n"
    "                   dates, with the client library. One line per routine; a fault\n"
    "                   comes with the `call` command that shows it again\n"
    "    --seed N       the seed of the random inputs (default printed with the results)\n"
    "    --seconds S    the whole run's budget (default 30)\n"
    "    --timeout S    how long one call may take (default 2)\n"
    "    --reference FILE  the library whose answers are right (default: the bundled\n"
    "                   libtarnwell.so installed beside this program)\n"
    "    --only PART[,PART]  run only these parts: values (the checks of each call),\n"
    "                   threads (one routine on many threads at once, each thread with\n"
    "                   inputs of its own, against its single-thread answers), leaks\n"
    "                   (heap kept per call), speed (calls/s on 1 and N threads beside\n"
    "                   the reference; warnings only), mixed (different routines at the\n"
    "                   same moment, for state they share)\n"
    "    --threads N    threads of the threads, speed and mixed parts, 1 to 1000 (default 10)\n"
    "    --strict       a warning (a routine far slower than the reference, or one that\n"
    "                   gains nothing from more threads) fails the run too\n"
    "    --html FILE    also write a self-contained page: every routine's cases, faults,\n"
    "                   calls/s and bytes kept per call, and bar charts of the speeds\n"
    "    --quiet        no live counters on a terminal\n"
    "    --junit FILE   also write a JUnit XML report to FILE, one case per routine\n"
    "  call ROUTINE [ARG...]\n"
    "                   one call of ROUTINE in the library and in the reference, each\n"
    "                   argument read by the routine's kinds: a date as m/d/yyyy with an\n"
    "                   optional h:mm[:ss[.ffff]], a whole number, a number, a text as it\n"
    "                   stands; everything after ROUTINE is an argument\n"
    "    --reference FILE  as for thorough\n"
    "    --timeout S    how long the call may take (default 2)\n"
    "  udf DECLARATIONS.sql\n"
    "                   any UDF library, called as the script's DECLARE EXTERNAL FUNCTION\n"
    "                   statements declare it: generated inputs, guard pages, arguments\n"
    "                   unchanged, the same answer twice, heap kept per call, varied\n"
    "                   inputs on many threads, the functions side by side, calls per\n"
    "                   second; each function in a process of its own; then a few calls\n"
    "                   of each sound function through the embedded database engine,\n"
    "                   compared with the direct calls. One line per declared function.\n"
    "                   MODULE_NAME is looked for in the directory given as --library,\n"
    "                   or is the file given so; without --library, beside the script\n"
    "    --commented    also read the declarations that stand inside comments\n"
    "    --no-engine    leave the database engine out\n"
    "    --seed N       the seed of the random inputs (default 1)\n"
    "    --cases N      random cases per function after the edge cases (default 1000)\n"
    "    --threads N    threads calling at once, 1 to 1000 (default 10)\n"
    "    --timeout S    how long one call may take (default 2)\n"
    "    --html FILE    also write a report page to FILE\n"
    "    --junit FILE   also write a JUnit XML report to FILE, one case per function\n"
    "\n"
    "A call over its time limit ends the run as a failure naming the routine.\n"
    "The checks run in a child process; whatever the library does to it (ends it,\n"
    "crashes it, hangs), the runner names the routine that was under way.\n"
    "\n"
    "exit codes:\n"
    "  0  every check passed\n"
    "  1  a fault of the library: a failed check, a crash, an early end of the process,\n"
    "     a call over the time limit, a worker that did not end\n"
    "  2  the run could not be made: usage, a library or routine that cannot be\n"
    "     bound, a report that cannot be written, standard output that cannot be written\n";

namespace {

std::optional<Command> commandNamed(std::string_view word)
{
    if (word == "list") return Command::List;
    if (word == "all") return Command::All;
    if (word == "weeks") return Command::Weeks;
    if (word == "stress") return Command::Stress;
    if (word == "sql") return Command::Sql;
    if (word == "thorough") return Command::Thorough;
    if (word == "call") return Command::Call;
    if (word == "udf") return Command::Udf;
    return std::nullopt;
}

int parseThreads(const std::string& text, int lowest)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value < lowest || value > MaxThreads)
        throw UsageError("--threads must be a whole number from " + std::to_string(lowest) + " to "
                         + std::to_string(MaxThreads) + ", not '" + text + "'");
    return value;
}

double parseSeconds(const std::string& option, const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || !std::isfinite(value) || value <= 0 || value > MaxSeconds)
        throw UsageError(option + " must be a number of seconds greater than 0, not '" + text + "'");
    return value;
}

// Walks the arguments, splitting "--name=value" and fetching the value of
// an option that takes one from the next argument.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

    bool atEnd() const { return next_ >= args_.size(); }

    // The next argument exactly as given.
    std::string raw()
    {
        pendingValue_.reset();
        return args_[next_++];
    }

    // The next argument; for "--name=value" only "--name", keeping the value.
    std::string take()
    {
        std::string arg = args_[next_++];
        pendingValue_.reset();
        if (arg.starts_with("--")) {
            if (auto equals = arg.find('='); equals != std::string::npos) {
                pendingValue_ = arg.substr(equals + 1);
                arg.resize(equals);
            }
        }
        return arg;
    }

    std::string value(const std::string& option)
    {
        if (pendingValue_) {
            std::string value = std::move(*pendingValue_);
            pendingValue_.reset();
            return value;
        }
        if (atEnd())
            throw UsageError("option '" + option + "' needs a value");
        return args_[next_++];
    }

    void noValue(const std::string& option) const
    {
        if (pendingValue_)
            throw UsageError("option '" + option + "' takes no value");
    }

private:
    const std::vector<std::string>& args_;
    std::size_t next_ = 0;
    std::optional<std::string> pendingValue_;
};

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

uint64_t parseSeed(const std::string& text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        throw UsageError("--seed must be a whole number from 0 to 18446744073709551615, not '" + text + "'");
    return value;
}

std::vector<std::string> parseParts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (parts.back().empty())
            throw UsageError("--only takes part names separated by commas, not '" + text + "'");
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// A file named on the command line, fixed against the working directory now:
// the run may change directory, and a bare library name must not send the
// loader searching.
std::string fileNamed(const std::string& option, const std::string& name)
{
    if (name.empty())
        throw UsageError("option '" + option + "' needs a file name");
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    if (error)
        throw UsageError("cannot tell where '" + name + "' of option '" + option + "' is: " + error.message());
    return absolute.string();
}

bool parseUdfOption(const std::string& arg, ArgumentReader& reader, Options& options)
{
    if (arg == "--commented") {
        reader.noValue(arg);
        options.commented = true;
    } else if (arg == "--no-engine") {
        reader.noValue(arg);
        options.engine = false;
    } else if (arg == "--cases") {
        const std::string text = reader.value(arg);
        const char* end = text.data() + text.size();
        auto [stop, error] = std::from_chars(text.data(), end, options.cases);
        if (error != std::errc{} || stop != end || text.empty() || options.cases < 0 || options.cases > 100000000)
            throw UsageError("--cases must be a whole number from 0 to 100000000, not '" + text + "'");
    } else {
        return false;
    }
    return true;
}

} // namespace

Options parseOptions(const std::vector<std::string>& args)
{
    Options options;
    ArgumentReader reader(args);

    std::optional<Command> command;
    std::string commandWord;
    while (!command) {
        if (reader.atEnd())
            throw UsageError("no command given");
        std::string arg = reader.take();
        if (isHelp(arg)) {
            options.command = Command::Help;
            return options;
        }
        if (arg == "--library") {
            options.library = fileNamed(arg, reader.value(arg));
            options.libraryGiven = true;
        } else if (arg == "--no-sandbox") {
            reader.noValue(arg);
            options.sandbox = false;
        } else if (arg.starts_with("-")) {
            throw UsageError("unknown option '" + arg + "'");
        } else if (!(command = commandNamed(arg))) {
            throw UsageError("unknown command '" + arg + "'");
        } else {
            commandWord = arg;
        }
    }
    options.command = *command;

    const bool stress = options.command == Command::Stress;
    const bool sql = options.command == Command::Sql;
    const bool thorough = options.command == Command::Thorough;
    const bool call = options.command == Command::Call;
    const bool udf = options.command == Command::Udf;
    const bool reports = options.command == Command::All || options.command == Command::Weeks || stress || thorough || udf;
    bool threadsGiven = false;
    while (!reader.atEnd()) {
        std::string arg = reader.take();
        if (isHelp(arg)) {
            options.command = Command::Help;
            return options;
        }
        if (arg == "--no-sandbox" && options.command != Command::List) {
            reader.noValue(arg);
            options.sandbox = false;
        } else if (arg == "--keep-going" && options.command == Command::All) {
            reader.noValue(arg);
            options.keepGoing = true;
        } else if (arg == "--junit" && reports) {
            options.junit = fileNamed(arg, reader.value(arg));
        } else if (arg == "--timeout" && options.command != Command::List) {
            options.timeout = parseSeconds(arg, reader.value(arg));
            options.timeoutGiven = true;
        } else if (arg == "--threads" && (stress || sql || thorough || udf)) {
            options.threads = parseThreads(reader.value(arg), sql ? 0 : 1);
            threadsGiven = true;
        } else if (arg == "--seconds" && (stress || sql || thorough)) {
            options.seconds = parseSeconds(arg, reader.value(arg));
            options.secondsGiven = true;
        } else if (arg == "--seed" && (thorough || udf)) {
            options.seed = parseSeed(reader.value(arg));
        } else if (arg == "--reference" && (thorough || call)) {
            options.reference = fileNamed(arg, reader.value(arg));
        } else if (arg == "--only" && thorough) {
            options.only = parseParts(reader.value(arg));
        } else if (arg == "--strict" && thorough) {
            reader.noValue(arg);
            options.strict = true;
        } else if (arg == "--html" && (thorough || udf)) {
            options.html = reader.value(arg);
            if (options.html.empty())
                throw UsageError("option '--html' needs a file name");
        } else if (arg == "--grace" && stress) {
            options.grace = parseSeconds(arg, reader.value(arg));
        } else if (arg == "--quiet" && (stress || thorough)) {
            reader.noValue(arg);
            options.quiet = true;
        } else if (call && !arg.starts_with("-")) {
            // The routine: everything after it is an argument, as it stands.
            options.callWords.push_back(arg);
            while (!reader.atEnd())
                options.callWords.push_back(reader.raw());
        } else if (udf && parseUdfOption(arg, reader, options)) {
        } else if (arg.starts_with("-")) {
            throw UsageError("unknown option '" + arg + "' for '" + commandWord + "'");
        } else if (udf && options.declarations.empty()) {
            options.declarations = arg;
        } else if (thorough) {
            options.routines.push_back(arg);
        } else {
            throw UsageError("unexpected argument '" + arg + "' after '" + commandWord + "'");
        }
    }
    if (sql && !threadsGiven)
        options.threads = 0;
    // One call of the thorough run is short: a hang is called sooner.
    if ((thorough || call || udf) && !options.timeoutGiven)
        options.timeout = 2;
    if (udf && options.declarations.empty())
        throw UsageError("'udf' needs a declaration script");
    if (call && options.callWords.empty())
        throw UsageError("'call' needs the name of a routine");
    return options;
}

} // namespace cli

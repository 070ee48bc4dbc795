#include "cli/Options.h"

#include "support/Failure.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace cli {

namespace {

int parseCount(const std::string& option, const std::string& text, int lowest, int highest)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value < lowest || value > highest)
        throw UsageError(option + " must be a whole number from " + std::to_string(lowest) + " to "
                         + std::to_string(highest) + ", not '" + text + "'");
    return value;
}

int parseThreads(const std::string& text, int lowest) { return parseCount("--threads", text, lowest, MaxThreads); }

// Serves several options, so the caller passes the option's name for the message. Fractions and
// exponents are accepted: "0.5" is half a second, "1e1" is ten.
double parseSeconds(const std::string& option, const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan". The isfinite test is needed for the latter, since NaN
    // compares false with both limits and would pass them.
    if (error != std::errc{} || stop != end || !std::isfinite(value) || value <= 0 || value > MaxSeconds)
        throw UsageError(option + " must be a number of seconds greater than 0, not '" + text + "'");
    return value;
}

// Walks the arguments, splitting "--name=value" and fetching the value of
// an option that takes one from the next argument.
class ArgumentReader {
public:
    // Keeps a reference and no copy, so the vector has to outlive the reader.
    explicit ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

    // raw() and take() index the vector unchecked; callers ask atEnd() first.
    bool atEnd() const { return next_ >= args_.size(); }

    // The next argument exactly as given.
    std::string raw()
    {
        // Drops a value left from an earlier take(), so that it cannot be read as belonging to a
        // later option.
        pendingValue_.reset();
        return args_[next_++];
    }

    // The next argument; for "--name=value" only "--name", keeping the value.
    std::string take()
    {
        // Splits at the first equals sign only: "--junit=a=b.xml" gives "--junit" and keeps
        // "a=b.xml". Words without two leading dashes stay whole, so a routine name or script path
        // may contain an equals sign.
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

    // Returns the value kept by take(), or else uses up the next argument. That argument is taken
    // whatever it looks like, neither split nor checked for a leading dash.
    std::string value(const std::string& option)
    {
        if (pendingValue_) {
            // Moving the string out leaves the optional engaged, so the reset is what marks the
            // value as used.
            std::string value = std::move(*pendingValue_);
            pendingValue_.reset();
            return value;
        }
        if (atEnd())
            throw UsageError("option '" + option + "' needs a value");
        return args_[next_++];
    }

    // Called for each plain switch. Without it "--quiet=no" would be accepted and would turn quiet
    // on.
    void noValue(const std::string& option) const
    {
        if (pendingValue_)
            throw UsageError("option '" + option + "' takes no value");
    }

private:
    const std::vector<std::string>& args_;
    // Index of the first argument not yet used; it only moves forward.
    std::size_t next_ = 0;
    // None and empty are different: "--junit=" keeps an empty text, which value() returns and
    // fileNamed then refuses, while "--junit" keeps nothing and value() turns to the next
    // argument.
    std::optional<std::string> pendingValue_;
};

// A value read by a parser that throws Failure, which becomes a usage error.
template <class Parse>
auto readBy(const std::string& option, const std::string& value, Parse parse)
{
    try {
        return parse(value);
    } catch (const Failure& failure) {
        throw UsageError(option + ": " + failure.what());
    }
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Covers the full range of uint64_t. For an unsigned type from_chars accepts no minus sign, so
// "-1" is refused instead of wrapping round to the largest seed, and 18446744073709551616 is
// reported as out of range.
uint64_t parseSeed(const std::string& text)
{
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        throw UsageError("--seed must be a whole number from 0 to 18446744073709551615, not '" + text + "'");
    return value;
}

// Splits at commas and refuses empty pieces, so "", "values," and ",leaks" all throw. Whether a
// name is a known part is not checked here.
std::vector<std::string> parseParts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For "values,leaks" the first comma is at 6, giving "values", and start becomes 7. No
        // further comma is found, so the count is npos - 7, which substr cuts down to the rest,
        // "leaks".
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
    // Tested first, so that an empty name gets a message of its own.
    if (name.empty())
        throw UsageError("option '" + option + "' needs a file name");
    // The error_code overload makes a failure a usage error instead of a filesystem exception. The
    // file need not exist: with /tmp as working directory, "a.so" becomes "/tmp/a.so".
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    if (error)
        throw UsageError("cannot tell where '" + name + "' of option '" + option + "' is: " + error.message());
    return absolute.string();
}

int parseCases(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || text.empty() || value < 0 || value > 100000000)
        throw UsageError("--cases must be a whole number from 0 to 100000000, not '" + text + "'");
    return value;
}

// What one option of the command sets.
void setOption(Option option, const std::string& arg, ArgumentReader& reader, Options& options)
{
    const bool flag = *optionValue(option) == '\0';
    if (flag)
        reader.noValue(arg);
    switch (option) {
    case Option::Library:
        options.library = fileNamed(arg, reader.value(arg));
        options.libraryGiven = true;
        break;
    case Option::NoSandbox: options.sandbox = false; break;
    case Option::Help: break;
    case Option::KeepGoing: options.keepGoing = true; break;
    case Option::Junit: options.junit = fileNamed(arg, reader.value(arg)); break;
    case Option::Timeout:
        options.timeout = parseSeconds(arg, reader.value(arg));
        options.timeoutGiven = true;
        break;
    case Option::Threads:
        options.threads = parseThreads(reader.value(arg), options.command == Command::Sql ? 0 : 1);
        options.threadsGiven = true;
        break;
    case Option::Seconds:
        options.seconds = parseSeconds(arg, reader.value(arg));
        options.secondsGiven = true;
        break;
    case Option::Grace: options.grace = parseSeconds(arg, reader.value(arg)); break;
    case Option::Quiet: options.quiet = true; break;
    case Option::Seed: options.seed = parseSeed(reader.value(arg)); break;
    case Option::Reference: options.reference = fileNamed(arg, reader.value(arg)); break;
    case Option::Only: options.only = parseParts(reader.value(arg)); break;
    case Option::Strict: options.strict = true; break;
    case Option::Html:
        options.html = reader.value(arg);
        if (options.html.empty())
            throw UsageError("option '--html' needs a file name");
        break;
    case Option::Commented: options.commented = true; break;
    case Option::NoEngine: options.engine = false; break;
    case Option::Cases: options.cases = parseCases(reader.value(arg)); break;
    case Option::Declarations: options.declarations = fileNamed(arg, reader.value(arg)); break;
    case Option::Jobs: options.jobs = parseCount(arg, reader.value(arg), 1, MaxThreads); break;
    case Option::FailFast: options.failFast = true; break;
    case Option::Environments: options.environments = readBy(arg, reader.value(arg), thorough::parseEnvironments); break;
    case Option::At: options.at = readBy(arg, reader.value(arg), thorough::parseInstant); break;
    case Option::Call:
        // The function, then everything after it is an argument, as it stands.
        options.udrCall = reader.value(arg);
        while (!reader.atEnd())
            options.callWords.push_back(reader.raw());
        break;
    case Option::Against: options.against = fileNamed(arg, reader.value(arg)); break;
    case Option::AgainstLibrary: options.againstLibrary = fileNamed(arg, reader.value(arg)); break;
    }
}

// An argument that is no option: the command's operands.
void setOperand(const std::string& arg, ArgumentReader& reader, Options& options)
{
    switch (options.command) {
    case Command::Call:
        // The routine: everything after it is an argument, as it stands.
        options.callWords.push_back(arg);
        while (!reader.atEnd())
            options.callWords.push_back(reader.raw());
        return;
    case Command::Udf:
    case Command::Udr:
        if (options.declarations.empty()) {
            // Fixed now: the run reads it from a child in a directory of its own.
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(arg, error);
            options.declarations = error ? arg : absolute.string();
            return;
        }
        options.routines.push_back(arg);
        return;
    case Command::Thorough: options.routines.push_back(arg); return;
    default: break;
    }
    throw UsageError("unexpected argument '" + arg + "' after '" + commandWord(options.command) + "'");
}

struct CommandRow {
    Command command;
    const char* word;
};

constexpr CommandRow CommandRows[] = {
#define COMMAND(id, word, operands, operandsLast, description) {Command::id, word},
#define TAKES(command, option, description)
#include "cli/Commands.def"
#undef TAKES
#undef COMMAND
};

struct OptionRow {
    Option option;
    const char* name;
    const char* value;
};

constexpr OptionRow OptionRows[] = {
#define OPTION(id, name, value) {Option::id, name, value},
#include "cli/Options.def"
#undef OPTION
};

struct TakesRow {
    Command command;
    Option option;
};

constexpr TakesRow TakesRows[] = {
#define COMMAND(id, word, operands, operandsLast, description)
#define TAKES(command, option, description) {Command::command, Option::option},
#include "cli/Commands.def"
#undef TAKES
#undef COMMAND
};

} // namespace

const char* commandWord(Command command)
{
    for (const CommandRow& row : CommandRows)
        if (row.command == command)
            return row.word;
    return "help";
}

std::optional<Command> commandNamed(std::string_view word)
{
    for (const CommandRow& row : CommandRows)
        if (word == row.word)
            return row.command;
    return std::nullopt;
}

std::optional<Option> optionNamed(std::string_view name)
{
    for (const OptionRow& row : OptionRows)
        if (name == row.name)
            return row.option;
    return std::nullopt;
}

const char* optionName(Option option) { return OptionRows[static_cast<std::size_t>(option)].name; }

const char* optionValue(Option option) { return OptionRows[static_cast<std::size_t>(option)].value; }

bool takes(Command command, Option option)
{
    for (const TakesRow& row : TakesRows)
        if (row.command == command && row.option == option)
            return true;
    return false;
}

Options parseOptions(const std::vector<std::string>& args)
{
    Options options;
    ArgumentReader reader(args);

    // The options before the command, then the command.
    for (;;) {
        if (reader.atEnd())
            throw UsageError("no command given");
        const std::string arg = reader.take();
        if (isHelp(arg))
            return options;
        if (arg == optionName(Option::Library) || arg == optionName(Option::NoSandbox)) {
            setOption(*optionNamed(arg), arg, reader, options);
        } else if (arg.starts_with("-")) {
            throw UsageError("unknown option '" + arg + "'");
        } else if (const std::optional<Command> command = commandNamed(arg)) {
            options.command = *command;
            break;
        } else {
            throw UsageError("unknown command '" + arg + "'");
        }
    }

    while (!reader.atEnd()) {
        const std::string arg = reader.take();
        if (isHelp(arg)) {
            options.helpOf = options.command;
            options.command = Command::Help;
            return options;
        }
        if (arg.starts_with("-")) {
            const std::optional<Option> option = optionNamed(arg);
            if (!option || !takes(options.command, *option))
                throw UsageError("unknown option '" + arg + "' for '" + commandWord(options.command) + "'");
            setOption(*option, arg, reader, options);
        } else {
            setOperand(arg, reader, options);
        }
    }
    if (options.command == Command::Sql && !options.threadsGiven)
        options.threads = 0;
    // One call of the thorough run is short: a hang is called sooner.
    const bool shortCalls = options.command == Command::Thorough || options.command == Command::Call
                            || options.command == Command::Udf || options.command == Command::Udr;
    if (shortCalls && !options.timeoutGiven)
        options.timeout = 2;
    if (options.command == Command::Udf && options.declarations.empty())
        throw UsageError("'udf' needs a declaration script");
    if (options.command == Command::Udr && options.declarations.empty())
        throw UsageError("'udr' needs a script of CREATE FUNCTION statements");
    if (!options.againstLibrary.empty() && options.against.empty())
        throw UsageError("'--against-library' needs '--against'");
    if (options.command == Command::Call && options.callWords.empty())
        throw UsageError("'call' needs the name of a routine");
    return options;
}

} // namespace cli

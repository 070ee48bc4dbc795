#include "cli/CommandsHelp.h"

#include <string_view>

namespace cli {
namespace {

struct CommandText {
    Command command;
    const char* operands;
    bool operandsLast;
    const char* description;
};

constexpr CommandText Commands[] = {
#define COMMAND(id, word, operands, operandsLast, description) {Command::id, operands, operandsLast, description},
#define TAKES(command, option, description)
#include "cli/Commands.def"
#undef TAKES
#undef COMMAND
};

struct OptionText {
    Command command;
    Option option;
    const char* description;
};

constexpr OptionText Options[] = {
#define COMMAND(id, word, operands, operandsLast, description)
#define TAKES(command, option, description) {Command::command, Option::option, description},
#include "cli/Commands.def"
#undef TAKES
#undef COMMAND
};

// Where the descriptions start.
constexpr std::size_t DescriptionColumn = 19;

const char* const Title = "tarnwell-check: the harness's tests of the routine library, without the window.\n";

const char* const Closing =
    "A call over its time limit ends the run as a failure naming the routine.\n"
    "The checks run in a child process; whatever the library does to it (ends it,\n"
    "crashes it, hangs), the runner names the routine that was under way.\n"
    "\n"
    "exit codes:\n"
    "  0  every check passed\n"
    "  1  a fault of the library: a failed check, a crash, an early end of the process,\n"
    "     a call over the time limit, a worker that did not end\n"
    "  2  the run could not be made: usage, a library or routine that cannot be\n"
    "     bound, a report that cannot be written, standard output that cannot be written\n"
    "A reader that goes away (`tarnwell-check list | head -1`) ends the run quietly,\n"
    "as a closed pipe ends any program.\n";

std::string optionTerm(Option option)
{
    std::string term = optionName(option);
    if (*optionValue(option) != '\0')
        term += std::string(" ") + optionValue(option);
    return term;
}

std::string commandTerm(const CommandText& row)
{
    std::string term = commandWord(row.command);
    if (*row.operands != '\0')
        term += std::string(" ") + row.operands;
    return term;
}

// "  term   first line of the description", the other lines under the first;
// a term too long for its column stands on a line of its own.
void addEntry(std::string& text, std::size_t indent, const std::string& term, std::string_view description)
{
    std::string head(indent, ' ');
    head += term;
    if (head.size() + 2 <= DescriptionColumn) {
        head.resize(DescriptionColumn, ' ');
    } else if (term.starts_with("-")) {
        // An option's description stays on its line.
        head += "  ";
    } else {
        text += head + '\n';
        head.assign(DescriptionColumn, ' ');
    }
    for (;;) {
        const std::size_t end = description.find('\n');
        text += head;
        text += description.substr(0, end);
        text += '\n';
        if (end == std::string_view::npos)
            return;
        description.remove_prefix(end + 1);
        head.assign(DescriptionColumn, ' ');
    }
}

void addOptions(std::string& text, Command command, std::size_t indent)
{
    for (const OptionText& row : Options)
        if (row.command == command)
            addEntry(text, indent, optionTerm(row.option), row.description);
}

const CommandText& rowOf(Command command)
{
    for (const CommandText& row : Commands)
        if (row.command == command)
            return row;
    return Commands[0];
}

// "all [--keep-going] [--junit FILE] [--timeout S]"
std::string synopsis(const CommandText& row)
{
    std::string text = commandWord(row.command);
    const std::string operands = *row.operands != '\0' ? std::string(" ") + row.operands : std::string();
    if (!row.operandsLast)
        text += operands;
    for (const OptionText& option : Options)
        if (option.command == row.command)
            text += " [" + optionTerm(option.option) + "]";
    if (row.operandsLast)
        text += operands;
    return text;
}

const char* const UsageStart = "usage: tarnwell-check [--library FILE] [--no-sandbox] ";

} // namespace

std::string usageLine()
{
    std::string line = UsageStart;
    line += '{';
    for (const CommandText& row : Commands) {
        if (&row != &Commands[0])
            line += " | ";
        line += synopsis(row);
    }
    return line + '}';
}

std::string helpText(Command command)
{
    std::string text;
    if (command != Command::Help) {
        const CommandText& row = rowOf(command);
        text += UsageStart + synopsis(row) + "\n\n";
        addEntry(text, 2, commandTerm(row), row.description);
        addOptions(text, command, 4);
        return text;
    }
    text += Title;
    text += "\n";
    text += UsageStart;
    text += "COMMAND [OPTIONS]\n\n";
    addOptions(text, Command::Help, 2);
    text += "\ncommands:\n";
    for (const CommandText& row : Commands) {
        addEntry(text, 2, commandTerm(row), row.description);
        addOptions(text, row.command, 4);
    }
    text += "\n";
    text += Closing;
    return text;
}

} // namespace cli

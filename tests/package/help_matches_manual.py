#!/usr/bin/env python3
"""Checks that `tarnwell-check --help` and its manual page list the same
commands and the same options of each command.

usage: help_matches_manual.py RUNNER MANUAL_PAGE
       help_matches_manual.py --self-test

In the help text, the line "commands:" starts the commands, up to the next
line at the left margin. Outside them, indented lines that begin with "-" are
global options. Inside, a line at the commands' indent starts a command (its
first word), a line that begins with "-" is an option of the last command,
and any other line continues a description.

In the manual page, the tags of .TP entries count: in the OPTIONS section they
are the global options; in COMMANDS a tag outside .RS/.RE names a command and
a tag inside names an option of it.
"""
import re
import subprocess
import sys

GLOBAL = ""
OPTION = re.compile(r"^--?[A-Za-z0-9][A-Za-z0-9-]*")
COMMAND = re.compile(r"^[a-z][a-z0-9-]*$")


def options_in(term):
    """The option names in an entry's term: "--seconds S", "-h, --help", "--junit=FILE"."""
    names = []
    for word in re.split(r"[\s,|\[\]]+", term):
        match = OPTION.match(word)
        if match:
            names.append(match.group(0))
    return names


def entries_of_help(text):
    """{command: set of options}, with the global options under GLOBAL."""
    entries = {GLOBAL: set()}
    section = "global"
    command = None
    command_indent = None
    for line in text.splitlines():
        if not line.strip():
            continue
        indent = len(line) - len(line.lstrip(" "))
        body = line.strip()
        if indent == 0:
            section = "commands" if body.rstrip(":").strip().lower() == "commands" else "global"
            command = None
            continue
        # The term is what comes before the description, two blanks on.
        term = re.split(r"\s{2,}", body, maxsplit=1)[0]
        if section == "global":
            if body.startswith("-"):
                entries[GLOBAL].update(options_in(term))
        elif section == "commands":
            if body.startswith("-"):
                if command is not None:
                    entries[command].update(options_in(term))
            elif command_indent is None or indent <= command_indent:
                word = term.split()[0]
                if COMMAND.match(word):
                    command_indent = indent
                    command = word
                    entries.setdefault(command, set())
    return entries


def plain(roff):
    """A roff line's text without its macro, quotes, font changes and escapes."""
    text = re.sub(r"^\.[A-Za-z]+\s*", "", roff)
    text = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", text)
    text = text.replace("\\-", "-").replace("\\&", "").replace("\\%", "").replace('"', " ")
    return text.strip()


def entries_of_manual(text):
    """{command: set of options} from the OPTIONS and COMMANDS sections."""
    entries = {GLOBAL: set()}
    section = None
    depth = 0
    command = None
    tag_next = False
    for line in text.splitlines():
        if line.startswith('.\\"'):
            continue
        request = line.split()[0] if line.startswith(".") and line.split() else ""
        if request == ".SH":
            section = plain(line).upper()
            depth = 0
            command = None
            tag_next = False
            continue
        if request == ".RS":
            depth += 1
            continue
        if request == ".RE":
            depth = max(0, depth - 1)
            continue
        if request == ".TP":
            tag_next = True
            continue
        if not tag_next:
            continue
        tag_next = False
        tag = plain(line)
        if section == "OPTIONS":
            entries[GLOBAL].update(options_in(tag))
        elif section == "COMMANDS":
            if depth == 0 and tag:
                word = tag.split()[0]
                if COMMAND.match(word):
                    command = word
                    entries.setdefault(command, set())
            elif depth > 0 and command is not None:
                entries[command].update(options_in(tag))
    return entries


def where(command):
    return "the global options" if command == GLOBAL else "command '%s'" % command


def differences(help_entries, manual_entries, help_name, manual_name):
    """One line for each command or option that one side lists and the other lacks."""
    lines = []
    for command in sorted(set(help_entries) | set(manual_entries)):
        for present, absent, entries in ((help_entries, manual_entries, (help_name, manual_name)),
                                         (manual_entries, help_entries, (manual_name, help_name))):
            if command in present and command not in absent:
                options = sorted(present[command])
                with_options = " (options %s)" % ", ".join(options) if options else ""
                lines.append("command '%s'%s is in %s but missing from %s" % ((command, with_options) + entries))
        if command not in help_entries or command not in manual_entries:
            continue
        for option in sorted(help_entries[command] - manual_entries[command]):
            lines.append("option '%s' of %s is in %s but missing from %s"
                         % (option, where(command), help_name, manual_name))
        for option in sorted(manual_entries[command] - help_entries[command]):
            lines.append("option '%s' of %s is in %s but missing from %s"
                         % (option, where(command), manual_name, help_name))
    return lines


def compare(help_text, manual_text, help_name, manual_name):
    help_entries = entries_of_help(help_text)
    manual_entries = entries_of_manual(manual_text)
    problems = differences(help_entries, manual_entries, help_name, manual_name)
    if len(help_entries) == 1 and not help_entries[GLOBAL]:
        problems.append("no command or option found in %s: has its layout changed?" % help_name)
    if len(manual_entries) == 1 and not manual_entries[GLOBAL]:
        problems.append("no command or option found in %s: has its layout changed?" % manual_name)
    return problems


SAMPLE_HELP = """\
prog: a sample.

usage: prog [--library PATH] COMMAND

  --library PATH   bind this file
  -h, --help       show this text

commands:
  all              the whole thing, in two
                   lines of description
    --junit FILE   a report
  thorough         a new command
    --seed=N       where to start
    --timeout S    per call

exit codes: 0 pass
"""

SAMPLE_MANUAL = r""".TH PROG 1
.SH OPTIONS
.TP
.BI \-\-library " PATH"
bind this file
.TP
.BR \-\-help ", " \-h
show this text
.SH COMMANDS
.TP
.B all
the whole thing
.RS
.TP
.BI \-\-junit " FILE"
a report
.TP
.B \-\-keep\-going
every entry
.RE
.TP
.B list
the catalogue
.SH EXIT STATUS
.TP
.B 0
pass
"""

MATCHING_MANUAL = r""".TH PROG 1
.SH OPTIONS
.TP
.BI \-\-library " PATH"
.TP
.BR \-\-help ", " \-h
.SH COMMANDS
.TP
.B all
.RS
.TP
\fB\-\-junit\fP \fIFILE\fP
.RE
.TP
.B thorough
.RS
.TP
.BI \-\-seed= N
.TP
.BI \-\-timeout " S"
.RE
"""


def self_test():
    got = compare(SAMPLE_HELP, SAMPLE_MANUAL, "HELP", "MANUAL")
    expected = [
        "option '--keep-going' of command 'all' is in MANUAL but missing from HELP",
        "command 'list' is in MANUAL but missing from HELP",
        "command 'thorough' (options --seed, --timeout) is in HELP but missing from MANUAL",
    ]
    if got != expected:
        print("self-test: expected\n  " + "\n  ".join(expected) + "\ngot\n  " + "\n  ".join(got))
        return 1
    same = compare(SAMPLE_HELP, MATCHING_MANUAL, "HELP", "MANUAL")
    if same:
        print("self-test: expected no differences, got\n  " + "\n  ".join(same))
        return 1
    print("self-test passes")
    return 0


def main(args):
    if args == ["--self-test"]:
        return self_test()
    if len(args) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    runner, manual_page = args
    result = subprocess.run([runner, "--help"], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        print("'%s --help' exited with %d: %s" % (runner, result.returncode, result.stderr.strip()))
        return 1
    with open(manual_page, encoding="utf-8") as page:
        manual_text = page.read()
    problems = compare(result.stdout, manual_text, "'tarnwell-check --help'", manual_page)
    for problem in problems:
        print(problem)
    if problems:
        print("Add each one to the side that lacks it (cli/Options.cpp for the help text).")
        return 1
    print("'tarnwell-check --help' and %s list the same commands and options" % manual_page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

// The runner's units on their own: the command line, the report writer,
// the live line.
#include "cli/JUnitReport.h"
#include "cli/LiveDisplay.h"
#include "cli/CommandsHelp.h"
#include "cli/Options.h"
#include "support/Failure.h"
#include "tests/cli/RunCheck.h"
#include "tests/cli/XmlCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using cli::Command;
using cli::parseOptions;

// `o` is replaced as a whole by each parse, so the defaults checked after a later command are not
// left over from an earlier one.
TEST(ParseOptions, ReadsEachCommandsOptions)
{
    cli::Options o = parseOptions({"list"});
    EXPECT_EQ(o.command, Command::List);
    // The default library stays a bare name, unlike one given with --library, which is made
    // absolute further down.
    EXPECT_EQ(o.library, "libtarnwell.so");

    o = parseOptions({"--library", "/x/lib.so", "all", "--keep-going", "--junit", "r.xml"});
    EXPECT_EQ(o.command, Command::All);
    EXPECT_EQ(o.library, "/x/lib.so");
    EXPECT_TRUE(o.keepGoing);
    // A relative report path is tied to the working directory at the time of parsing, so it keeps
    // its meaning if the directory changes later.
    EXPECT_EQ(o.junit, std::filesystem::current_path() / "r.xml");
    EXPECT_EQ(o.timeout, 60);

    o = parseOptions({"stress"});
    EXPECT_EQ(o.threads, 10);
    EXPECT_EQ(o.seconds, 10);
    EXPECT_EQ(o.grace, 30);
    EXPECT_FALSE(o.quiet);

    // Both spellings, "--name=value" and "--name value", are mixed here, and --library is accepted
    // before the command.
    o = parseOptions({"--library=/y.so", "stress", "--threads=1000", "--seconds", "0.25", "--grace", "2", "--quiet"});
    EXPECT_EQ(o.library, "/y.so");
    EXPECT_EQ(o.threads, 1000);
    // 0.25 has an exact binary form, so comparing doubles for equality is sound here.
    EXPECT_EQ(o.seconds, 0.25);
    EXPECT_EQ(o.grace, 2);
    EXPECT_TRUE(o.quiet);

    o = parseOptions({"sql"});
    EXPECT_EQ(o.command, Command::Sql);
    EXPECT_EQ(o.threads, 0); // one pass
    o = parseOptions({"sql", "--threads", "8", "--seconds", "3"});
    EXPECT_EQ(o.threads, 8);
    EXPECT_EQ(o.seconds, 3);

    // Help wins over the command it is given with, and needs no command at all.
    EXPECT_EQ(parseOptions({"stress", "--help"}).command, Command::Help);
    EXPECT_EQ(parseOptions({"-h"}).command, Command::Help);
    // A value that looks like an option is still the value.
    EXPECT_EQ(parseOptions({"weeks", "--junit", "--odd-name.xml"}).junit,
              std::filesystem::current_path() / "--odd-name.xml");
    // A bare library name is a file in the working directory, not a name for the loader to search.
    EXPECT_EQ(parseOptions({"--library", "libtarnwell.so", "all"}).library,
              std::filesystem::current_path() / "libtarnwell.so");
    EXPECT_EQ(parseOptions({"sql", "--timeout", "0.5"}).timeout, 0.5);
    for (const char* command : {"all", "weeks", "stress"})
        EXPECT_EQ(parseOptions({command, "--timeout=2"}).timeout, 2) << command;
    // An option that other commands know is still an error for a command that has no use for it.
    EXPECT_THROW(parseOptions({"list", "--timeout", "2"}), cli::UsageError);
    EXPECT_THROW(parseOptions({"all", "--timeout", "0"}), cli::UsageError);
    // 99999999999 does not fit in 32 bits. It must be refused rather than wrapped to some smaller
    // thread count.
    EXPECT_THROW(parseOptions({"stress", "--threads", "99999999999"}), cli::UsageError);
    // 1e300 is a valid double, so this needs a range check and not just a parse check.
    EXPECT_THROW(parseOptions({"stress", "--seconds", "1e300"}), cli::UsageError);
    EXPECT_THROW(parseOptions({"all", "--junit="}), cli::UsageError);
}

// The fields are std::string and not character pointers because one case contains a zero byte,
// where a C string would end.
struct Escape {
    std::string text;
    std::string escaped;
};

TEST(XmlEscaped, EscapesMarkupAndWritesWhatXmlCannotCarryAsHex)
{
    // Line feed, tab and carriage return become character references because an XML parser turns
    // the raw characters into spaces inside an attribute. Bytes that XML cannot hold become
    // visible text instead: byte 7 is written as the four characters \x07. The nul case passes its
    // length, 9, so that the text does not stop at the zero byte.
    const Escape cases[] = {
        {"plain text", "plain text"},
        {"a \"quoted\" 'word'", "a &quot;quoted&quot; &apos;word&apos;"},
        {"<tag> & more", "&lt;tag&gt; &amp; more"},
        {"line\nfeed\ttab\rreturn", "line&#10;feed&#9;tab&#13;return"},
        {std::string("nul\0bell\x07", 9), "nul\\x00bell\\x07"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                 // valid UTF-8 stays
        {"bad \xFF\xC3", "bad \\xFF\\xC3"},             // invalid or cut off
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},            // a surrogate
        {"\xC0\xAF", "\\xC0\\xAF"},                     // overlong "/"
        {"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},            // U+FFFE
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},       // beyond the BMP
    };
    for (const Escape& c : cases)
        EXPECT_EQ(cli::xmlEscaped(c.text), c.escaped) << c.text;
}

using kit::readFile;

// The report is read back by a separate XML parser, which shows that escaping loses nothing. The
// expected messages are in Python's repr form. The first contains single quotes, so repr puts it
// in double quotes. In the second, the escaped bell is already a backslash followed by x07, and
// repr doubles that backslash.
TEST(JUnitReport, AnyMessageGivesAWellFormedReportThatReadsBackAsWritten)
{
    const clitest::TempDir dir;
    const std::string file = dir.path("report.xml");
    {
        cli::PendingReport report(file);
        report.commit(cli::junitXml("all", {
            {"first \"pass\"", 0.5, std::string("Error <#8> & 'CDOWLong'\nnext line")},
            {"ctl", 0, std::string("bell\x07 and \xFF")},
            {"ok", 0.25},
        }));
    }
    const clitest::ParsedReport parsed = clitest::parseReport(file);
    ASSERT_TRUE(parsed.wellFormed) << parsed.error << "\n" << readFile(file);
    EXPECT_EQ(parsed.cases, (std::vector<std::string>{
                                "first \"pass\"|\"Error <#8> & 'CDOWLong'\\nnext line\"",
                                "ctl|'bell\\\\x07 and \\\\xFF'",
                                "ok|pass",
                            }));
    const std::string xml = readFile(file);
    // A case with a message counts as a failure and one without as a pass, hence two of three.
    EXPECT_NE(xml.find("tests=\"3\" failures=\"2\" errors=\"0\""), std::string::npos) << xml;
}

TEST(JUnitReport, SameResultsGiveTheSameReportApartFromTimes)
{
    const std::vector<cli::TestCase> cases{{"a", 0.1}, {"b", 0.2, std::string("failed")}};
    EXPECT_EQ(cli::junitXml("weeks", cases), cli::junitXml("weeks", cases));
    const std::string xml = cli::junitXml("weeks", cases);
    // Times are written with three decimals, so 0.1 becomes 0.100, and a passing case is a single
    // closed element.
    EXPECT_NE(xml.find("<testcase name=\"a\" classname=\"tarnwell-check.weeks\" time=\"0.100\"/>"), std::string::npos)
        << xml;
}

TEST(PendingReport, ReplacesTheFileWholeOnlyWhenCommitted)
{
    const clitest::TempDir dir;
    const std::string file = dir.path("r.xml");
    std::ofstream(file) << "old";
    {
        cli::PendingReport report(file);
        // Until the commit the old report stays as it was.
        EXPECT_EQ(readFile(file), "old");
    }
    EXPECT_EQ(readFile(file), "old");
    // Dropping a report without a commit must leave no working file behind, so the directory holds
    // just the old report.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.xml"});
    {
        cli::PendingReport report(file);
        report.commit("new");
    }
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"r.xml"});
    // The mode is checked because a file made by replacing another can end up private to its
    // owner, and other users would then be unable to read the report.
    struct stat info{};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IRGRP, 0u) << "as readable as any new file";
}

TEST(PendingReport, UnwritablePlaceFailsAtOnceNamingTheFile)
{
    // No commit is made here: the constructor itself must throw, so that a bad path is found
    // before any tests are run.
    try {
        cli::PendingReport report("/nonexistent-dir/r.xml");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Cannot write the JUnit report \"/nonexistent-dir/r.xml\": No such file or directory");
    }
}

TEST(LiveDisplay, RewritesOneLineAndEndsItOnce)
{
    std::ostringstream out;
    {
        cli::LiveDisplay display(out, true);
        display.show({1, 2, 3});
        display.show({10, 20, 30});
        display.finish();
        // The second finish, and the destructor after it, must add no further line feed.
        display.finish();
    }
    EXPECT_EQ(out.str(), "\rruns: 1 2 3\rruns: 10 20 30\n");

    std::ostringstream off;
    {
        // A display that is switched off writes nothing at all, not even the closing line feed
        // when it is destroyed.
        cli::LiveDisplay display(off, false);
        display.show({1});
    }
    EXPECT_EQ(off.str(), "");
    // This is the largest 64-bit unsigned count, which a signed conversion would print as -1.
    EXPECT_EQ(cli::LiveDisplay::line({18446744073709551615ull}), "\rruns: 18446744073709551615");
}

} // namespace

namespace helptext {

// The option names ("--junit") on the lines of a help text.
std::vector<std::string> optionsIn(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || start == 0 || line.compare(start, 2, "--") != 0)
            continue;
        names.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return names;
}

} // namespace helptext

// Each command's --help is its own part: its usage, its description and
// exactly the options the command takes, and nothing of another command.
TEST(CommandHelp, EachCommandsHelpIsItsPartOnly)
{
    const std::string whole = cli::helpText(Command::Help);
    for (const char* word : {"list", "all", "weeks", "stress", "sql", "thorough", "call", "udf"}) {
        const cli::Options o = parseOptions({word, "--help"});
        ASSERT_EQ(o.command, Command::Help) << word;
        ASSERT_EQ(o.helpOf, cli::commandNamed(word)) << word;
        const std::string part = cli::helpText(o.helpOf);
        EXPECT_TRUE(part.starts_with(std::string("usage: tarnwell-check [--library FILE] [--no-sandbox] ") + word)) << part;
        // The part stands in the whole help text as it is.
        const std::string body = part.substr(part.find("\n\n") + 2);
        EXPECT_NE(whole.find(body), std::string::npos) << word;
        std::vector<std::string> expected;
        for (const char* name : {"--keep-going", "--junit", "--timeout", "--threads", "--seconds", "--grace",
                                 "--quiet", "--seed", "--reference", "--only", "--strict", "--html",
                                 "--commented", "--no-engine", "--cases", "--jobs", "--fail-fast", "--environments", "--at"}) {
            if (cli::takes(o.helpOf, *cli::optionNamed(name)))
                expected.push_back(name);
        }
        std::vector<std::string> shown = helptext::optionsIn(body);
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << word;
        for (const char* other : {"list", "weeks", "stress", "thorough", "call", "udf"}) {
            if (std::string_view(other) != word) {
                EXPECT_EQ(body.find(std::string("\n  ") + other + ' '), std::string::npos) << word << ": " << other;
            }
        }
    }
    // What a command takes is what it parses, and no more.
    EXPECT_THROW(parseOptions({"udf", "x.sql", "--strict"}), cli::UsageError);
    EXPECT_NO_THROW(parseOptions({"thorough", "--strict"}));
    EXPECT_THROW(parseOptions({"call", "--only", "values", "Left"}), cli::UsageError);
}

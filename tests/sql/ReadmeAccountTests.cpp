// The README's account of what the udf run finds in Debian's UDF libraries
// is the run's own output: each block the README marks with
//     <!-- udf-run: SCRIPT [ARGUMENT...] -->
// and then a fenced block of lines is run as `tarnwell-check udf
// DEBIAN_UDF_DIRECTORY/SCRIPT ARGUMENT...`, and every line of the block
// must be a line the run prints, without its count of cases (which
// depends on the time the machine gives); its last line is the run's
// summary, without its count of warnings. A line that ends in " …" stands
// for every line that begins with what comes before the blank: the part the
// machine's speed decides is left out.
#include "tests/cli/RunCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Account {
    std::vector<std::string> arguments; // after "udf": the script's path, then the rest
    std::vector<std::string> lines;
};

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// "ABS: 1,031 cases, ok" as "ABS: ok"; "37 functions: 26 ok, 11 faulty, 4 warnings" without the warnings.
std::string withoutCounts(const std::string& line)
{
    static const std::regex Cases(R"(^([^ ]+: )[0-9,]+ cases?, )");
    static const std::regex Warnings(R"(, [0-9,]+ warnings?$)");
    return std::regex_replace(std::regex_replace(line, Cases, "$1"), Warnings, "");
}

std::vector<Account> accountsIn(const std::string& readme)
{
    static const std::string Mark = "<!-- udf-run: ";
    std::vector<Account> accounts;
    std::istringstream in(readme);
    std::string line;
    Account* open = nullptr;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (line.starts_with(Mark) && line.ends_with(" -->")) {
            Account& account = accounts.emplace_back();
            account.arguments = words(line.substr(Mark.size(), line.size() - Mark.size() - 4));
            if (!account.arguments.empty())
                account.arguments[0] = (std::filesystem::path(DEBIAN_UDF_DIRECTORY) / account.arguments[0]).string();
            open = &account;
        } else if (open != nullptr && line.starts_with("```")) {
            if (inBlock)
                open = nullptr;
            inBlock = !inBlock;
        } else if (open != nullptr && inBlock) {
            open->lines.push_back(line);
        }
    }
    return accounts;
}

TEST(ReadmeAccount, TheDebianLibrariesGiveTheLinesTheReadmeShows)
{
    if (!std::filesystem::exists(std::filesystem::path(DEBIAN_UDF_DIRECTORY) / "ib_udf.so"))
        GTEST_SKIP() << "the database server's UDF libraries are not installed";
    std::ifstream file(README_FILE);
    std::stringstream readme;
    readme << file.rdbuf();
    const std::vector<Account> accounts = accountsIn(readme.str());
    ASSERT_EQ(accounts.size(), 2u) << "one account for each of ib_udf and fbudf";
    for (const Account& account : accounts) {
        SCOPED_TRACE(account.arguments.front());
        ASSERT_FALSE(account.lines.empty());
        std::vector<std::string> arguments = {"udf"};
        arguments.insert(arguments.end(), account.arguments.begin(), account.arguments.end());
        const clitest::Result result = clitest::runCheck(clitest::Run(arguments, {}, false, 900));
        ASSERT_FALSE(result.timedOut);
        std::vector<std::string> printed;
        for (const std::string& line : clitest::linesOf(result.out))
            printed.push_back(withoutCounts(line));
        ASSERT_FALSE(printed.empty()) << result.err;
        static const std::string Rest = " \u2026";
        for (const std::string& line : account.lines) {
            const bool open = line.ends_with(Rest);
            const std::string start = open ? line.substr(0, line.size() - Rest.size()) : line;
            EXPECT_NE(std::find_if(printed.begin(), printed.end(),
                                   [&](const std::string& p) { return open ? p.starts_with(start) : p == start; }),
                      printed.end())
                << line << "\nnot in\n" << result.out;
        }
        EXPECT_EQ(printed.back(), account.lines.back());
    }
}

} // namespace

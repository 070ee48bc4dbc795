// JUnit XML reports of the runner's commands.
#pragma once

#include "cli/ReportFiles.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

struct TestCase {
    TestCase(std::string name, double seconds, std::optional<std::string> failure = std::nullopt,
             std::string failureType = "Failure", std::string output = {})
        : name(std::move(name)), seconds(seconds), failure(std::move(failure)),
          failureType(std::move(failureType)), output(std::move(output))
    {
    }

    std::string name;
    double seconds;
    std::optional<std::string> failure; // the message the user reads; none when it passed
    std::string failureType;
    std::string output;                  // <system-out>, empty for none
};

// One <testsuite> named `suite` in a <testsuites> root: deterministic apart
// from the time attributes, so that two runs with the same results differ
// only there. Texts are escaped for XML; bytes that XML cannot carry
// (control characters, invalid UTF-8) are written as "\xNN".
std::string junitXml(std::string_view suite, const std::vector<TestCase>& cases);

// Text escaped for an XML attribute value or element content.
std::string xmlEscaped(std::string_view text);

} // namespace cli

namespace cli {

// The --junit report of one command: nothing at all when no file is named.
class ReportFile {
public:
    ReportFile(const std::string& path, std::string suite);

    void add(TestCase testCase);
    // Writes the report and returns `code`; when the report cannot be
    // written, tells `err` why and returns 2.
    int finish(int code, std::ostream& err);

private:
    std::optional<PendingReport> pending_;
    std::string suite_;
    std::vector<TestCase> cases_;
};

} // namespace cli

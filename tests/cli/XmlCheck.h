// Reads a JUnit report with a real XML parser (python3's minidom).
#pragma once

#include <string>
#include <vector>

namespace clitest {

struct ParsedReport {
    bool wellFormed = false;
    std::string error;                 // the parser's complaint when not well-formed
    std::vector<std::string> cases;    // one per <testcase>: "name|pass" or "name|'message'" (Python repr)
};

ParsedReport parseReport(const std::string& path);

} // namespace clitest

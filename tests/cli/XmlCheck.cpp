/*
 * Checks a JUnit report by handing it to python3 and reading back a few lines of text. parseReport
 * writes the script to a temporary directory, runs it through a pipe and turns its output into a
 * ParsedReport, where the first line decides between the error text and the list of cases.
 */
#include "tests/cli/XmlCheck.h"

#include "tests/cli/RunCheck.h"

#include <cstdio>
#include <memory>

namespace clitest {
namespace {

// Prints "ok", then one line per testcase; or "error" and the reason.
constexpr const char* Script =
    "import sys, xml.dom.minidom\n"
    "try:\n"
    "    doc = xml.dom.minidom.parse(sys.argv[1])\n"
    "except Exception as e:\n"
    "    print('error'); print(str(e).replace('\\n', ' ')); sys.exit(0)\n"
    "print('ok')\n"
    "for tc in doc.getElementsByTagName('testcase'):\n"
    "    fs = tc.getElementsByTagName('failure')\n"
    "    print(tc.getAttribute('name') + '|' + (repr(fs[0].getAttribute('message')) if fs else 'pass'))\n";

} // namespace

ParsedReport parseReport(const std::string& path)
{
    const TempDir dir;
    const std::string script = dir.path("parse.py");
    {
        // The inner scope closes the file, and so flushes it, before python3 opens it.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(script.c_str(), "w"), std::fclose);
        std::fputs(Script, file.get());
    }
    const std::string command = "python3 '" + script + "' '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        text.append(buffer, n);
    // pclose waits for python3, so the script is no longer needed when `dir` is removed.
    pipe.reset();

    ParsedReport report;
    std::vector<std::string> lines = linesOf(text);
    // Reached for instance when python3 cannot be started: the shell's complaint goes to standard
    // error, which the pipe does not carry.
    if (lines.empty()) {
        report.error = "python3 printed nothing";
        return report;
    }
    report.wellFormed = lines[0] == "ok";
    if (!report.wellFormed)
        report.error = lines.size() > 1 ? lines[1] : lines[0];
    else
        report.cases.assign(lines.begin() + 1, lines.end());
    return report;
}

} // namespace clitest

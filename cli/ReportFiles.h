// The report files a run writes (--junit, --html), one way for all of them.
//
// A report is checked when its PendingReport is made, before the run: a
// directory, a block device, a socket or an unwritable place fails at once.
// At the end it is written whole:
// - a regular file (or none yet) is replaced atomically: the text goes to a
//   temporary file beside it, renamed over it once complete; a link is
//   followed and the file it leads to is replaced, the link stays;
// - a character device or a FIFO is written directly, never replaced.
// A run that ends before its report is committed (a signal included) leaves
// the file as it was: the temporary file is removed, by a supervisor if this
// process does not live to.
#pragma once

#include "supervisor/Whereabouts.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Options;

class PendingReport {
public:
    // `what` names the report in messages ("JUnit report"). Throws Failure
    // naming the file.
    explicit PendingReport(std::string path, std::string what = "JUnit report");
    ~PendingReport();
    PendingReport(const PendingReport&) = delete;
    PendingReport& operator=(const PendingReport&) = delete;

    // Throws Failure naming the file.
    void commit(const std::string& text);

private:
    [[noreturn]] void fail(int error) const;
    [[noreturn]] void fail(const std::string& why) const;

    std::string path_;   // as given
    std::string what_;
    std::string target_; // the file written: links followed
    std::string tempPath_; // empty when the target is written directly
    int fd_ = -1;
    std::optional<supervisor::RemovedIfLeft> registration_;
};

// Commits `report`; when it cannot be written, tells `err` why and returns false.
bool commitReport(PendingReport& report, const std::string& text, std::ostream& err);

// Whether two names lead to the same file: links and ".." followed, and for
// files that exist, the same file under two paths (a hard link) too.
bool sameFile(const std::string& a, const std::string& b);

// What the temporary files of the options' reports begin with: what a
// supervisor may remove when the run leaves them.
std::vector<std::string> reportTemporaryPrefixes(const Options& options);

// Throws UsageError when the options name one file for two reports.
void checkReportFiles(const Options& options);

} // namespace cli

// Child processes timed from outside, and the standard output the library's
// debug lines go to.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

struct ChildResult {
    int exitCode = -1; // -1 when it did not exit normally
    double seconds = 0; // from just before the start to the end
};

// Runs `argv` with `environment` added to this process's, standard output
// to `output` (a file path; /dev/null by default), and waits for it.
ChildResult runChild(const std::vector<std::string>& argv,
                     const std::vector<std::pair<std::string, std::string>>& environment = {},
                     const std::string& output = "/dev/null");

// The whole text of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// A file name in the temporary directory, removed again by the destructor.
class TempFile {
public:
    explicit TempFile(const std::string& prefix);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// For its lifetime, file descriptor 1 points at /dev/null, where the
// library's debug lines go during a stress run; report() writes to the
// standard output the process started with.
class QuietStdout {
public:
    QuietStdout();
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
    std::FILE* report() const { return report_; }

private:
    int saved_ = -1;
    std::FILE* report_ = nullptr;
};

} // namespace bench

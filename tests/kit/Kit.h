// What the tests of every folder share: a private temporary directory, a
// file's contents, a text that may be null, waiting for a condition, and
// time limits scaled for the sanitizer the build runs under.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    // Made in the system's temporary directory, its name beginning with `prefix`.
    explicit TempDir(const std::string& prefix = "harness-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Without a trailing "/".
    const std::string& path() const { return path_; }
    // The path of `name` inside it.
    std::string path(const std::string& name) const { return path_ + "/" + name; }
    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(path_) / name; }
    // The names in the directory, sorted.
    std::vector<std::string> entries() const;
    std::vector<std::string> names() const { return entries(); }

private:
    std::string path_;
};

// The whole file, or the empty text when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// The text, or "<null>" for the null address.
std::string textOf(const char* text);

// Polls until `condition` holds; false when `limit` passed first.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60));

// Makes this process the subreaper of all it starts: a descendant whose
// parent has ended becomes this process's child instead of init's, so that
// what a run left running can be found (survivingChildren).
void adoptOrphans();

// This process's children still alive after up to `limit` of waiting for
// them to end, as "PID NAME"; those that ended are reaped, those still
// alive are killed. For a test that has waited for every child it wants.
std::vector<std::string> survivingChildren(std::chrono::milliseconds limit = std::chrono::seconds(5));

// How many times slower the build's sanitizer makes a call: 1 for none, 3
// under AddressSanitizer, 10 under ThreadSanitizer. A time limit within
// which real work must finish is multiplied by it; a limit a test waits
// out on purpose (a hang) is not.
double sanitizerSlowdown();
double scaledSeconds(double seconds);

// The calling thread's processor time so far, in seconds: what a piece of
// work costs, which a machine with every core busy does not stretch.
double threadProcessorSeconds();

// The per-call limit (--timeout) of a run that checks real work, not the
// limit itself: long enough for the slowest routine of the bundled library
// (a regular expression that backtracks for a quarter of a second) on a
// machine with every core busy, scaled for the sanitizer.
std::string workCallLimit();

// Whether speed can be judged: not under a sanitizer, whose costs are not
// the library's, nor on a machine kept busy (TEST_LOAD set, as the load
// stage of scripts/run-tests does, or a load average above half the cores).
// Empty when it can, else why not.
std::string whySpeedCannotBeJudged();

} // namespace kit

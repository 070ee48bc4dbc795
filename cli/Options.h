// The command line of tarnwell-check.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

enum class Command { Help, List, All, Weeks, Stress, Sql, Udf };

struct Options {
    Command command = Command::Help;
    std::string library = "libtarnwell.so"; // found as the loader finds it
    bool keepGoing = false;                 // all
    std::string junit;                      // all, weeks, stress: report file, empty for none
    int threads = 10;                       // stress: 1..MaxThreads; sql: 0..MaxThreads
    double seconds = 10;                    // stress, sql
    double grace = 30;                      // stress: how long a stopped worker may take
    bool quiet = false;                     // stress: no live counters
    bool libraryGiven = false;              // udf: --library was given
    std::string declarations;               // udf: the declaration script
    bool commented = false;                 // udf: also the declarations inside comments
    uint64_t seed = 1;                      // udf: the generated cases follow from it
    int cases = 1000;                       // udf: random cases per function, after the edge cases
    double timeLimit = 2;                   // udf: seconds one call may take
};

inline constexpr int MaxThreads = 1000;
// Long enough for a run of weeks, short enough for any clock.
inline constexpr double MaxSeconds = 1e8;

// A command line that cannot be run; the message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws UsageError.
Options parseOptions(const std::vector<std::string>& args);

// The one-line synopsis and the full help text.
extern const char* const UsageLine;
extern const char* const HelpText;

} // namespace cli

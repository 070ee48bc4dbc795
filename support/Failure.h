// The harness's one error kind: a one-line message for the user.
#pragma once

#include <stdexcept>
#include <string>

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message as a box shows it: a full stop is added when the last
// character sorts after ".", so "Bad WeekOfYear: 1/1/1000" gains one and
// "All tests pass!" or "... failed." do not.
std::string withFullStop(std::string message);

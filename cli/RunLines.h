// The lines of the thorough run, for the routine table and for a
// declaration script alike: one per subject (its cases, its first fault or
// "ok"), the command that shows the fault again, its warnings; live counters
// on a terminal between them.
#pragma once

#include "thorough/Run.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace cli {

class RunLines : public thorough::RunWatcher {
public:
    // `word`: the run's name on the counters ("thorough", "udf").
    RunLines(std::ostream* live, std::ostream& out, std::string word) : live_(live), out_(out), word_(std::move(word)) {}
    ~RunLines() override { clear(); }
    RunLines(const RunLines&) = delete;
    RunLines& operator=(const RunLines&) = delete;

    void finished(const thorough::RoutineReport& report, std::size_t done, std::size_t total) override;

private:
    void clear();

    std::ostream* live_;
    std::ostream& out_;
    std::string word_;
    std::string shown_;
    uint64_t cases_ = 0;
    std::size_t faulty_ = 0;
};

// A faulty subject's message for a report file: the fault and its command.
std::string failureText(const thorough::RoutineReport& report);

} // namespace cli

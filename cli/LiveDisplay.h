// The stress run's live counters on a terminal: one line, rewritten in place.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

class LiveDisplay {
public:
    LiveDisplay(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}
    ~LiveDisplay() { finish(); }
    LiveDisplay(const LiveDisplay&) = delete;
    LiveDisplay& operator=(const LiveDisplay&) = delete;

    // Rewrites the line with these counts.
    void show(const std::vector<uint64_t>& counts);
    // Ends the line, once, if anything was shown.
    void finish();

    // "\rruns: 12 13 11": counts only grow, so a new line always covers the
    // old one and needs no clearing.
    static std::string line(const std::vector<uint64_t>& counts);

private:
    std::ostream& out_;
    bool enabled_;
    bool shown_ = false;
};

} // namespace cli

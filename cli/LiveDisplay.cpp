/*
 * Rewrites one terminal line of counters: each text starts with a carriage return and has no
 * newline until finish().
 */
#include "cli/LiveDisplay.h"

#include <ostream>

namespace cli {

std::string LiveDisplay::line(const std::vector<uint64_t>& counts)
{
    std::string text = "\rruns:";
    for (uint64_t count : counts) {
        text += ' ';
        text += std::to_string(count);
    }
    return text;
}

void LiveDisplay::show(const std::vector<uint64_t>& counts)
{
    if (!enabled_)
        return;
    out_ << line(counts) << std::flush;
    shown_ = true;
}

void LiveDisplay::finish()
{
    if (shown_)
        out_ << '\n';
    // Keeps the destructor's call from adding a second newline.
    shown_ = false;
}

} // namespace cli

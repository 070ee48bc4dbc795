// The catalogue entry the engine's copy of the process is running, readable
// by the caller after the copy has ended, however it ended. It lives in the
// supervisor's page (supervisor/Whereabouts.h): under a supervised runner that
// is the runner's page, so the runner times each entry as one call.
#pragma once

#include "supervisor/Whereabouts.h"

#include <cstdint>
#include <optional>

namespace sqlcheck {

// Made before the fork; outside a supervised run it makes a page of its own,
// current while the object lives.
class SharedEntry {
public:
    static constexpr int32_t None = -1;

    SharedEntry();
    ~SharedEntry();
    SharedEntry(const SharedEntry&) = delete;
    SharedEntry& operator=(const SharedEntry&) = delete;

    // In the copy: the entry now running (None for none), also marked as the
    // call in progress on the page's main slot.
    void set(int32_t entry);
    int32_t get() const;

private:
    std::optional<supervisor::Whereabouts> own_;
    supervisor::Whereabouts* page_;
};

} // namespace sqlcheck

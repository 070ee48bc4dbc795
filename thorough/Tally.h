// The count a run ends with: a routine is faulty when any part found a
// fault in it, its own parts or a whole-run part naming it.
#pragma once

#include "thorough/Run.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace thorough {

struct Tally {
    std::size_t subjects = 0;  // the routines (or functions) run
    std::size_t faulty = 0;    // of them, those with a fault in any part
    std::size_t warnings = 0;
    bool unattributed = false; // a whole-run part faulted without naming a routine
    bool anyFault() const { return faulty > 0 || unattributed; }
};

// Counts `reports`; `isSubject` tells a subject's report from a whole-run part's.
Tally tally(const std::vector<RoutineReport>& reports, const std::function<bool(const std::string&)>& isSubject);

// "63 routines: 61 ok, 2 faulty", with "; a whole-run part faulty" when one
// named no routine; `noun` is "routine" or "function".
std::string tallyLine(const Tally& tally, const std::string& noun);

} // namespace thorough

// Runs the tasks of a run (one routine each, or a whole-run part) in up to
// N lane processes at once. A lane is a plain fork of the caller that takes
// the next task not yet taken, runs it (the task itself runs its own
// supervised child), hands its encoded result back on a pipe and takes the
// next, until none is left. The caller gets each result as it arrives and
// may stop the run: the lanes are then told to stop (SIGTERM, which each
// lane forwards to the child it supervises before it removes what that
// child left), waited for, and no further task starts.
//
// Lanes take tasks in order, so with one lane the tasks run one after the
// other as before. A lane is killed with its parent (parent-death signal).
// POSIX only.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace thorough {

// The processors this process may run on (its affinity), at least 1.
int availableCores();

// Runs task(i) for i in [0, count) in min(jobs, count) lanes. `arrived` is
// called in the caller's process as each result comes, in the order they
// come; it returns true to stop the run. Returns every result by index:
// none for a task that did not run (stopped) or whose lane died before it
// handed the result over.
std::vector<std::optional<std::string>> runInLanes(std::size_t count, int jobs,
                                                   const std::function<std::string(std::size_t)>& task,
                                                   const std::function<bool(std::size_t, const std::string&)>& arrived);

} // namespace thorough

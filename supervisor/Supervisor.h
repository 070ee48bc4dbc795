// Runs a body of work in a forked child process and lets the parent alone
// decide the verdict: whatever the child does (ends early with any code,
// dies by a signal, closes its output, hangs in a call), the parent prints
// one line naming what was under way and gives exit code 1. Only a verdict
// the child reached (its body returned) and wrote gives that body's code.
//
// Use, once or many times in one process (sequentially):
//
//     supervisor::Supervision how;
//     how.command = "all";
//     how.callLimit = options.timeout;              // seconds, 0: none
//     how.removable = {tempPath + "ful"};           // what the parent may delete
//     const supervisor::Outcome outcome = supervisor::runSupervised(how,
//         [&](std::ostream& out, supervisor::Whereabouts& where) {
//             where.setLoading(path); bind(path); where.setLoading({});
//             where.setInput("Mid('abc', -1, 3)");   // before a call, if wanted
//             out << "All tests pass!\n";
//             return 0;
//         }, std::cout);
//     return outcome.outputFailed ? 2 : outcome.code;
//
// In the child: standard output (file descriptor 1) is a pipe to the parent,
// who copies it to `out` as it comes; the body's stream is a second pipe, so
// a library that closes standard output cannot take the verdict with it. The
// stream flushes the C streams before each write and the parent reads the
// library's pipe first, so the library's lines keep their place; a line of
// the body never continues an unfinished line of the library. Standard
// error is shared. The child's working directory and $TMPDIR are its
// private directory (see Supervision::writable).
// The calling thread is bound to the page's main slot; other threads that
// call the library bind themselves (Whereabouts::bindThisThread(worker)).
// An exception leaving the body prints its message and gives 2. The child
// ends with _exit: no exit handler or library destructor runs in it.
//
// In the parent: SIGINT, SIGTERM, SIGHUP and SIGQUIT are forwarded to the
// child; once it is gone, the registered files are removed and the parent
// ends by the same signal (the shell's usual code). SIGPIPE is ignored while
// the child runs, so a closed output is a failed write, not a silent death.
// POSIX only; no Qt, no engine.
#pragma once

#include "supervisor/Whereabouts.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace supervisor {

struct Outcome {
    int code = 1;
    bool verdict = false;        // the child reached its verdict
    std::string line;            // the parent's own line, as printed; empty for none
    bool overLimit = false;      // a call (or the loading) went over the time limit
    std::string stuckRoutine;    // the routine of that call; empty for the loading
    bool outputFailed = false;   // writing to `out` failed at some point
    std::string outputError;     // why, as the system said it
    int outputErrno = 0;         // and its number: EPIPE for a reader that went away
};

struct Supervision {
    std::string command;           // written to the page before the body runs
    // Seconds one call may stay in progress, less the time its thread waited
    // for a processor (a busy machine's), and never over ten times that in
    // all; 0: no limit.
    double callLimit = 60;
    double afterVerdict = 10;      // seconds the child may take to end after its verdict
    // Seconds a child told to stop (a call over the limit, a forwarded
    // signal) may take before it is killed; unset: 6, 2 for a nested run.
    std::optional<double> stopSeconds;
    // Registered paths the parent removes only when they start with one of
    // these (a library that scribbles over the page must not pick files).
    std::vector<std::string> removable;
    // Failed to start (no pipe, no fork): this code with the line.
    int setUpFailure = 2;
    // The child's standard output is a pipe to the parent (else it is left
    // as it is, and only the body's stream is copied to `out`).
    bool captureStandardOutput = true;
    // After a forwarded signal and the clean-up, the parent ends by that
    // signal; else it goes on and classifies the child's end as usual.
    bool endByForwardedSignal = true;
    // Replaces the line for a child that ended without a verdict: given the
    // wait status and the supervisor's own line.
    std::function<std::string(int status, const std::string& line)> describeEnd;
    // The input under way, rendered by the parent, for a call over the limit
    // when the child wrote no text of it to the page (rendering every input
    // before its call would cost the child more than the call).
    std::function<std::string()> inputText;
    // Unless the sandbox is off for this process (supervisor/Sandbox.h), the
    // child runs in a private directory of its own, also its $TMPDIR, and
    // may write only there and beneath these directories.
    std::vector<std::string> writable;
    // Called in the parent once the child has ended, before its private
    // directory is removed, for what the child left there to be taken;
    // also before the parent ends by a forwarded signal (no verdict then).
    std::function<void(const std::string& directory, const Outcome& outcome)> collect;
};

using Body = std::function<int(std::ostream& out, Whereabouts& where)>;

// With a page of the caller's, readable after the run, or a fresh one. A
// run started inside a supervised child (current() is set) writes to that
// page too, so the outermost parent sees where its grandchildren are.
Outcome runSupervised(const Supervision& how, const Body& body, std::ostream& out);
Outcome runSupervised(Whereabouts& where, const Supervision& how, const Body& body, std::ostream& out);

// Ends this process at once with `code`, as the verdict when it is a
// supervised child: for a body that cannot return because threads are still
// inside the library. Flush the body's stream first.
[[noreturn]] void endNow(int code);

// The parent's line for a child that ended without a verdict ("The library
// aborted in routine ValidateStringInRE (signal 6).") or for a call over the
// limit ("Routine CDOWLong did not return within 60 s."). Exposed for tests.
std::string endedText(const Whereabouts& where, int status);
std::string overLimitText(const CallInProgress& call, double seconds, const std::string& input);

// "60 s", "0.5 s".
std::string secondsText(double seconds);

} // namespace supervisor

// The calls a child made, in order, in a mapping shared with its parent:
// written by the child before each call of the library under test, read
// by the parent when a finding shows only after earlier calls (a routine
// that keeps its last answer, or an error flag, between calls).
//
// Two halves: when the one in use is full, the other is emptied and taken.
// The log therefore holds at least half its size of the latest calls; the
// oldest are given up first.
#pragma once

#include "bindings/Signature.h"
#include "thorough/Inputs.h"

#include <cstddef>
#include <string>
#include <vector>

namespace thorough {

// A call as the log gives it back: the routine by name, its input.
struct LoggedCall {
    std::string routine;
    Input input;
};

class CallLog {
public:
    CallLog();
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // In the child: `input` of `signature` about to be called.
    void append(const bindings::Signature& signature, const Input& input);
    // In the parent, after the child ended: the calls logged, oldest first.
    std::vector<LoggedCall> calls() const;
    void clear();

private:
    struct Page;
    Page* page_;
};

} // namespace thorough

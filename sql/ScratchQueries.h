// Inside the module: the queries of a question (sql/DeclaredCalls.h) run in
// a scratch database of a private engine root, in supervised copies of
// this process, one after the other.
#pragma once

#include "sql/DeclaredCalls.h"

namespace sqlcheck {

struct ScratchAnswers {
    EngineRun run;
    // A signal forwarded to the copies (an interrupt from the user): the
    // queries after it were not asked, and the caller ends by it once it
    // has cleaned up. 0: none.
    int interruptedBy = 0;
};

// Throws Failure when the engine cannot be used.
ScratchAnswers answerInScratchDatabase(const EngineQuestion& question);

} // namespace sqlcheck

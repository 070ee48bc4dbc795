// Inside the engine-backed module: a load on the engine (sql/DeclaredCalls.h,
// EngineLoad) in one supervised copy of this process: N attachments at once
// on threads of their own, each going over the queries from a place of its
// own, or one attachment with the copy's heap sampled between batches. The
// whole load is one marked call: a query that hangs passes its limit.
#pragma once

#include "sql/DeclaredCalls.h"

namespace udr {

// Throws Failure when the engine cannot be used.
sqlcheck::LoadRun loadInScratchDatabase(const sqlcheck::EngineQuestion& question, const sqlcheck::EngineLoad& load);

} // namespace udr

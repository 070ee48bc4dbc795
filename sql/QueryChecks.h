// The catalogue's rows as queries: each call of an entry as one prepared
// query on one attachment, its result judged as the direct run judges it.
#pragma once

#include "sql/Client.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace catalogue {
struct Call;
}

namespace sqlcheck {

class SharedEntry;

// Every call of the catalogue prepared on one attachment.
class QuerySuite {
public:
    QuerySuite(Attachment& attachment, std::string tempPath);

    // One pass, 0..66 in order. Throws Failure
    // "Error executing function #<i>, <name> (through the database engine)"
    // at the first entry that fails; an engine error raised by an entry's
    // query gives the same message, then ": " and the engine's message.
    // `progress`, when given, holds the entry under way.
    void run(SharedEntry* progress = nullptr);

    // One query call outside the catalogue (the debug output routines); a
    // result that is not an integer reads as 0.
    static int32_t callInteger(Attachment& attachment, std::string_view routine, const std::vector<Param>& args);

private:
    struct Prepared {
        Statement statement;
        std::vector<Param> params; // the arguments that are not literals
        const catalogue::Call* call;
    };
    Attachment& attachment_;
    std::string tempPath_;
    std::vector<std::vector<Prepared>> entries_;
};

// The direct run's name of a failing entry, marked as coming through the engine.
std::string failureThroughTheEngine(int32_t entry);

} // namespace sqlcheck

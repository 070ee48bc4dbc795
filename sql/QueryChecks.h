// The catalogue checks as queries: each entry's calls with the inputs and
// expectations of the direct checks, and the suite that runs them in
// catalogue order on one attachment.
#pragma once

#include "sql/Client.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sqlcheck {

class SharedEntry;

// The two fixture dates, passed as TIMESTAMP literals.
enum class Fixture { Date97, Date98 };

using Arg = std::variant<int32_t, double, std::string_view, Fixture>;

namespace expect {
struct Integer { int32_t value; };
struct Double { double value; };
struct Text { std::string_view value; };
struct FirstChar { char value; };
struct TempPath {};                                  // the harness's temporary directory text
struct Day { int mday; int mon; int year; };         // decoded: tm_mday, tm_mon from 0, tm_year from 1900
struct Equals { Fixture fixture; };                  // both words of the date
struct Anything {};                                  // not examined
} // namespace expect

using Expectation = std::variant<expect::Integer, expect::Double, expect::Text, expect::FirstChar, expect::TempPath,
                                 expect::Day, expect::Equals, expect::Anything>;

struct Call {
    std::string_view routine;
    std::vector<Arg> args;
    Expectation expected;
};

// No calls: the entry passes without one (no routine of that name is bound).
struct QueryCheck {
    std::vector<Call> calls;
};

const std::vector<QueryCheck>& queryChecks(); // indexed by catalogue index

// "SELECT "<routine>"(?, TIMESTAMP '...', ...) FROM RDB$DATABASE".
std::string queryText(const Call& call);

// Whether a fetched cell meets the expectation, compared as the direct checks compare.
bool meets(const Cell& cell, const Expectation& expected, const std::string& tempPath);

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

    // One query call outside the catalogue (the debug output routines).
    static int32_t callInteger(Attachment& attachment, std::string_view routine, const std::vector<Arg>& args);

private:
    struct Prepared {
        Statement statement;
        std::vector<Param> params; // the arguments that are not literals
        const Call* call;
    };
    Attachment& attachment_;
    std::string tempPath_;
    std::vector<std::vector<Prepared>> entries_;
};

} // namespace sqlcheck

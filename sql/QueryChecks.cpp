#include "sql/QueryChecks.h"

#include "catalogue/Catalogue.h"
#include "sql/Declarations.h"
#include "sql/Module.h"
#include "sql/SharedEntry.h"
#include "support/Failure.h"

#include <ctime>
#include <span>
#include <utility>

namespace sqlcheck {

namespace {

using catalogue::Arg;
using catalogue::Call;
using catalogue::Expectation;
using catalogue::Fixture;
using namespace catalogue::expect;

// Must name the same day as fixtureDay, since one supplies the argument and the other the expected
// result.
std::string literal(Fixture fixture)
{
    return fixture == Fixture::Date98 ? "TIMESTAMP '1998-01-01 00:00:00'" : "TIMESTAMP '1997-01-01 00:00:00'";
}

std::tm fixtureDay(Fixture fixture)
{
    // Years count from 1900 and months from 0, so 98 with the zeroed month is January 1998; the
    // zeroed time fields mean midnight.
    std::tm tm{};
    tm.tm_mday = 1;
    tm.tm_year = fixture == Fixture::Date98 ? 98 : 97;
    return tm;
}

// The arguments that are bound as parameters: all but the date literals.
std::vector<Param> paramsOf(std::span<const Arg> args)
{
    // Parameters keep the argument order, one for each question mark from queryText. Arguments 5,
    // Date98, "a" give the list "?, TIMESTAMP '1998-01-01 00:00:00', ?" and two parameters, 5 and
    // "a".
    std::vector<Param> params;
    for (const Arg& arg : args)
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, const char*>)
                    params.emplace_back(std::string_view(value));
                else if constexpr (!std::is_same_v<T, Fixture>)
                    params.emplace_back(value);
            },
            arg);
    return params;
}

// "SELECT "<routine>"(<argument>, ...) FROM RDB$DATABASE".
std::string selectText(std::string_view routine, const std::vector<std::string>& arguments)
{
    std::string sql = "SELECT " + quoteIdentifier(routine) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        sql += (i > 0 ? ", " : "") + arguments[i];
    // RDB$DATABASE is the system table with a single row, so the select yields one result row.
    return sql + ") FROM RDB$DATABASE";
}

// The fixture dates as TIMESTAMP literals, every other argument a parameter.
std::string queryText(std::string_view routine, std::span<const Arg> args)
{
    std::vector<std::string> arguments;
    for (const Arg& arg : args) {
        const auto* fixture = std::get_if<Fixture>(&arg);
        arguments.push_back(fixture != nullptr ? literal(*fixture) : "?");
    }
    return selectText(routine, arguments);
}

bool sameDay(const ISC_TIMESTAMP& date, const Day& want)
{
    // The decoding function takes a non-const pointer, hence the copy.
    ISC_TIMESTAMP copy = date;
    std::tm tm{};
    isc_decode_timestamp(&copy, &tm);
    // Only the calendar day counts here; the time of day is ignored, unlike in sameDate.
    return tm.tm_mday == want.mday && tm.tm_mon == want.mon && tm.tm_year == want.year;
}

bool sameDate(const ISC_TIMESTAMP& date, Fixture fixture)
{
    std::tm day = fixtureDay(fixture);
    ISC_TIMESTAMP expected{};
    isc_encode_timestamp(&day, &expected);
    // Both halves must match, so the right day with a time other than midnight fails.
    return date.timestamp_date == expected.timestamp_date && date.timestamp_time == expected.timestamp_time;
}

// Whether a fetched cell meets the expectation, compared as the direct run compares.
bool meets(const Cell& cell, const Expectation& expected, const std::string& tempPath)
{
    // A null result reads as the empty text, and as no date at all.
    static const std::string Empty;
    // A null cell therefore meets a Text expectation of "" but fails FirstChar, which needs at
    // least one character.
    const auto* text = cell.null ? &Empty : std::get_if<std::string>(&cell.value);
    const auto* integer = std::get_if<int32_t>(&cell.value);
    const auto* real = std::get_if<double>(&cell.value);
    const auto* date = std::get_if<ISC_TIMESTAMP>(&cell.value);
    // The type of the expectation selects the branch at compile time, and a cell of another type
    // fails rather than being converted. Doubles must be exactly equal. Unread accepts whatever
    // was fetched, while an expectation type without a branch would fail.
    return std::visit(
        [&](const auto& want) -> bool {
            using W = std::decay_t<decltype(want)>;
            if constexpr (std::is_same_v<W, Integer>)
                return integer != nullptr && *integer == want.value;
            else if constexpr (std::is_same_v<W, Double>)
                return real != nullptr && *real == want.value;
            else if constexpr (std::is_same_v<W, Text>)
                return text != nullptr && *text == want.value;
            else if constexpr (std::is_same_v<W, FirstChar>)
                return text != nullptr && !text->empty() && (*text)[0] == want.value;
            else if constexpr (std::is_same_v<W, TempPath>)
                return text != nullptr && *text == tempPath;
            else if constexpr (std::is_same_v<W, Day>)
                return date != nullptr && sameDay(*date, want);
            else if constexpr (std::is_same_v<W, Equals>)
                return date != nullptr && sameDate(*date, want.fixture);
            else
                return std::is_same_v<W, Unread>;
        },
        expected);
}

} // namespace

std::string failureThroughTheEngine(int32_t entry)
{
    return catalogue::entryFailure(entry) + std::string(ThroughTheEngine);
}

QuerySuite::QuerySuite(Attachment& attachment, std::string tempPath)
    : attachment_(attachment), tempPath_(std::move(tempPath))
{
    Transaction transaction(attachment_);
    for (int32_t index = 0; index < catalogue::CatalogueSize; ++index) {
        std::vector<Prepared>& calls = entries_.emplace_back();
        for (const Call& call : catalogue::catalogueEntry(index).calls()) {
            const std::span<const Arg> args = call.args.view();
            calls.push_back({Statement(attachment_, transaction, queryText(bindings::routineName(call.routine), args)),
                             paramsOf(args), &call});
        }
    }
    transaction.commit();
}

void QuerySuite::run(SharedEntry* progress)
{
    Transaction transaction(attachment_);
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        // Set before the entry's first query, so that if the process dies inside the routine, the
        // caller can still read which entry was running.
        if (progress != nullptr)
            progress->set(static_cast<int32_t>(index));
        for (Prepared& prepared : entries_[index]) {
            const std::string message = failureThroughTheEngine(static_cast<int32_t>(index));
            Cell cell;
            try {
                cell = prepared.statement.fetchOne(transaction, prepared.params);
            } catch (const Failure& error) {
                // The engine refuses some wrong results itself (a NaN, say): the entry failed all the same.
                throw Failure(message + ": " + error.what());
            }
            // A later call of the same entry runs only when the earlier one was right.
            if (!meets(cell, prepared.call->expected, tempPath_))
                throw Failure(message);
        }
    }
    // Reached only after a full pass. Clearing the entry keeps a later end of the process from
    // being blamed on the last one.
    if (progress != nullptr)
        progress->set(SharedEntry::None);
    // A Failure thrown above skips this commit.
    transaction.commit();
}

int32_t QuerySuite::callInteger(Attachment& attachment, std::string_view routine, const std::vector<Param>& args)
{
    Transaction transaction(attachment);
    // One question mark per argument: two arguments give "(?, ?)" and none gives "()".
    Statement statement(attachment, transaction, selectText(routine, std::vector<std::string>(args.size(), "?")));
    const Cell cell = statement.fetchOne(transaction, args);
    transaction.commit();
    const auto* value = std::get_if<int32_t>(&cell.value);
    return value != nullptr ? *value : 0;
}

} // namespace sqlcheck

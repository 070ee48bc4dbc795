#include "sql/QueryChecks.h"

#include "sql/SharedEntry.h"

#include "engine/Catalogue.h"
#include "engine/Samples.h"
#include "sql/Declarations.h"
#include "support/Failure.h"

#include <ctime>
#include <utility>

namespace sqlcheck {

namespace {

using namespace expect;

constexpr Fixture D97 = Fixture::Date97;
constexpr Fixture D98 = Fixture::Date98;

using namespace engine::samples;

QueryCheck one(Call call) { return QueryCheck{{std::move(call)}}; }
QueryCheck noCall() { return QueryCheck{}; }

std::string literal(Fixture fixture)
{
    return fixture == Fixture::Date98 ? "TIMESTAMP '1998-01-01 00:00:00'" : "TIMESTAMP '1997-01-01 00:00:00'";
}

std::tm fixtureDay(Fixture fixture)
{
    std::tm tm{};
    tm.tm_mday = 1;
    tm.tm_year = fixture == Fixture::Date98 ? 98 : 97;
    return tm;
}

// The arguments that are bound as parameters: all but the date literals.
std::vector<Param> paramsOf(const std::vector<Arg>& args)
{
    std::vector<Param> params;
    for (const Arg& arg : args)
        std::visit(
            [&](const auto& value) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, Fixture>)
                    params.emplace_back(value);
            },
            arg);
    return params;
}

std::string entryName(std::size_t index)
{
    return "function #" + std::to_string(index) + ", " + std::string(engine::FuncNames[index]);
}

} // namespace

const std::vector<QueryCheck>& queryChecks()
{
    static const std::vector<QueryCheck> table = {
        /* 0 */ one({"AddMonth", {D98, 1}, Day{1, 1, 98}}),
        /* 1 */ one({"AddYear", {D98, 1}, Day{1, 0, 99}}),
        /* 2 */ one({"AgeInDays", {D97, D98}, Integer{365}}),
        /* 3 */ one({"AgeInDaysThreshold", {D97, D98, 0, 0, 6, 1}, Integer{6}}),
        /* 4 */ one({"AgeInMonths", {D97, D98}, Integer{12}}),
        /* 5 */ one({"AgeInMonthsThreshold", {D97, D98, 0, 0, 6, 1}, Integer{6}}),
        /* 6 */ one({"AgeInWeeks", {D97, D98}, Integer{52}}),
        /* 7 */ one({"AgeInWeeksThreshold", {D97, D98, 0, 0, 6, 1}, Integer{6}}),
        /* 8 */ one({"CDOWLong", {D98}, Text{"Thursday"}}),
        /* 9 */ one({"CDOWShort", {D98}, Text{"Thu"}}),
        /* 10 */ one({"CMonthLong", {D98}, Text{"January"}}),
        /* 11 */ one({"CMonthShort", {D98}, Text{"Jan"}}),
        /* 12 */ one({"DayOfMonth", {D98}, Integer{1}}),
        /* 13 */ one({"DayOfWeek", {D98}, Integer{5}}),
        /* 14 */ one({"DayOfYear", {D98}, Integer{1}}),
        /* 15 */ one({"MaxDate", {D98, D97}, Equals{D98}}),
        /* 16 */ one({"MinDate", {D98, D97}, Equals{D97}}),
        /* 17 */ one({"Month", {D98}, Integer{1}}),
        /* 18 */ one({"Quarter", {D98}, Integer{1}}),
        /* 19 */ one({"StripDate", {D98}, Anything{}}),
        /* 20 */ one({"StripTime", {D98}, Equals{D98}}),
        /* 21 */ one({"WeekOfYear", {D98}, Integer{53}}),
        /* 22 */ one({"WOY", {D98}, Text{"199753"}}),
        /* 23 */ one({"Year", {D98}, Integer{1998}}),
        /* 24 */ one({"YearOfYear", {D98}, Integer{1997}}),
        /* 25 */ one({"Character", {13}, FirstChar{'\r'}}),
        /* 26 */ one({"CRLF", {}, Text{"\r\n"}}),
        /* 27 */ noCall(),
        /* 28 */ noCall(),
        /* 29 */ noCall(),
        /* 30 */ one({"FindWord", {"Hello world", 0}, Text{"Hello"}}),
        /* 31 */ one({"FindWordIndex", {"Hello world", 5}, Integer{6}}),
        /* 32 */ one({"Left", {"Hello world", 3}, Text{"Hel"}}),
        /* 33 */ one({"lrTrim", {Padded}, Text{"Hello world"}}),
        /* 34 */ one({"lTrim", {Padded}, Text{"Hello world   "}}),
        /* 35 */ one({"Mid", {"Hello world", 3, 4}, Text{"lo w"}}),
        /* 36 */ one({"PadLeft", {"Hello", " ", 10}, Text{"     Hello"}}),
        /* 37 */ one({"PadRight", {"Hello", " ", 10}, Text{"Hello     "}}),
        /* 38 */ one({"ProperCase", {"hello world"}, Text{"Hello World"}}),
        /* 39 */ noCall(),
        /* 40 */ one({"Right", {"Hello World", 5}, Text{"World"}}),
        /* 41 */ one({"rTrim", {Padded}, Text{"   Hello world"}}),
        /* 42 */ one({"StringLength", {"Hello"}, Integer{5}}),
        /* 43 */ noCall(),
        /* 44 */ one({"StripString", {"Hello 234 World", "34 "}, Text{"Hello2World"}}),
        /* 45 */ one({"SubStr", {"World", "hello World"}, Integer{6}}),
        /* 46 */ one({"GenerateFormattedName", {NameFormat, "Mr.", "John", "", "Smith", "Esq."},
                      Text{"Mr. John Smith, Esq."}}),
        /* 47 */ one({"ValidateNameFormat", {NameFormat}, Integer{1}}),
        /* 48 */ one({"ValidateRegularExpression", {""}, Integer{1}}),
        /* 49 */ one({"ValidateStringInRE", {"", ""}, Integer{1}}),
        /* 50 */ one({"Debug", {"Hello world"}, Integer{0}}),
        /* 51 */ noCall(),
        /* 52 */ one({"IBTempPath", {}, TempPath{}}),
        /* 53 */ one({"ValidateCycleExpression", {"and 3 or >=5 $2000", 0}, Integer{1}}),
        /* 54 */ one({"EvaluateCycleExpression", {"and 12 $20000", 0, D97, D98, 20000.0}, Integer{1}}),
        /* 55 */ one({"EvaluateExpression", {Expression, Variables}, Text{"TRUE"}}),
        /* 56 */ one({"DollarVal", {35.689}, Text{"$35.69"}}),
        /* 57 */ one({"FixedPoint", {35.689, 3}, Text{"35.689"}}),
        /* 58 */ one({"Modulo", {3, 2}, Integer{1}}),
        /* 59 */ one({"IsDivisibleBy", {4, 2}, Integer{1}}),
        /* 60 */ one({"RoundFloat", {45.689, 1.0}, Double{46.0}}),
        /* 61 */ one({"Truncate", {45.689}, Integer{45}}),
        /* 62 */ one({"IBPassword", {SamplePassword}, Text{ExpectedPassword}}),
        /* 63 */ one({"DoubleAbs", {-31.0}, Double{31.0}}),
        /* 64 */ QueryCheck{{{"IntegerAbs", {-10}, Integer{10}}, {"IntegerAbs", {10}, Integer{10}}}},
        /* 65 */ one({"LineWrap", {WrapSample, 0, 20}, Text{"This is the way the "}}),
        /* 66 */ QueryCheck{{{"GenerateSndxIndex", {"Smith"}, Text{"S5300"}},
                             {"GenerateSndxIndex", {"Bremner"}, Text{"B6560"}}}},
    };
    return table;
}

std::string queryText(const Call& call)
{
    std::string sql = "SELECT " + quoteIdentifier(call.routine) + "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i > 0)
            sql += ", ";
        const auto* fixture = std::get_if<Fixture>(&call.args[i]);
        sql += fixture != nullptr ? literal(*fixture) : "?";
    }
    return sql + ") FROM RDB$DATABASE";
}

bool meets(const Cell& cell, const Expectation& expected, const std::string& tempPath)
{
    if (std::holds_alternative<Anything>(expected))
        return true;
    // A null result reads as the empty text, and as no date at all.
    static const std::string Empty;
    const auto* text = cell.null ? &Empty : std::get_if<std::string>(&cell.value);
    const auto* integer = std::get_if<int32_t>(&cell.value);
    const auto* real = std::get_if<double>(&cell.value);
    const auto* date = std::get_if<ISC_TIMESTAMP>(&cell.value);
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
            else if constexpr (std::is_same_v<W, Day>) {
                if (date == nullptr)
                    return false;
                ISC_TIMESTAMP copy = *date;
                std::tm tm{};
                isc_decode_timestamp(&copy, &tm);
                return tm.tm_mday == want.mday && tm.tm_mon == want.mon && tm.tm_year == want.year;
            } else if constexpr (std::is_same_v<W, Equals>) {
                if (date == nullptr)
                    return false;
                std::tm day = fixtureDay(want.fixture);
                ISC_TIMESTAMP fixture{};
                isc_encode_timestamp(&day, &fixture);
                return date->timestamp_date == fixture.timestamp_date && date->timestamp_time == fixture.timestamp_time;
            } else
                return true;
        },
        expected);
}

QuerySuite::QuerySuite(Attachment& attachment, std::string tempPath)
    : attachment_(attachment), tempPath_(std::move(tempPath))
{
    Transaction transaction(attachment_);
    for (const QueryCheck& check : queryChecks()) {
        std::vector<Prepared>& calls = entries_.emplace_back();
        for (const Call& call : check.calls)
            calls.push_back({Statement(attachment_, transaction, queryText(call)), paramsOf(call.args), &call});
    }
    transaction.commit();
}

void QuerySuite::run(SharedEntry* progress)
{
    Transaction transaction(attachment_);
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (progress != nullptr)
            progress->set(static_cast<int32_t>(index));
        for (Prepared& prepared : entries_[index]) {
            const std::string message = "Error executing " + entryName(index) + " (through the database engine)";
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
    if (progress != nullptr)
        progress->set(SharedEntry::None);
    transaction.commit();
}

int32_t QuerySuite::callInteger(Attachment& attachment, std::string_view routine, const std::vector<Arg>& args)
{
    const Call call{routine, args, Anything{}};
    Transaction transaction(attachment);
    Statement statement(attachment, transaction, queryText(call));
    const Cell cell = statement.fetchOne(transaction, paramsOf(args));
    transaction.commit();
    const auto* value = std::get_if<int32_t>(&cell.value);
    return value != nullptr ? *value : 0;
}

} // namespace sqlcheck

#include "declarations/Inputs.h"

#include "bindings/ibase.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

namespace declarations {

using bindings::Parameter;
using bindings::Type;
using bindings::Value;

namespace {

constexpr uint32_t Noon = 432000000u;      // time-of-day ticks of 1/10000 s
constexpr uint32_t LastTick = 863999999u;

ISC_QUAD dateOf(int year, int month, int day, uint32_t time = 0)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    ISC_QUAD date{};
    ibase::isc_encode_date(&tm, &date);
    date.time = time;
    return date;
}

struct CivilDay {
    int year, month, day;
};

// Both ends of the server's range, the day its count starts from and the
// days around it, the start of the host calendar, century and leap days,
// month ends.
constexpr CivilDay EdgeDays[] = {
    {2000, 2, 29}, {1, 1, 1},     {9999, 12, 31}, {1858, 11, 17}, {1858, 11, 16}, {1858, 11, 18},
    {1899, 12, 30}, {1900, 1, 1}, {1900, 2, 28},  {1900, 3, 1},   {2004, 2, 29},  {1998, 1, 31},
    {1999, 12, 31}, {2000, 1, 1}, {1752, 9, 14},  {2100, 2, 28},
};

std::string everyByte(std::size_t most)
{
    std::string bytes;
    for (int c = 1; c <= 255 && bytes.size() < most; ++c)
        bytes += static_cast<char>(c);
    return bytes;
}

std::vector<Value> textEdges(const Parameter& p)
{
    const std::size_t n = static_cast<std::size_t>(p.length);
    std::vector<std::string> texts = {"Hello world", "", "a", " ", "   ", "  lead", "trail  ", "HeLLo WoRLD 123",
                                      "12345", "-1.5", "a,b;c'd\"e", std::string(n, 'x'), everyByte(n)};
    if (p.type == Type::VarChar)
        texts.push_back(std::string("a\0b", 3));
    std::vector<Value> values;
    for (std::string& text : texts) {
        if (text.size() > n)
            text.resize(n);
        values.emplace_back(std::move(text));
    }
    return values;
}

template <class T>
std::vector<Value> numbers(std::initializer_list<T> list)
{
    return std::vector<Value>(list.begin(), list.end());
}

} // namespace

std::vector<Value> edgeValues(const Parameter& p, const Declared& declared)
{
    std::vector<Value> values;
    switch (p.type) {
    case Type::SmallInt:
        values = numbers<int16_t>({1, 0, -1, 2, 3, 10, 100, 255, -32768, 32767});
        break;
    case Type::Integer:
        values = numbers<int32_t>({1, 0, -1, 2, 3, 7, 10, 100, 255, 256, 1000, 65535, -1000,
                                   std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()});
        break;
    case Type::BigInt:
        values = numbers<int64_t>({1, 0, -1, 10, 1000000, 1000000000000000000, -1000000000000000000,
                                   std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()});
        break;
    case Type::Double:
        values = numbers<double>({1.5, 0.0, -0.0, 1, -1, 0.5, -0.5, 2.5, -2.5, 1.005, 3.141592653589793, 100, 1e10, -1e10,
                                  1e300, -1e300, 1e-300, std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()});
        break;
    case Type::Float:
        values = numbers<float>({1.5f, 0.0f, -0.0f, 1, -1, 0.5f, 2.5f, -2.5f, 1e30f, -1e30f, 1e-30f,
                                 std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()});
        break;
    case Type::Date:
        for (const CivilDay& d : EdgeDays)
            for (uint32_t time : {0u, Noon, LastTick})
                values.emplace_back(dateOf(d.year, d.month, d.day, time));
        break;
    case Type::SqlDate:
        for (const CivilDay& d : EdgeDays)
            values.emplace_back(dateOf(d.year, d.month, d.day).date);
        break;
    case Type::SqlTime:
        values = numbers<uint32_t>({Noon, 0u, 1u, 10000u, LastTick});
        break;
    case Type::Text:
    case Type::Char:
    case Type::VarChar: values = textEdges(p); break;
    case Type::Void:
    case Type::Blob: break;
    }
    if (declared.nullAllowed)
        values.emplace_back(std::monostate{});
    return values;
}

std::vector<Arguments> edgeCases(const Declaration& declaration)
{
    const auto& parameters = declaration.signature.parameters;
    std::vector<std::vector<Value>> edges;
    Arguments ordinary;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        edges.push_back(edgeValues(parameters[i], declaration.arguments[i]));
        if (edges.back().empty())
            edges.back().emplace_back(std::monostate{});
        ordinary.push_back(edges.back().front());
    }
    std::vector<Arguments> cases = {ordinary};
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (declaration.returnsParameter == static_cast<int>(i + 1))
            continue;
        for (std::size_t k = 1; k < edges[i].size(); ++k) {
            Arguments one = ordinary;
            one[i] = edges[i][k];
            cases.push_back(std::move(one));
        }
    }
    return cases;
}

namespace {

std::string randomText(std::size_t most, std::mt19937_64& random)
{
    std::uniform_int_distribution<std::size_t> shortOrLong(0, 3);
    const std::size_t cap = shortOrLong(random) == 0 ? most : std::min<std::size_t>(most, 16);
    std::string text(std::uniform_int_distribution<std::size_t>(0, cap)(random), ' ');
    const bool printable = shortOrLong(random) != 0;
    std::uniform_int_distribution<int> bytes(printable ? 32 : 1, printable ? 126 : 255);
    for (char& c : text)
        c = static_cast<char>(bytes(random));
    return text;
}

Value randomValue(const Parameter& p, const Declared& declared, std::mt19937_64& random)
{
    std::uniform_int_distribution<int> coin(0, 1);
    if (declared.nullAllowed && std::uniform_int_distribution<int>(0, 19)(random) == 0)
        return std::monostate{};
    // Half the time an edge value, so that edges meet in combination.
    if (coin(random) == 0) {
        std::vector<Value> edges = edgeValues(p, declared);
        if (!edges.empty())
            return edges[std::uniform_int_distribution<std::size_t>(0, edges.size() - 1)(random)];
    }
    const bool small = coin(random) == 0;
    switch (p.type) {
    case Type::SmallInt:
        return static_cast<int16_t>(small ? std::uniform_int_distribution<int>(-300, 300)(random)
                                          : std::uniform_int_distribution<int>(-32768, 32767)(random));
    case Type::Integer:
        return small ? std::uniform_int_distribution<int32_t>(-1000, 1000)(random)
                     : std::uniform_int_distribution<int32_t>()(random);
    case Type::BigInt:
        return small ? std::uniform_int_distribution<int64_t>(-100000, 100000)(random)
                     : std::uniform_int_distribution<int64_t>()(random);
    case Type::Double:
    case Type::Float: {
        const double magnitude = std::uniform_real_distribution<double>(-1, 1)(random)
                                 * std::pow(10.0, std::uniform_int_distribution<int>(small ? -3 : -30, small ? 4 : 30)(random));
        if (p.type == Type::Float)
            return static_cast<float>(magnitude);
        return magnitude;
    }
    case Type::Date:
    case Type::SqlDate: {
        static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int year = small ? std::uniform_int_distribution<int>(1850, 2150)(random)
                               : std::uniform_int_distribution<int>(1, 9999)(random);
        const int month = std::uniform_int_distribution<int>(1, 12)(random);
        const int day = std::uniform_int_distribution<int>(1, MonthDays[month - 1])(random);
        const uint32_t time = std::uniform_int_distribution<uint32_t>(0, LastTick)(random);
        ISC_QUAD date = dateOf(year, month, day, time);
        if (p.type == Type::SqlDate)
            return date.date;
        return date;
    }
    case Type::SqlTime: return std::uniform_int_distribution<uint32_t>(0, LastTick)(random);
    case Type::Text:
    case Type::Char:
    case Type::VarChar: return randomText(static_cast<std::size_t>(p.length), random);
    case Type::Void:
    case Type::Blob: break;
    }
    return std::monostate{};
}

} // namespace

Arguments randomCase(const Declaration& declaration, std::mt19937_64& random)
{
    Arguments arguments;
    for (std::size_t i = 0; i < declaration.signature.parameters.size(); ++i)
        arguments.push_back(randomValue(declaration.signature.parameters[i], declaration.arguments[i], random));
    return arguments;
}

} // namespace declarations

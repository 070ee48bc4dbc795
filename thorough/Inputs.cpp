#include "thorough/Inputs.h"

#include "thorough/CivilDates.h"
#include "thorough/Grammars.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <limits>
#include <string>
#include <string_view>

namespace thorough {
namespace {

using bindings::isText;
using bindings::Type;
using bindings::Value;

// The caller names T so that every item lands in the same alternative of Value. domainFor and
// sameValue go by that alternative, so a plain int among int16_t values would count as another
// type.
template <class T>
std::vector<Value> valuesOf(std::initializer_list<T> items)
{
    std::vector<Value> values;
    for (const T& item : items)
        values.emplace_back(item);
    return values;
}

std::vector<Value> textsOf(const std::vector<std::string>& texts)
{
    return {texts.begin(), texts.end()};
}

// ---- integers --------------------------------------------------------------

constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();

// Needs low <= high. Three draws in four come from a small span and are then clamped, so a narrow
// range gets its bounds often: for int16_t, about two thirds of the draws from -100000 to 100000
// end up as INT16_MIN or INT16_MAX.
int64_t anyInteger(Random& random, int64_t low, int64_t high)
{
    // Mostly small values, where the edges of most routines are.
    switch (random.below(4)) {
    case 0: return std::clamp<int64_t>(random.between(-20, 20), low, high);
    case 1: return std::clamp<int64_t>(random.between(-300, 300), low, high);
    case 2: return std::clamp<int64_t>(random.between(-100000, 100000), low, high);
    default: return random.between(low, high);
    }
}

Domain integerDomain()
{
    Domain domain;
    domain.edges = valuesOf<int32_t>({0, 1, -1, 2, 3, 5, 7, 10, 11, 12, 100, 255, 256, -2, -7, -100,
                                      Min32, Max32, Min32 + 1, Max32 - 1});
    domain.typical = int32_t{3};
    domain.random = [](Random& random) { return Value{static_cast<int32_t>(anyInteger(random, Min32, Max32))}; };
    return domain;
}

// An integer within [low, high]; the edges that fall outside are dropped.
Domain boundedIntegerDomain(int32_t low, int32_t high, int32_t typical)
{
    Domain domain = integerDomain();
    // std::get throws on any other alternative, so this relies on integerDomain listing int32_t
    // values throughout.
    std::erase_if(domain.edges, [&](const Value& v) { return std::get<int32_t>(v) < low || std::get<int32_t>(v) > high; });
    // The bounds are added whatever the filter kept, so a range that cuts off the extremes still
    // has its own ends tried: from Min32 to 1048576, the high end stands in for Max32 and Max32 -
    // 1.
    domain.edges.emplace_back(low);
    domain.edges.emplace_back(high);
    domain.typical = typical;
    domain.random = [low, high](Random& random) { return Value{static_cast<int32_t>(anyInteger(random, low, high))}; };
    return domain;
}

Domain smallIntDomain()
{
    Domain domain;
    domain.edges = valuesOf<int16_t>({0, 1, -1, 2, 7, 10, 100, 255, -100, INT16_MIN, INT16_MAX});
    domain.typical = int16_t{3};
    domain.random = [](Random& random) {
        return Value{static_cast<int16_t>(anyInteger(random, INT16_MIN, INT16_MAX))};
    };
    return domain;
}

Domain bigIntDomain()
{
    Domain domain;
    domain.edges = valuesOf<int64_t>({0, 1, -1, 2, 10, 100, Min32, Max32, int64_t{Max32} + 1, int64_t{Min32} - 1,
                                      INT64_MIN, INT64_MAX});
    domain.typical = int64_t{3};
    domain.random = [](Random& random) {
        // Raw 64-bit patterns are nearly all huge, so half the draws go through anyInteger to keep
        // small values frequent.
        return Value{random.chance(0.5) ? anyInteger(random, Min32, Max32) : static_cast<int64_t>(random.bits())};
    };
    return domain;
}

// ---- doubles ---------------------------------------------------------------

// Finite only: the server passes no NaN and no infinity (a query that makes
// one is refused before the call).

double anyDouble(Random& random)
{
    // Dividing whole draws gives exact ties, such as 5 / 2 = 2.5, and decimals without an exact
    // binary form, such as 1005 / 1000 = 1.005. The powers of ten spread the magnitudes, where a
    // uniform draw would stay near the top of its range.
    switch (random.below(7)) {
    case 0: return static_cast<double>(random.between(-100, 100));
    case 1: return static_cast<double>(random.between(-2000, 2000)) / 2;        // halves
    case 2: return static_cast<double>(random.between(-1000000, 1000000)) / 1000; // three decimals
    case 3: return static_cast<double>(random.between(-100000, 100000)) / 100;   // cents
    case 4: return (random.unit() * 2 - 1) * std::pow(10.0, static_cast<double>(random.between(-20, 20)));
    case 5: return (random.unit() * 2 - 1) * std::pow(10.0, static_cast<double>(random.between(-300, 300)));
    default: {
        // Any finite bit pattern.
        double value;
        // A pattern with all exponent bits set is an infinity or a NaN. That is one in 2048, so a
        // second round is rare; those values are covered by the edges of doubleDomain.
        do {
            const uint64_t bits = random.bits();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        return value;
    }
    }
}

Domain doubleDomain()
{
    using limits = std::numeric_limits<double>;
    Domain domain;
    domain.edges = valuesOf<double>({0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 1.5, 2.5, -2.5, 0.125, 1.005, 2.675, 35.689,
                                     -1234.567, 0.001, -0.001, 1e15, 4503599627370496.5, 9007199254740993.0, 1e22,
                                     1e300, -1e300, 1e-300, limits::min(), limits::denorm_min(), -limits::denorm_min(),
                                     limits::max(), -limits::max(), 2147483647.5, -2147483648.5, 2147483648.0});
    domain.typical = 35.689;
    domain.random = [](Random& random) { return Value{anyDouble(random)}; };
    return domain;
}

Domain floatDomain()
{
    using limits = std::numeric_limits<float>;
    Domain domain;
    domain.edges = valuesOf<float>({0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.5f, -2.5f, 1.005f, 1e30f, limits::min(),
                                    limits::denorm_min(), limits::max(), -limits::max()});
    domain.typical = 35.5f;
    domain.random = [](Random& random) {
        float value;
        do
            value = static_cast<float>(anyDouble(random));
        while (!std::isfinite(value));
        return Value{value};
    };
    return domain;
}

// ---- dates -----------------------------------------------------------------

struct DayRange {
    int32_t first; // 1/1/1
    int32_t last;  // 12/31/9999
};

// The ends come from dateOf, so they follow its encoding and no day number is written out here.
// Both ends belong to the range.
DayRange dayRange()
{
    return {dateOf(1, 1, 1).date, dateOf(9999, 12, 31).date};
}

// Three draws in five give a fixed time, midnight, noon or the last tick, which a uniform draw
// would almost never hit. The fourth case gives whole seconds, 86399 being the last one of a day.
uint32_t anyTime(Random& random)
{
    switch (random.below(5)) {
    case 0: return 0;
    case 1: return Noon;
    case 2: return LastTick;
    case 3: return static_cast<uint32_t>(random.between(0, 86399)) * TicksPerSecond;
    default: return static_cast<uint32_t>(random.below(TicksPerDay));
    }
}

std::vector<ISC_QUAD> edgeDays()
{
    std::vector<ISC_QUAD> days = {dateOf(1, 1, 1), dateOf(9999, 12, 31)};
    // Day 0 of the ISC date count. The loop below steps the raw day number from -2 to 2, across
    // the change of sign.
    const ISC_QUAD zero = dateOf(1858, 11, 17);
    for (int offset = -2; offset <= 2; ++offset)
        days.push_back({zero.date + offset, 0});
    // Takes the last day of each month, so February gives the 29th in 1600, 2000, 2004 and 2400
    // but the 28th in the century years 1700, 1900 and 2100.
    for (const int year : {1600, 1700, 1899, 1900, 1970, 1997, 1998, 1999, 2000, 2004, 2100, 2400})
        for (const int month : {1, 2, 3, 12})
            days.push_back(dateOf(year, month, daysInMonth(year, month)));
    for (const int year : {2000, 2004, 1900, 2100, 1600})
        for (const auto& [month, day] : {std::pair{2, 28}, {3, 1}, {1, 1}})
            days.push_back(dateOf(year, month, day));
    // Must list leap years only, as the day is fixed at 29. Some of these dates are already in the
    // list from the month ends above; 1996 is new.
    for (const int year : {2000, 2004, 1996, 1600})
        days.push_back(dateOf(year, 2, 29));
    // The ends of the eight months that the year loop above leaves out, so that 1998 has all
    // twelve.
    for (const auto& [month, day] : {std::pair{4, 30}, {6, 30}, {9, 30}, {11, 30}, {5, 31}, {7, 31}, {8, 31}, {10, 31}})
        days.push_back(dateOf(1998, month, day));
    days.push_back(dateOf(1000, 1, 1));
    days.push_back(dateOf(3000, 1, 1));
    days.push_back(dateOf(1, 12, 31));
    days.push_back(dateOf(9999, 1, 1));
    return days;
}

Domain dateDomain()
{
    Domain domain;
    // Only midnights go to the edges that are combined. The 86 of them with 20 integer edges make
    // 1720 inputs, within MaxCombinations; with all three times it would be 5160, and the
    // combinations would be given up.
    for (const ISC_QUAD& day : edgeDays())
        for (const uint32_t time : {0u, Noon, LastTick})
            (time == 0 ? domain.edges : domain.moreEdges).emplace_back(ISC_QUAD{day.date, time});
    domain.typical = dateOf(1998, 1, 31, 0);
    const DayRange range = dayRange();
    // The generator outlives this function, so it holds its own copy of the edges and not a
    // reference to the local domain.
    const std::vector<Value> edges = domain.edges;
    domain.random = [range, edges](Random& random) {
        // Now and then a day next to an edge; else any day.
        if (random.chance(0.2)) {
            ISC_QUAD near = std::get<ISC_QUAD>(random.pick(edges));
            // The clamp keeps a shifted edge within the calendar: two days after 12/31/9999
            // becomes 12/31/9999 again.
            near.date = std::clamp<int32_t>(near.date + static_cast<int32_t>(random.between(-3, 3)), range.first, range.last);
            near.time = anyTime(random);
            return Value{near};
        }
        return Value{ISC_QUAD{static_cast<int32_t>(random.between(range.first, range.last)), anyTime(random)}};
    };
    return domain;
}

// The value is the bare day number, an int32_t like that of an Integer parameter, so the declared
// type is what tells the two apart.
Domain sqlDateDomain()
{
    Domain domain;
    for (const ISC_QUAD& day : edgeDays())
        domain.edges.emplace_back(day.date);
    domain.typical = dateOf(1998, 1, 31).date;
    const DayRange range = dayRange();
    domain.random = [range](Random& random) { return Value{static_cast<int32_t>(random.between(range.first, range.last))}; };
    return domain;
}

Domain sqlTimeDomain()
{
    Domain domain;
    // Besides both ends of the day, this has the first tick after midnight and the first tick of
    // the day's final second.
    domain.edges = valuesOf<uint32_t>({0u, 1u, TicksPerSecond, Noon, LastTick - TicksPerSecond + 1, LastTick});
    domain.typical = Noon;
    domain.random = [](Random& random) { return Value{anyTime(random)}; };
    return domain;
}

// ---- texts -----------------------------------------------------------------

// The bytes from `low` to `high`, as an alphabet.
std::string byteRange(int low, int high)
{
    std::string bytes;
    for (int byte = low; byte <= high; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

// A text of any of the lengths and alphabets below, its first `keep`
// characters made, its whole length in `drawn`.
std::string anyText(Random& random, std::size_t keep, std::size_t& drawn)
{
    // Letters with a blank one time in five.
    static const std::string words = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ" + std::string(13, ' ');
    static const std::string mixed = "  \t\r\nab.,-'Z9";
    static const std::string everyByte = byteRange(1, 255);
    static const std::string printable = byteRange(32, 126);
    std::size_t length;
    switch (random.below(8)) {
    case 0: length = 0; break;
    case 1: case 2: case 3: length = random.below(12); break;
    case 4: case 5: length = random.below(40); break;
    case 6: length = random.below(300); break;
    default: length = random.below(5000); break;
    }
    drawn = length;
    switch (random.below(4)) {
    case 0: return random.characters(length, words, keep);      // words and blanks
    case 1: return random.characters(length, everyByte, keep);  // every byte but NUL
    case 2: return random.characters(length, mixed, keep);      // blanks, tabs and line ends around words
    default: return random.characters(length, printable, keep); // printable ASCII
    }
}

std::string anyText(Random& random)
{
    std::size_t drawn = 0;
    return anyText(random, SIZE_MAX, drawn);
}

Domain textDomain()
{
    Domain domain;
    domain.edges = textsOf({"", "a", " ", "   ", "  Hello world  ", "Hello world", "hello WORLD", " a b ",
                            "x\ty", "\r\n", "Ab", "a  b", byteRange(1, 255)});
    for (int byte = 1; byte <= 255; ++byte)
        domain.moreEdges.emplace_back(std::string(1, static_cast<char>(byte)));
    domain.moreEdges.emplace_back(std::string(LongText, 'x'));
    std::string longWords;
    while (longWords.size() < LongText)
        longWords += "lorem ipsum ";
    longWords.resize(LongText);
    domain.moreEdges.emplace_back(longWords);
    domain.moreEdges.emplace_back(std::string(LongText, ' '));
    domain.typical = std::string("Hello world");
    domain.random = [](Random& random) { return Value{anyText(random)}; };
    domain.cutText = [](Random& random, std::size_t keep, std::size_t& drawn) { return anyText(random, keep, drawn); };
    return domain;
}

// A text domain of a grammar: its own edges and generator, with the plain
// text domain's edges and random bytes mixed in.
Domain grammarDomain(std::vector<std::string> edges, std::string (*generate)(Random&))
{
    Domain domain = textDomain();
    std::vector<Value> own = textsOf(edges);
    domain.moreEdges.insert(domain.moreEdges.begin(), domain.edges.begin(), domain.edges.end());
    domain.edges = own;
    domain.typical = own.front();
    domain.cutText = nullptr;
    domain.random = [generate](Random& random) {
        return Value{random.chance(0.9) ? generate(random) : anyText(random)};
    };
    return domain;
}

// Goes by name and position alone; domainFor checks that the result suits the declared type. The
// order of the tests counts: a later test for the same routine without an index takes the
// positions the earlier one left. No value means the type's domain applies.
std::optional<Domain> routineDomain(std::string_view routine, std::size_t index)
{
    namespace g = grammars;
    if (routine == "ValidateNameFormat" || (routine == "GenerateFormattedName" && index == 0))
        return grammarDomain(g::nameFormatEdges(), g::nameFormat);
    if (routine == "GenerateFormattedName")
        return grammarDomain({"", "Mr.", "John", "J", "Smith", "Esq."}, g::namePart);
    if (routine == "EvaluateExpression")
        return index == 0 ? grammarDomain(g::expressionEdges(), g::expression)
                          : grammarDomain(g::variablesEdges(), g::variables);
    if ((routine == "ValidateCycleExpression" || routine == "EvaluateCycleExpression") && index == 0)
        return grammarDomain(g::cycleExpressionEdges(), g::cycleExpression);
    if ((routine == "ValidateCycleExpression" || routine == "EvaluateCycleExpression") && index == 1) {
        // Only the typical value 0 survives from the bounded domain; edges and generator are
        // replaced, so that nine draws in ten fall between -1 and 4 instead of across all
        // integers.
        Domain units = boundedIntegerDomain(Min32, Max32, 0);
        units.edges = valuesOf<int32_t>({0, 1, 2, 3, -1, 4, Min32, Max32});
        units.random = [](Random& random) {
            return Value{static_cast<int32_t>(random.chance(0.9) ? random.between(-1, 4) : anyInteger(random, Min32, Max32))};
        };
        return units;
    }
    if (routine == "ValidateRegularExpression" || (routine == "ValidateStringInRE" && index == 1))
        return grammarDomain(g::regularExpressionEdges(), g::regularExpression);
    if (routine == "ValidateStringInRE")
        return grammarDomain(g::matchedTextEdges(), g::matchedText);
    if (routine == "GenerateSndxIndex")
        return grammarDomain(g::surnameEdges(), g::surname);
    // A width makes a text of that many characters: a 2 GiB result would
    // cost both libraries 2 GiB and say nothing a 100 KiB one does not.
    if ((routine == "PadLeft" || routine == "PadRight") && index == 2)
        return boundedIntegerDomain(Min32, 1 << 20, 12);
    return std::nullopt;
}

Domain typeDomain(Type type)
{
    switch (type) {
    case Type::Integer: return integerDomain();
    case Type::Double: return doubleDomain();
    case Type::Date: return dateDomain();
    case Type::Text: return textDomain();
    case Type::SmallInt: return smallIntDomain();
    case Type::BigInt: return bigIntDomain();
    case Type::Float: return floatDomain();
    case Type::SqlDate: return sqlDateDomain();
    case Type::SqlTime: return sqlTimeDomain();
    // A declared CHAR or VARCHAR holds texts as a CSTRING does; the caller
    // cuts them to the declared length.
    case Type::Char: case Type::VarChar: return textDomain();
    case Type::Void: case Type::Blob: break;
    }
    // One empty value as the single edge keeps the product in addEdges from becoming zero, so the
    // other arguments are still combined.
    Domain none;
    none.typical = std::monostate{};
    none.edges = {std::monostate{}};
    none.random = [](Random&) { return Value{std::monostate{}}; };
    return none;
}

// Full combinations of the edges while there are at most this many.
constexpr std::size_t MaxCombinations = 3000;

} // namespace

bool sameValue(const Value& a, const Value& b)
{
    // Checked first because std::get below throws when b holds another alternative.
    if (a.index() != b.index())
        return false;
    return std::visit([&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        // The bytes are compared because == calls 0.0 and -0.0 equal. NaNs need the separate test,
        // as two of them may differ in their payload bits.
        if constexpr (std::is_floating_point_v<T>)
            return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
        else
            return x == y;
    }, a);
}

bool sameInput(const Input& a, const Input& b)
{
    // With both ends given, inputs of different length are unequal and nothing is read past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameValue);
}

Input fittedToDeclared(const bindings::Signature& signature, Input input)
{
    for (std::size_t i = 0; i < input.size() && i < signature.parameters.size(); ++i) {
        const bindings::Parameter& p = signature.parameters[i];
        auto* text = std::get_if<std::string>(&input[i]);
        if (text != nullptr && isText(p.type) && p.length > 0 && text->size() > static_cast<std::size_t>(p.length))
            text->resize(static_cast<std::size_t>(p.length));
    }
    return input;
}

std::vector<Input> eachOnce(std::vector<Input> inputs)
{
    std::vector<Input> once;
    for (Input& input : inputs)
        if (std::none_of(once.begin(), once.end(), [&](const Input& seen) { return sameInput(seen, input); }))
            once.push_back(std::move(input));
    return once;
}

namespace {

Domain domainOfType(const bindings::Signature& signature, std::size_t index)
{
    Domain byType = typeDomain(signature.parameters.at(index).type);
    // The bundled library reads a null date as day 0: its routines meet one.
    if (signature.parameters[index].type == Type::Date && bindings::tableRow(signature) != nullptr)
        byType.moreEdges.emplace_back(std::monostate{});
    // A routine of another library may share a name without the types.
    if (auto own = routineDomain(signature.name, index); own && own->typical.index() == byType.typical.index())
        return *own;
    return byType;
}

} // namespace

Domain domainFor(const bindings::Signature& signature, std::size_t index)
{
    Domain domain = domainOfType(signature, index);
    // A text that fills its buffer to the last byte, early among the edges:
    // a read past the buffer faults on it every time.
    const bindings::Parameter& p = signature.parameters[index];
    if (isText(p.type) && p.length > 0)
        domain.moreEdges.insert(domain.moreEdges.begin(), std::string(static_cast<std::size_t>(p.length), 'x'));
    return domain;
}

InputSource::InputSource(const bindings::Signature& signature, uint64_t seed)
    : signature_(signature), random_(routineSeed(seed, signature.name))
{
    for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
        domains_.push_back(domainFor(signature, i));
        lengthRelated_.push_back(signature.parameters[i].type == Type::Integer && !routineDomain(signature.name, i));
        const bindings::Parameter& p = signature.parameters[i];
        kept_.push_back(isText(p.type) && p.length > 0 ? static_cast<std::size_t>(p.length) : 0);
    }
    addEdges();
}

void InputSource::addEdges()
{
    const std::size_t count = domains_.size();
    Input typical;
    for (const Domain& domain : domains_)
        typical.push_back(domain.typical);
    // A routine without parameters still gets one input, the empty one, so it is called.
    if (count == 0) {
        edges_.push_back({});
        return;
    }
    std::size_t combinations = 1;
    // Capping at 3001 at each step keeps the product from overflowing with many arguments, and
    // 3001 itself means too many. Three integers give 20 * 20 = 400, then 8000, capped to 3001.
    for (const Domain& domain : domains_)
        combinations = std::min(combinations * domain.edges.size(), MaxCombinations + 1);
    if (combinations <= MaxCombinations) {
        // Every combination, the last argument varying fastest.
        std::vector<std::size_t> at(count, 0);
        for (std::size_t n = 0; n < combinations; ++n) {
            Input input;
            for (std::size_t i = 0; i < count; ++i)
                input.push_back(domains_[i].edges[at[i]]);
            edges_.push_back(std::move(input));
            // Counts like an odometer: the last index moves on, and one that runs out returns to 0
            // and carries to its left. Sizes 2 and 3 give 00, 01, 02, 10, 11, 12.
            for (std::size_t i = count; i-- > 0;) {
                if (++at[i] < domains_[i].edges.size())
                    break;
                at[i] = 0;
            }
        }
    } else {
        // Too many to combine, so each edge is tried with the other arguments at their typical
        // value. Two dates need 86 + 86 = 172 inputs instead of 7396.
        for (std::size_t i = 0; i < count; ++i)
            for (const Value& edge : domains_[i].edges) {
                Input input = typical;
                input[i] = edge;
                edges_.push_back(std::move(input));
            }
    }
    for (std::size_t i = 0; i < count; ++i)
        for (const Value& edge : domains_[i].moreEdges) {
            Input input = typical;
            input[i] = edge;
            edges_.push_back(std::move(input));
        }
}

Input InputSource::random()
{
    Input input;
    input.reserve(domains_.size());
    // The first text's length as drawn, before any cut.
    std::optional<std::size_t> textLength;
    for (std::size_t i = 0; i < domains_.size(); ++i) {
        const Domain& domain = domains_[i];
        std::optional<std::size_t> drawn; // the length of a text made cut
        if (random_.chance(0.15) && !domain.edges.empty()) {
            input.push_back(random_.pick(domain.edges));
        } else if (kept_[i] > 0 && domain.cutText) {
            std::size_t length = 0;
            input.emplace_back(domain.cutText(random_, kept_[i], length));
            drawn = length;
        } else {
            input.push_back(domain.random(random_));
        }
        auto* text = std::get_if<std::string>(&input.back());
        if (text == nullptr)
            continue;
        if (!textLength)
            textLength = drawn.value_or(text->size());
        if (kept_[i] > 0 && text->size() > kept_[i])
            text->resize(kept_[i]);
    }
    // Positions and counts near the length of the routine's first text.
    if (textLength) {
        const auto length = static_cast<int64_t>(*textLength);
        for (std::size_t i = 0; i < input.size(); ++i)
            if (lengthRelated_[i] && random_.chance(0.35))
                input[i] = static_cast<int32_t>(random_.between(-2, length + 2));
    }
    return input;
}

} // namespace thorough

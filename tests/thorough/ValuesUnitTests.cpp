// The thorough run's own units: generated inputs, values as text and back,
// argument places, shrinking and the child's record.
#include "bindings/FaultGuard.h"
#include "bindings/RoutineId.h"
#include "bindings/Signature.h"
#include "bindings/ibase.h"
#include "support/Failure.h"
#include "thorough/Calls.h"
#include "thorough/CivilDates.h"
#include "thorough/InputBytes.h"
#include "thorough/Inputs.h"
#include "thorough/ReportWire.h"
#include "thorough/Oracles.h"
#include "thorough/ServerFrame.h"
#include "thorough/Shrink.h"
#include "thorough/ValueText.h"
#include "thorough/Wire.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <set>

#include <unistd.h>

namespace thorough {
namespace {

using bindings::Type;
using bindings::Value;

// Binds the client library before the first test body runs. dateOf and civilOf call through that
// binding, so dates may be built inside tests but not in static initialisers, which run before
// SetUp.
class ClientLibrary : public ::testing::Environment {
public:
    void SetUp() override { ibase::bindClientLibrary(); }
};
// There is no main here to register the environment, so a static initialiser does it. googletest
// takes ownership of the object and deletes it; the pointer only gives the initialiser something
// to set.
const auto* const client = ::testing::AddGlobalTestEnvironment(new ClientLibrary);

const bindings::Signature& signatureOf(const char* name)
{
    // The result refers to the entry that was found, so no signature is copied. An unknown name
    // throws, which fails the one test that asked instead of dereferencing null.
    const bindings::Signature* signature = bindings::findSignature(bindings::tarnwellSignatures(), name);
    if (signature == nullptr)
        throw std::logic_error(name);
    return *signature;
}

std::vector<Input> randomInputs(const bindings::Signature& signature, uint64_t seed, int count)
{
    // Edges come first and the random draws follow from the same source, so the list holds `count`
    // inputs on top of the edges. A test that needs a share of the list must measure its size, not
    // use `count`.
    InputSource source(signature, seed);
    std::vector<Input> inputs = source.edges();
    for (int i = 0; i < count; ++i)
        inputs.push_back(source.random());
    return inputs;
}

bool sameInputs(const std::vector<Input>& a, const std::vector<Input>& b)
{
    // The four-iterator form makes lists of different lengths unequal; with three, a shorter
    // second list would be read past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameInput);
}

// ---- inputs ----------------------------------------------------------------

TEST(Inputs, AreTheSameForTheSameSeedAndRoutine)
{
    for (const bindings::Signature& signature : bindings::tarnwellSignatures()) {
        SCOPED_TRACE(signature.name);
        // Each call builds its own source, so the equality holds only if the seed and the
        // signature alone decide the draws.
        EXPECT_TRUE(sameInputs(randomInputs(signature, 7, 300), randomInputs(signature, 7, 300)));
    }
}

TEST(Inputs, DifferForAnotherSeed)
{
    const bindings::Signature& left = signatureOf("Left");
    // One differing input is enough here. The edges may be equal for both seeds, so it is the 50
    // draws that have to tell them apart.
    EXPECT_FALSE(sameInputs(randomInputs(left, 7, 50), randomInputs(left, 8, 50)));
}

// A text of a declared length is made only that long, yet with the draws
// of the whole text: the same inputs as texts drawn whole and cut, and the
// positions drawn near a text's length near the length drawn.
TEST(Inputs, MakeTheirTextsCutAsTheWholeTextsCut)
{
    for (const char* name : {"Left", "StripString"}) {
        SCOPED_TRACE(name);
        bindings::Signature whole = signatureOf(name);
        for (bindings::Parameter& p : whole.parameters)
            p.length = 0;
        bindings::Signature cut = whole;
        cut.parameters[0].length = 16;
        InputSource wholeSource(whole, 3), cutSource(cut, 3);
        for (int i = 0; i < 3000; ++i) {
            const Input made = cutSource.random();
            ASSERT_LE(std::get<std::string>(made[0]).size(), 16u);
            ASSERT_TRUE(sameInput(fittedToDeclared(cut, wholeSource.random()), made)) << "input " << i;
        }
    }
}

TEST(Inputs, GiveEveryArgumentAValueOfItsType)
{
    // A made-up signature puts nine argument types into one input, whichever types the real
    // routines happen to use.
    bindings::Signature declared{"Declared", {Type::Integer, bindings::Passing::Value}, {}};
    for (const Type type : {Type::Integer, Type::Double, Type::Date, Type::Text, Type::SmallInt, Type::BigInt,
                            Type::Float, Type::SqlDate, Type::SqlTime})
        declared.parameters.push_back({type, bindings::Passing::Reference});
    // Integer and SqlDate are both held as int32_t, hence the second 1. A Value therefore does not
    // tell its own type, and the functions that write or read one take the Type beside it.
    const std::vector<std::size_t> expected = {1, 2, 3, 4, 5, 6, 7, 1, 8}; // the Value alternative of each type
    for (const Input& input : randomInputs(declared, 3, 500)) {
        // Stops the test on a wrong count, since the loop below indexes `expected` by the input's
        // positions.
        ASSERT_EQ(input.size(), expected.size());
        for (std::size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(input[i].index(), expected[i]) << "argument " << i;
    }
}

TEST(Inputs, BeginWithTheEdges)
{
    std::set<int32_t> integers;
    std::set<std::size_t> lengths;
    std::set<int32_t> days;
    std::set<uint32_t> times;
    const InputSource left(signatureOf("Left"), 1);
    for (const Input& input : left.edges()) {
        lengths.insert(std::get<std::string>(input[0]).size());
        integers.insert(std::get<int32_t>(input[1]));
    }
    const InputSource addMonth(signatureOf("AddMonth"), 1);
    std::size_t nullDates = 0;
    for (const Input& input : addMonth.edges()) {
        // The bundled library reads a null date as day 0: its routines meet one.
        if (std::holds_alternative<std::monostate>(input[0])) {
            ++nullDates;
            continue;
        }
        days.insert(std::get<ISC_QUAD>(input[0]).date);
        times.insert(std::get<ISC_QUAD>(input[0]).time);
    }
    EXPECT_EQ(nullDates, 1u);
    // A date of a declared function, whose library says nothing of null, is never null.
    bindings::Signature declared{"AddMonth", {Type::Date, bindings::Passing::Reference},
                                 {{Type::Date, bindings::Passing::Value}, {Type::Integer, bindings::Passing::Reference}}};
    const InputSource declaredSource(declared, 1);
    for (const Input& input : declaredSource.edges())
        EXPECT_FALSE(std::holds_alternative<std::monostate>(input[0]));
    // The word a null date is written as reads back as one.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(parseArgument("null", Type::Date)));
    EXPECT_EQ(argumentWord(Value{}, Type::Date), "null");
    for (const int32_t edge : {0, 1, -1, 11, 12, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_TRUE(integers.count(edge)) << edge;
    // The table declares its texts CSTRING(1024): one of them fills that buffer.
    const auto declaredLength = static_cast<std::size_t>(bindings::TableTextLengths.argument);
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{255}, declaredLength, LongText})
        EXPECT_TRUE(lengths.count(length)) << length;
    for (const ISC_QUAD day : {dateOf(1, 1, 1), dateOf(9999, 12, 31), dateOf(1858, 11, 17), dateOf(1858, 11, 16),
                               dateOf(2000, 2, 29), dateOf(1900, 2, 28), dateOf(1998, 4, 30)})
        EXPECT_TRUE(days.count(day.date)) << day.date;
    for (const uint32_t time : {0u, Noon, LastTick})
        EXPECT_TRUE(times.count(time)) << time;
}

TEST(Inputs, CoverEveryByteInOneCharacterTexts)
{
    std::set<unsigned char> bytes;
    const InputSource source(signatureOf("lTrim"), 1);
    for (const Input& input : source.edges())
        if (const std::string& text = std::get<std::string>(input[0]); text.size() == 1)
            bytes.insert(static_cast<unsigned char>(text[0]));
    // There are 256 byte values, less the NUL, which ends a text and so cannot be a character in
    // it.
    EXPECT_EQ(bytes.size(), 255u);
}

TEST(Inputs, DrawDoublesFromTheHardCases)
{
    bool negativeZero = false, huge = false, subnormal = false, half = false;
    std::vector<Input> inputs = randomInputs(signatureOf("DollarVal"), 5, 2000);
    const InputSource source(signatureOf("DollarVal"), 5);
    inputs.insert(inputs.end(), source.edges().begin(), source.edges().end());
    for (const Input& input : inputs) {
        const double v = std::get<double>(input[0]);
        // The server passes no NaN and no infinity.
        ASSERT_TRUE(std::isfinite(v)) << v;
        negativeZero |= v == 0 && std::signbit(v);
        huge |= v == std::numeric_limits<double>::max();
        subnormal |= std::fpclassify(v) == FP_SUBNORMAL;
        half |= v == -2.5;
    }
    EXPECT_TRUE(negativeZero && huge && subnormal && half);
}

TEST(Inputs, BuildGrammarTextsForTheGrammarRoutines)
{
    // Most cycle expressions begin with an operator word or a term.
    int words = 0;
    const std::vector<Input> inputs = randomInputs(signatureOf("ValidateCycleExpression"), 9, 400);
    for (const Input& input : inputs) {
        const std::string& text = std::get<std::string>(input[0]);
        // Without a space, find gives npos and substr takes the whole text. "NOT 3" gives the head
        // "NOT", while " 3" gives an empty head and is not counted.
        const std::string head = text.substr(0, text.find(' '));
        std::string lower;
        // The cast matters for bytes above 127: where char is signed they are negative, and
        // tolower is undefined for those.
        for (const char c : head)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The test for an empty text has to come first: strchr also finds the terminating NUL, so
        // text[0] of an empty text would count as a term.
        if (lower == "and" || lower == "or" || lower == "not" || (!text.empty() && std::strchr("0123456789=<>$", text[0])))
            ++words;
    }
    // The bar is half of the whole list, edges included, and not half of the 400 draws.
    EXPECT_GT(words, static_cast<int>(inputs.size()) / 2);
}

// What the parts call with: each text no longer than declared, as the
// server passes no more, and one of exactly that length among the edges.
TEST(Inputs, FitTheDeclaredLengthsOfTheirTexts)
{
    const bindings::Signature declared{"Declared", {Type::Integer, bindings::Passing::Value},
                                       {{Type::VarChar, bindings::Passing::Reference, 16}, {Type::Char, bindings::Passing::Reference, 8}}};
    for (const bindings::Signature* signature : {&signatureOf("StripString"), &declared}) {
        SCOPED_TRACE(signature->name);
        SubjectInputs source(*signature, nullptr, 7);
        std::vector<Input> inputs = source.edges();
        const std::size_t edges = inputs.size();
        for (int i = 0; i < 2000; ++i)
            inputs.push_back(source.random());
        std::vector<std::set<std::size_t>> lengths(signature->parameters.size());
        for (std::size_t n = 0; n < inputs.size(); ++n)
            for (std::size_t i = 0; i < signature->parameters.size(); ++i) {
                const auto length = std::get<std::string>(inputs[n][i]).size();
                ASSERT_LE(length, static_cast<std::size_t>(signature->parameters[i].length)) << "argument " << i;
                if (n < edges)
                    lengths[i].insert(length);
            }
        for (std::size_t i = 0; i < signature->parameters.size(); ++i)
            EXPECT_TRUE(lengths[i].count(static_cast<std::size_t>(signature->parameters[i].length))) << "argument " << i;
        // Cut to the same text, an edge is tried once.
        for (std::size_t a = 0; a < edges; ++a)
            for (std::size_t b = a + 1; b < edges; ++b)
                ASSERT_FALSE(sameInput(inputs[a], inputs[b])) << a << " " << b;
    }
}

// The engine holds the days of the years 1 to 9999 and the times of one
// day: no generated date, nor one a shrunk input moves to, lies outside.
TEST(Inputs, HoldNoDateTheEngineCannotHold)
{
    const int32_t first = dateOf(1, 1, 1).date, last = dateOf(9999, 12, 31).date;
    const auto holdable = [&](const Value& value) {
        if (const auto* date = std::get_if<ISC_QUAD>(&value))
            return date->date >= first && date->date <= last && date->time < TicksPerDay;
        return true;
    };
    bindings::Signature declared{"Declared", {Type::Integer, bindings::Passing::Value},
                                 {{Type::Date, bindings::Passing::Reference}, {Type::SqlDate, bindings::Passing::Reference},
                                  {Type::SqlTime, bindings::Passing::Reference}}};
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (const Input& input : randomInputs(declared, 11, 20000)) {
        ASSERT_TRUE(holdable(input[0])) << std::get<ISC_QUAD>(input[0]).date << " " << std::get<ISC_QUAD>(input[0]).time;
        ASSERT_GE(std::get<int32_t>(input[1]), first);
        ASSERT_LE(std::get<int32_t>(input[1]), last);
        ASSERT_LT(std::get<uint32_t>(input[2]), TicksPerDay);
    }
    for (const ISC_QUAD edge : {dateOf(1, 1, 1), dateOf(9999, 12, 31, LastTick), dateOf(1, 12, 31, Noon)}) {
        std::vector<Value> tried;
        (void)shrink({edge}, [&](const Input& candidate) {
            tried.push_back(candidate[0]);
            return true;
        }, deadline);
        for (const Value& candidate : tried)
            EXPECT_TRUE(holdable(candidate)) << std::get<ISC_QUAD>(candidate).date;
    }
}

TEST(Inputs, FollowTheDeclaredTypesOfARoutineThatOnlySharesAName)
{
    // A routine of another library named like one of ours, with other types.
    const bindings::Signature pad{"PadLeft", {Type::Text, bindings::Passing::Reference},
                                  {{Type::Date, bindings::Passing::Reference}, {Type::Double, bindings::Passing::Value},
                                   {Type::Text, bindings::Passing::Reference}}};
    for (const Input& input : randomInputs(pad, 2, 200)) {
        ASSERT_TRUE(std::holds_alternative<ISC_QUAD>(input[0]));
        ASSERT_TRUE(std::holds_alternative<double>(input[1]));
        ASSERT_TRUE(std::holds_alternative<std::string>(input[2]));
    }
    // The same name with other parameter types is refused, while the entry from the table is
    // accepted, so the name alone does not decide.
    EXPECT_FALSE(isTarnwellRoutine(pad));
    EXPECT_TRUE(isTarnwellRoutine(signatureOf("PadLeft")));
}

// ---- values as text --------------------------------------------------------

struct TextCase {
    Value value;
    // Needed beside the value because one int32_t is written as "-3" for an Integer but as a date
    // for a SqlDate.
    Type type;
    const char* text;
};

TEST(ValueText, WritesEachKindAsTheUserReadsIt)
{
    // Midnight is left out of a date, and seconds appear only when they or the fraction are not
    // zero. 61 * 10,000 + 5 ticks is one minute, one second and five ticks, hence 0:01:01.0005.
    const std::vector<TextCase> cases = {
        {int32_t{-3}, Type::Integer, "-3"},
        {2.5, Type::Double, "2.5"},
        {-0.0, Type::Double, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), Type::Double, "nan"},
        {-std::numeric_limits<double>::infinity(), Type::Double, "-inf"},
        {1e300, Type::Double, "1e+300"},
        {dateOf(1998, 1, 31), Type::Date, "1/31/1998"},
        {dateOf(1998, 1, 31, Noon), Type::Date, "1/31/1998 12:00"},
        {dateOf(1, 1, 1, LastTick), Type::Date, "1/1/0001 23:59:59.9999"},
        {dateOf(2000, 2, 29, 61 * TicksPerSecond + 5), Type::Date, "2/29/2000 0:01:01.0005"},
        {std::string("Hello world"), Type::Text, "'Hello world'"},
        {std::string("it's \\ \t\r\n\x01\xff"), Type::Text, "'it\\'s \\\\ \\t\\r\\n\\x01\\xff'"},
        {std::monostate{}, Type::Text, "null"},
        {int16_t{-7}, Type::SmallInt, "-7"},
        {int32_t{dateOf(1998, 1, 31).date}, Type::SqlDate, "1/31/1998"},
        {Noon, Type::SqlTime, "12:00"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(valueText(c.value, c.type), c.text);
}

TEST(ValueText, WritesEachKindInTheSqlStyle)
{
    const std::vector<std::tuple<Value, Type, int, std::string>> cases = {
        {std::monostate{}, Type::Integer, 0, "NULL"},
        {std::string("it's\x01"), Type::VarChar, 0, "'it''s\\x01'"},
        {std::string(50, 'a'), Type::Text, 0, "'" + std::string(20, 'a') + "'... (50 bytes)"},
        {dateOf(2000, 2, 28, Noon), Type::Date, 0, "2/28/2000 12:00:00.0000"},
        {dateOf(1, 1, 1), Type::Date, 0, "1/1/1"},
        {dateOf(1998, 1, 31).date, Type::SqlDate, 0, "1/31/1998"},
        {uint32_t{LastTick}, Type::SqlTime, 0, "23:59:59.9999"},
        {int64_t{-123400}, Type::BigInt, 4, "-12.3400"},
        {int32_t{5}, Type::Integer, 2, "0.05"},
        {0.1, Type::Double, 0, "0.10000000000000001"},
    };
    for (const auto& [value, type, scale, expected] : cases)
        EXPECT_EQ(sqlText(value, type, scale), expected);
}

TEST(ValueText, CutsLongTextsAndSaysHowLong)
{
    // The last argument limits the characters shown. The dots stand outside the closing quote, so
    // they cannot be taken for part of the text, and the length given is that of the full text.
    EXPECT_EQ(valueText(std::string(70000, 'x'), Type::Text, 3), "'xxx'... (70,000 characters)");
}

TEST(ValueText, WritesACallAsTheUserReadsIt)
{
    EXPECT_EQ(callText(signatureOf("Left"), {std::string("Hello world"), int32_t{3}}), "Left('Hello world', 3)");
    EXPECT_EQ(callText(signatureOf("AddMonth"), {dateOf(1998, 1, 31), int32_t{1}}), "AddMonth(1/31/1998, 1)");
    // A call without arguments keeps its parentheses.
    EXPECT_EQ(callText(signatureOf("CRLF"), {}), "CRLF()");
}

TEST(ValueText, ReadsBackEveryGeneratedArgument)
{
    for (const bindings::Signature& signature : bindings::tarnwellSignatures()) {
        SCOPED_TRACE(signature.name);
        for (const Input& input : randomInputs(signature, 11, 200))
            for (std::size_t i = 0; i < input.size(); ++i) {
                // The signature supplies the type for both directions, so that writing and reading
                // agree on the form of the word.
                const Type type = signature.parameters[i].type;
                const Value back = parseArgument(argumentWord(input[i], type), type);
                // sameValue is used because == would not do: the generated doubles include NaN,
                // which is unequal to itself. The message cuts the value at 80 characters so that
                // a long text does not flood the report.
                ASSERT_TRUE(sameValue(back, input[i])) << valueText(input[i], type, 80);
            }
    }
}

TEST(ValueText, ReadsTheWrittenFormsOfDatesAndNumbers)
{
    EXPECT_TRUE(sameValue(parseArgument("1/31/1998", Type::Date), Value{dateOf(1998, 1, 31)}));
    EXPECT_TRUE(sameValue(parseArgument("1/31/1998 12:00", Type::Date), Value{dateOf(1998, 1, 31, Noon)}));
    EXPECT_TRUE(sameValue(parseArgument("2/29/2000 23:59:59.9999", Type::Date), Value{dateOf(2000, 2, 29, LastTick)}));
    EXPECT_TRUE(sameValue(parseArgument("1/1/1 0:00:00.5", Type::Date), Value{dateOf(1, 1, 1, 5000)}));
    EXPECT_TRUE(sameValue(parseArgument("+7", Type::Integer), Value{int32_t{7}}));
    EXPECT_TRUE(sameValue(parseArgument("-0", Type::Double), Value{-0.0}));
    EXPECT_TRUE(sameValue(parseArgument("1e300", Type::Double), Value{1e300}));
    EXPECT_TRUE(sameValue(parseArgument("", Type::Text), Value{std::string()}));
}

TEST(ValueText, RefusesWhatIsNotOfTheKindAndSaysWhatItShouldBe)
{
    const std::vector<std::tuple<const char*, Type, const char*>> cases = {
        {"2/30/1999", Type::Date, "'2/30/1999' is not a date (m/d/yyyy"},
        {"1/1/10000", Type::Date, "is not a date"},
        {"1/1/1998 24:00", Type::Date, "is not a date"},
        {"1/1/1998 ", Type::Date, "is not a date"},
        {"abc", Type::Integer, "'abc' is not a whole number from -2147483648 to 2147483647"},
        {"2147483648", Type::Integer, "is not a whole number"},
        {"1.5", Type::Integer, "is not a whole number"},
        {"", Type::Integer, "is not a whole number"},
        {"1,5", Type::Double, "'1,5' is not a number"},
        {"nan", Type::Double, "'nan' is not a number (like 2.5, -0 or 1e300; the server passes no NaN and no infinity)"},
        {"-inf", Type::Double, "is not a number"},
        {"1e39", Type::Float, "is not a number"},
        {"7:60", Type::SqlTime, "is not a time of day"},
    };
    for (const auto& [text, type, message] : cases) {
        try {
            parseArgument(text, type);
            ADD_FAILURE() << text << " was read";
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(message), std::string::npos) << failure.what();
        }
    }
}

// What bash makes of the quoted word, read from a script file.
std::string throughShell(const std::string& word)
{
    // mkstemp writes the real name over the X's, so this must be an array of its own and not a
    // pointer to a literal.
    char script[] = "/tmp/thorough-quote-XXXXXX";
    const int fd = mkstemp(script);
    // printf %s adds nothing to the word, so the output can be compared byte for byte; the newline
    // only ends the command.
    const std::string text = "printf %s " + shellQuoted(word) + "\n";
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        close(fd);
    std::string out;
    if (written) {
        // popen hands its command to sh, which would interpret the quoting before bash does. With
        // the word in a file, only the path passes through sh.
        FILE* pipe = popen(("bash " + std::string(script)).c_str(), "r");
        char buffer[256];
        // fread returns 0 at the end, which ends the loop. Appending by length keeps the bytes
        // exactly as they came.
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    unlink(script);
    return out;
}

TEST(ValueText, QuotesWordsSoThatTheShellGivesThemBack)
{
    std::string everyByte;
    // The counter is an int because an unsigned char can never exceed 255 and the loop would not
    // end. Byte 0 is left out, since a shell word cannot hold it.
    for (int byte = 1; byte <= 255; ++byte)
        everyByte += static_cast<char>(byte);
    for (const std::string& word : {std::string("plain"), std::string(""), std::string("two words"), std::string("it's"),
                                    std::string("$HOME `x` \"q\" \\"), std::string("-1"), std::string("a\tb\nc"), everyByte})
        EXPECT_EQ(throughShell(word), word) << shellQuoted(word);
    // Slashes and digits need no quotes and the word stays bare; the space in the next one forces
    // them.
    EXPECT_EQ(shellQuoted("1/31/1998"), "1/31/1998");
    EXPECT_EQ(shellQuoted("1/31/1998 12:00"), "'1/31/1998 12:00'");
}

TEST(ValueText, WritesTheReproducingCommand)
{
    // The running program by its absolute path, so that the line runs from anywhere.
    const std::string program = shellQuoted(std::filesystem::canonical("/proc/self/exe").string());
    const auto one = [](const char* name, thorough::Input input) { return std::vector<Call>{{&signatureOf(name), std::move(input)}}; };
    EXPECT_EQ(reproducingCommand("/lib/x.so", "", one("AddMonth", {dateOf(1998, 1, 31), int32_t{1}})),
              program + " --library /lib/x.so call AddMonth 1/31/1998 1");
    EXPECT_EQ(reproducingCommand("/lib/x.so", "/r/y.so", one("Left", {std::string("a b"), int32_t{-1}})),
              program + " --library /lib/x.so call --reference /r/y.so Left 'a b' -1");
    // A limit other than call's own goes with the line: it decides whether a slow call hangs.
    EXPECT_EQ(reproducingCommand("/lib/x.so", "", one("AddMonth", {dateOf(1998, 1, 31), int32_t{1}}), 0.5),
              program + " --library /lib/x.so call --timeout 0.5 AddMonth 1/31/1998 1");
    // Calls in order, each after a "--"; a text "--" is an argument, as the routine's arity tells.
    const std::vector<Call> calls = {{&signatureOf("Left"), {std::string("--"), int32_t{1}}}, {&signatureOf("Year"), {dateOf(2000, 1, 1)}}};
    EXPECT_EQ(reproducingCommand("/lib/x.so", "", calls), program + " --library /lib/x.so call Left -- 1 -- Year 1/1/2000");
    EXPECT_EQ(earlierCallsText(calls), "Left('--', 1) and Year(1/1/2000)");
    EXPECT_EQ(earlierCallsText({calls[0], calls[1], calls[0], calls[1]}), "4 calls");
}

TEST(ValueText, GroupsThousands)
{
    EXPECT_EQ(groupedCount(0), "0");
    // 999 is the largest count without a comma.
    EXPECT_EQ(groupedCount(999), "999");
    EXPECT_EQ(groupedCount(4120), "4,120");
    EXPECT_EQ(groupedCount(1234567), "1,234,567");
}

// ---- argument places -------------------------------------------------------

TEST(Placement, PutsATextsNulLastBeforeAnUnreadablePage)
{
    // The tight probe's placement; the table's texts are CSTRING(1024).
    const bindings::Signature& left = signatureOf("Left");
    ServerFrame arguments(left);
    for (const std::string& text : {std::string(""), std::string("abc"), std::string(1024, 'x')}) {
        void* const* passed = arguments.place({text, int32_t{1}}, Fit::Tight);
        const char* placed = *static_cast<const char* const*>(passed[0]);
        EXPECT_EQ(std::string(placed), text);
        // Reading the byte after the NUL faults; the guard makes it a Failure.
        EXPECT_THROW(bindings::guardedCall<bindings::ResultUse::Unread>("Reader", [placed, &text] {
            return static_cast<int>(*(static_cast<const volatile char*>(placed) + text.size() + 1));
        }), Failure);
    }
}

TEST(Placement, SeesAWriteThroughAnArgument)
{
    const bindings::Signature& mid = signatureOf("Mid");
    ServerFrame arguments(mid);
    void* const* passed = arguments.place({std::string("abc"), int32_t{1}, int32_t{2}});
    EXPECT_FALSE(arguments.changed());
    **static_cast<int32_t* const*>(passed[2]) = 5;
    ASSERT_EQ(arguments.changed(), std::optional<std::size_t>(2));
    EXPECT_TRUE(sameValue(arguments.now(2), Value{int32_t{5}}));
    arguments.place({std::string("abc"), int32_t{1}, int32_t{2}});
    EXPECT_FALSE(arguments.changed());
}

// The comparison goes by parts (a long head, then the last bytes one by
// one): a write anywhere, the NUL included, shows.
TEST(Placement, SeesAWriteAnywhereInALongText)
{
    const bindings::Signature& trim = signatureOf("lTrim");
    const std::string text(1024, 'x');
    for (const std::size_t at : {std::size_t{0}, std::size_t{512}, text.size() - 65, text.size() - 64, text.size() - 1, text.size()}) {
        ServerFrame arguments(trim);
        void* const* passed = arguments.place({text});
        EXPECT_FALSE(arguments.changed());
        (*static_cast<char* const*>(passed[0]))[at] = 'y';
        EXPECT_EQ(arguments.changed(), std::optional<std::size_t>(0)) << "write at " << at;
    }
}

// What two answers under two fillings say of the result.
TEST(Placement, NamesTheBytesOfAResultLeftUnwritten)
{
    const bindings::Parameter chars{Type::Char, bindings::Passing::Reference, 6};
    const bindings::Parameter date{Type::Date, bindings::Passing::Reference};
    EXPECT_EQ(unwrittenText(std::string("x\0aaaa", 6), std::string("x\0bbbb", 6), chars),
              "leaves 4 bytes of its CHAR(6) result unwritten");
    EXPECT_EQ(unwrittenText(ISC_QUAD{100, 0x5a5a5a5a}, ISC_QUAD{100, 0xa5a5a5a5}, date),
              "leaves 4 bytes of its TIMESTAMP result unwritten");
    EXPECT_EQ(unwrittenText(std::string("ab"), std::string("abc"), chars),
              "gives another answer when the memory it is given holds other bytes: it reads memory it did not write");
    EXPECT_EQ(unwrittenText(std::string("same"), std::string("same"), chars), std::nullopt);
}

TEST(Placement, PassesANullAsANullAddress)
{
    ServerFrame arguments(signatureOf("Left"));
    void* const* passed = arguments.place({std::monostate{}, int32_t{1}});
    EXPECT_EQ(*static_cast<void* const*>(passed[0]), nullptr);
}

// A text of a declared length sits in a buffer of that size as the server
// passes it, the rest zeroed (a CHAR's blank-padded) however long the value
// placed before it was, with the unreadable page right after the buffer.
TEST(Placement, PutsADeclaredTextInABufferOfItsDeclaredSize)
{
    struct Case {
        Type type;
        std::string expected; // the whole buffer after 'abc' followed a text of the full length
    };
    const Case cases[] = {
        {Type::Text, "abc" + std::string(14, '\0')},
        {Type::VarChar, std::string("\x03\0abc", 5) + std::string(13, '\0')},
        {Type::Char, "abc" + std::string(13, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(bindings::sqlName(c.type)));
        const bindings::Signature signature{"F", {Type::Integer, bindings::Passing::Value}, {{c.type, bindings::Passing::Reference, 16}}};
        ServerFrame arguments(signature);
        arguments.place({std::string(16, 'z')});
        const auto* placed = *static_cast<const char* const*>(arguments.place({std::string("abc")})[0]);
        EXPECT_EQ(std::string(placed, c.expected.size()), c.expected);
        EXPECT_THROW(bindings::guardedCall<bindings::ResultUse::Unread>("Reader", [&] {
            return static_cast<int>(static_cast<const volatile char*>(placed)[c.expected.size()]);
        }), Failure);
        EXPECT_FALSE(arguments.changed());
    }
}

// A VARCHAR's count is a 16-bit number: its buffer begins at an even
// address, as the server's do, whatever the length, declared or tight.
TEST(Placement, PutsAVarCharAtAnEvenAddress)
{
    for (const int declared : {15, 16}) {
        const bindings::Signature signature{"F", {Type::Integer, bindings::Passing::Value}, {{Type::VarChar, bindings::Passing::Reference, declared}}};
        ServerFrame arguments(signature);
        for (const Fit fit : {Fit::Declared, Fit::Tight}) {
            for (const std::string& text : {std::string(), std::string("a"), std::string("ab"), std::string(15, 'x')}) {
                const auto* placed = *static_cast<const unsigned char* const*>(arguments.place({text}, fit)[0]);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(placed) % 2, 0u) << declared << " '" << text << "'";
                EXPECT_EQ(placed[0] | placed[1] << 8, static_cast<int>(text.size()));
            }
        }
    }
}

// ---- shrinking -------------------------------------------------------------

TEST(Shrink, FindsSmallInputsOfEachKind)
{
    // One deadline covers all the shrinks below, so a slow one leaves less time for those after
    // it.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The predicate says whether a smaller input still shows the failure. Only the q matters here,
    // so everything around it has to go.
    const Input text = shrink({std::string("Hello wqorld, this is long")}, [](const Input& in) {
        return std::get<std::string>(in[0]).find('q') != std::string::npos;
    }, deadline);
    EXPECT_TRUE(sameValue(text[0], Value{std::string("q")}));

    // 101 is the smallest integer above 100, so stopping at any larger value fails the test.
    const Input integer = shrink({int32_t{987654}}, [](const Input& in) { return std::get<int32_t>(in[0]) > 100; }, deadline);
    EXPECT_TRUE(sameValue(integer[0], Value{int32_t{101}}));

    // The lowest int32_t has no positive counterpart, so negating or halving towards zero must not
    // overflow on the way to -1.
    const Input negative = shrink({std::numeric_limits<int32_t>::min()}, [](const Input& in) { return std::get<int32_t>(in[0]) < 0; }, deadline);
    EXPECT_TRUE(sameValue(negative[0], Value{int32_t{-1}}));

    // Many small fractions satisfy the predicate, so the test asks only for a size of at most 1
    // and not for one particular value.
    const Input number = shrink({1234.5678}, [](const Input& in) { return std::get<double>(in[0]) != std::trunc(std::get<double>(in[0])); }, deadline);
    EXPECT_LE(std::fabs(std::get<double>(number[0])), 1.0);

    // A month end stays a month end, nearer 2000 and at midnight.
    const Input date = shrink({dateOf(1658, 4, 30, 12345)}, [](const Input& in) {
        const Civil c = civilOf(std::get<ISC_QUAD>(in[0]));
        return c.day == daysInMonth(c.year, c.month);
    }, deadline);
    const ISC_QUAD shrunk = std::get<ISC_QUAD>(date[0]);
    const Civil civil = civilOf(shrunk);
    EXPECT_EQ(shrunk.time, 0u);
    EXPECT_EQ(civil.day, daysInMonth(civil.year, civil.month));
    // The start is in 1658. 1999 is accepted as well as 2000, because the last day of that year is
    // also a month end close to 2000.
    EXPECT_GE(civil.year, 1999);
}

TEST(Shrink, LeavesAnInputThatFailsOnlyAsItIs)
{
    const Input input = {std::string("exact"), int32_t{42}};
    // Any change makes the predicate false, so every smaller candidate is rejected and the
    // original has to come back, not the last one tried.
    const Input same = shrink(input, [&](const Input& in) { return sameInput(in, input); }, Clock::now() + std::chrono::seconds(5));
    EXPECT_TRUE(sameInput(same, input));
}

// ---- the child's record ----------------------------------------------------

TEST(InputBytes, GiveBackEveryKindOfValue)
{
    const std::vector<Input> inputs = {
        {},
        {std::monostate{}},
        {std::string(), std::string("a\0b", 3), std::string(LongText, 'z')},
        {int32_t{-7}, 2.5, ISC_QUAD{50814, 1234}, int16_t{-3}, int64_t{1} << 40, 1.5f, uint32_t{4000000000u}},
        {std::numeric_limits<double>::quiet_NaN(), std::monostate{}, std::string("\xff\x01")},
    };
    for (const Input& input : inputs) {
        std::string bytes(inputByteSize(input), '\0');
        writeInputBytes(input, bytes.data());
        const std::optional<Input> back = readInputBytes(bytes);
        ASSERT_TRUE(back);
        EXPECT_TRUE(sameInput(*back, input));
        // Cut anywhere inside a value, it is no input.
        if (!bytes.empty()) {
            EXPECT_FALSE(readInputBytes(std::string_view(bytes).substr(0, bytes.size() - 1)));
        }
    }
}

TEST(ReportWire, CarriesEveryFieldOfAReport)
{
    const bindings::Signature& left = signatureOf("Left");
    RoutineReport report;
    report.name = "Left";
    report.cases = 12345;
    report.fault = "Left('ab', 1) gave 'b'; the reference gives 'a'";
    report.reproduce = "tarnwell-check call Left ab 1";
    report.warnings = {"one", ""};
    report.implicated = {"Mid"};
    report.notes = {"a note\nover two lines"};
    report.marks = {"reads the clock"};
    report.seconds = 0.25;
    PartOutcome values;
    values.cases = 12345;
    values.fault = Finding{.message = *report.fault,
                           .input = Input{std::string("ab"), int32_t{1}},
                           .environment = Environment{"Europe/London", "tr_TR.UTF-8"},
                           .at = -62135596800};
    values.figures = {{"calls/s", 1e6}};
    values.marks = {"reads the clock", "a second mark"};
    report.parts = {{"values", values}};
    const std::string bytes = encodeReport(left, report);
    const std::optional<RoutineReport> back = decodeReport(left, bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, report.name);
    EXPECT_EQ(back->cases, report.cases);
    EXPECT_EQ(back->fault, report.fault);
    EXPECT_EQ(back->reproduce, report.reproduce);
    EXPECT_EQ(back->warnings, report.warnings);
    EXPECT_EQ(back->implicated, report.implicated);
    EXPECT_EQ(back->notes, report.notes);
    EXPECT_EQ(back->marks, report.marks);
    EXPECT_EQ(back->seconds, report.seconds);
    ASSERT_EQ(back->parts.size(), 1u);
    ASSERT_TRUE(back->parts[0].outcome.fault && back->parts[0].outcome.fault->input);
    EXPECT_TRUE(sameInput(*back->parts[0].outcome.fault->input, *values.fault->input));
    EXPECT_EQ(back->parts[0].outcome.fault->environment, values.fault->environment);
    EXPECT_EQ(back->parts[0].outcome.fault->at, values.fault->at);
    EXPECT_EQ(back->parts[0].outcome.marks, values.marks);
    // A report cut short, or with bytes after it, is none.
    EXPECT_FALSE(decodeReport(left, std::string_view(bytes).substr(0, bytes.size() - 1)));
    EXPECT_FALSE(decodeReport(left, bytes + "x"));
}

TEST(InputBytes, RefuseWhatNoInputWrites)
{
    const std::string unknownKind = std::string("\x7f") + std::string(4, '\0');
    const std::string wrongSize = std::string("\x01\x03\0\0\0abc"); // an INTEGER of three bytes
    const std::string tooLong = std::string("\x04\xff\0\0\0abc");    // a text longer than what follows
    for (const std::string& bytes : {unknownKind, wrongSize, tooLong})
        EXPECT_FALSE(readInputBytes(bytes)) << bytes.size();
}

TEST(Wire, CarriesOutcomesThroughWhateverElseIsWritten)
{
    const bindings::Signature& left = signatureOf("Left");
    PartOutcome values;
    values.cases = 4120;
    values.fault = Finding{"Left('a', 1) gave 'b'; the reference gives 'a'", Input{std::string("a\x01 b"), int32_t{-1}}};
    values.warnings = {"a warning"};
    values.figures = {{"calls/s", 1.5e6}};
    PartOutcome other;
    other.cases = 3;
    const RecordKey key = RecordKey::fresh();
    const std::string text = "debug line\n" + encodeOutcomes(left, {{"values", values}, {"speed", other}}, key) + "more\n";

    const ReceivedOutcomes received = decodeOutcomes(left, text, key);
    EXPECT_FALSE(received.damaged);
    const auto& back = received.outcomes;
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    const PartOutcome& first = (*back)[0].outcome;
    EXPECT_EQ((*back)[0].part, "values");
    EXPECT_EQ(first.cases, 4120u);
    ASSERT_TRUE(first.fault && first.fault->input);
    EXPECT_EQ(first.fault->message, values.fault->message);
    EXPECT_TRUE(sameInput(*first.fault->input, *values.fault->input));
    EXPECT_EQ(first.warnings, values.warnings);
    EXPECT_EQ(first.figures, values.figures);
    EXPECT_FALSE((*back)[1].outcome.fault);
    EXPECT_EQ(withoutRecords(text, key), "debug line\nmore\n");
}

TEST(Wire, KeysAreFreshForEachRun)
{
    const RecordKey one = RecordKey::fresh(), two = RecordKey::fresh();
    EXPECT_EQ(one.text.size(), 32u);
    EXPECT_NE(one.text, two.text);
}

// What a library could write into the child's report by accident, and what
// the parent makes of it: a record under another key is not the run's (it
// reads as no record); one under the run's key that was cut or changed is
// damaged, never taken for the child's.
TEST(Wire, ARecordTheLibraryTouchedIsNeverTaken)
{
    const bindings::Signature& left = signatureOf("Left");
    PartOutcome passed;
    passed.cases = 10;
    PartOutcome failed = passed;
    failed.fault = Finding{"Left faulty", std::nullopt};
    const RecordKey key = RecordKey::fresh();
    const std::string record = encodeOutcomes(left, {{"values", failed}}, key);
    std::string oneByteChanged = record;
    oneByteChanged[record.size() / 2] ^= 0x20;
    std::string countChanged = record;
    countChanged.replace(countChanged.find("2:10"), 4, "2:99");
    struct Case {
        const char* what;
        std::string text;
        bool damaged;
    };
    const Case cases[] = {
        {"nothing", "a debug line\n", false},
        {"a record of another run", encodeOutcomes(left, {{"values", passed}}, RecordKey::fresh()), false},
        {"a record without a key", encodeOutcomes(left, {{"values", passed}}, {}), false},
        {"cut short", record.substr(0, record.size() - 8), true},
        {"its end cut off", record.substr(0, record.size() - 1), true},
        {"a byte changed", oneByteChanged, true},
        {"a count changed", countChanged, true},
        {"bytes written into its middle", record.substr(0, 60) + "garbage" + record.substr(60), true},
        {"the library's bytes after the start", record.substr(0, record.find('\x1f', 2) + 34) + "\n", true},
    };
    for (const Case& c : cases) {
        const ReceivedOutcomes received = decodeOutcomes(left, c.text, key);
        EXPECT_FALSE(received.outcomes) << c.what;
        EXPECT_EQ(received.damaged, c.damaged) << c.what;
    }
    // The run's own record after one that was damaged is the last word.
    const ReceivedOutcomes last = decodeOutcomes(left, oneByteChanged + record, key);
    ASSERT_TRUE(last.outcomes);
    EXPECT_TRUE((*last.outcomes)[0].outcome.fault);
}

TEST(Wire, ARecordWhoseTextHoldsItsEndMarkIsRemovedWhole)
{
    const bindings::Signature& left = signatureOf("Left");
    const RecordKey key = RecordKey::fresh();
    PartOutcome outcome;
    // A library's answer quoted in a warning may hold any bytes.
    outcome.warnings = {"gave '\x1e" "end\x1f\nnot the end'"};
    const std::string record = encodeOutcomes(left, {{"values", outcome}}, key);
    EXPECT_EQ(withoutRecords("before\n" + record + "after\n", key), "before\nafter\n");
    const ReceivedOutcomes received = decodeOutcomes(left, record, key);
    ASSERT_TRUE(received.outcomes);
    EXPECT_EQ((*received.outcomes)[0].outcome.warnings, outcome.warnings);
}

} // namespace
} // namespace thorough

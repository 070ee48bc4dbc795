#include "bindings/ibase.h"
#include "declarations/CallFrame.h"
#include "declarations/Library.h"
#include "thorough/Inputs.h"
#include "support/Failure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

using bindings::Value;
using declarations::CallFrame;
using declarations::Declaration;

// Functions of the test itself, each misbehaving in one way.
extern "C" int32_t readsOnePast(const char* text) { return text[std::strlen(text) + 1]; }
extern "C" int32_t readsByte21(const char* text) { return static_cast<const volatile char*>(text)[21]; }
extern "C" int32_t varCharReadsToZero(const char* varying) { return static_cast<int32_t>(std::strlen(varying + 2)); }
extern "C" int32_t writesItsArgument(int32_t* number) { return ++*number; }
extern "C" int32_t sumOfShortAndLong(int16_t a, const int32_t* b) { return a + *b; }

// Expects a script with no problems and returns its first declaration. If none was read, at(0)
// throws and the test fails there instead of using a missing element.
Declaration declared(const std::string& sql)
{
    const auto script = declarations::readDeclarations(sql, false);
    EXPECT_TRUE(script.problems.empty()) << script.problems[0].message;
    return script.declarations.at(0);
}

// Makes one call with a fresh frame. Without a `fault` pointer, a fault in the routine fails the
// test. With one, the fault text is handed back for the caller to check, and the returned value
// need not mean anything.
Value callOnce(const Declaration& d, void* address, const std::vector<Value>& arguments, std::string* fault = nullptr)
{
    const bindings::DynamicCall function(d.signature, address);
    CallFrame frame(d, arguments);
    const declarations::Answer answer = frame.call(function);
    if (fault != nullptr)
        *fault = answer.fault;
    else
        EXPECT_EQ(answer.fault, "");
    return answer.value;
}

// A text sits in a buffer of its declared size, zeroed after its value,
// with the unreadable page after the buffer; the tight placement ends it at
// its value's last byte.
TEST(CallFrame, ATextArgumentSitsInItsDeclaredBufferBeforeAnUnreadablePage)
{
    struct Case {
        const char* name;
        const char* sql;
        int32_t (*function)(const char*);
        std::string text;
        thorough::Fit fit;
        const char* fault;
    };
    const char* const cstring = "DECLARE EXTERNAL FUNCTION f CSTRING(20) RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';";
    const char* const varchar = "DECLARE EXTERNAL FUNCTION f VARCHAR(20) RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';";
    const std::string full(20, 'x');
    const Case cases[] = {
        {"zeros after the value", cstring, &readsOnePast, "abc", thorough::Fit::Declared, ""},
        {"the last byte is the guard's neighbour", cstring, &readsByte21, "abc", thorough::Fit::Declared,
         "Access violation in routine F"},
        {"a text of the declared length", cstring, &readsOnePast, full, thorough::Fit::Declared, "Access violation in routine F"},
        {"tight", cstring, &readsOnePast, "abc", thorough::Fit::Tight, "Access violation in routine F"},
        {"a VARCHAR read to a zero byte", varchar, &varCharReadsToZero, "", thorough::Fit::Declared, ""},
        {"a VARCHAR read to a zero byte, tight", varchar, &varCharReadsToZero, "", thorough::Fit::Tight,
         "Access violation in routine F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Declaration d = declared(c.sql);
        const bindings::DynamicCall function(d.signature, reinterpret_cast<void*>(c.function));
        CallFrame frame(d, {c.text}, c.fit);
        EXPECT_EQ(frame.call(function).fault, c.fault);
    }
}

TEST(CallFrame, AnArgumentWrittenToIsSeen)
{
    const Declaration d = declared("DECLARE EXTERNAL FUNCTION w INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';");
    // The frame is kept in a variable here, instead of using callOnce, because changedArguments is
    // asked after the call.
    const bindings::DynamicCall function(d.signature, reinterpret_cast<void*>(&writesItsArgument));
    CallFrame frame(d, {int32_t{41}});
    EXPECT_TRUE(thorough::sameValue(frame.call(function).value, Value{int32_t{42}}));
    // Arguments are counted from 1 in the message, and the declared SQL type is named with them.
    EXPECT_EQ(frame.changedArguments(), "argument 1 (INTEGER)");
}

TEST(CallFrame, ValuesAndAddressesMix)
{
    // SMALLINT travels by value and INTEGER, with no BY clause, by address. Mixing these up would
    // make the function add or follow the wrong thing. Here -2 + 40 gives 38.
    const Declaration d = declared(
        "DECLARE EXTERNAL FUNCTION s SMALLINT BY VALUE, INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm';");
    EXPECT_TRUE(thorough::sameValue(callOnce(d, reinterpret_cast<void*>(&sumOfShortAndLong), {int16_t{-2}, int32_t{40}}),
                                        Value{int32_t{38}}));
}

// Debian's two UDF libraries, called the way their scripts declare them.
class DebianLibraries : public ::testing::Test {
protected:
    // Runs once before the fixture's first test. dateOf calls isc_encode_date, which comes from
    // the client library, so the binding has to be done before any date is built.
    static void SetUpTestSuite() { ibase::bindClientLibrary(); }
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so `library_` is never used
        // while it is still null.
        if (!std::filesystem::exists(std::filesystem::path(DEBIAN_UDF_DIRECTORY) / "fbudf.so"))
            GTEST_SKIP() << "the database server's UDF libraries are not installed";
        library_ = std::make_unique<declarations::Library>(DEBIAN_UDF_DIRECTORY);
    }
    // Follows the same path as callOnce, except that the address is looked up by the library from
    // the declaration's module and entry point.
    Value call(const std::string& sql, const std::vector<Value>& arguments)
    {
        const Declaration d = declared(sql);
        const bindings::DynamicCall function = library_->bind(d);
        CallFrame frame(d, arguments);
        const declarations::Answer answer = frame.call(function);
        EXPECT_EQ(answer.fault, "");
        return answer.value;
    }
    // Made anew for each test, and it stays alive while the functions bound from it are called.
    std::unique_ptr<declarations::Library> library_;
};

ISC_QUAD dateOf(int year, int month, int day)
{
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 22 December 2026 is stored as 126, 11 and
    // 22.
    tm.tm_year = year - 1900, tm.tm_mon = month - 1, tm.tm_mday = day;
    ISC_QUAD date{};
    ibase::isc_encode_date(&tm, &date);
    return date;
}

TEST_F(DebianLibraries, ResultsOfEveryPassing)
{
    // std::monostate stands for SQL null, both as an argument and as an expected result.
    struct Case {
        const char* sql;
        std::vector<Value> arguments;
        Value expected;
    };
    // Where a declaration says RETURNS PARAMETER n, argument n is passed as null and the routine
    // fills it in. Substr counts from 1 and takes a first and a last position, so 7 and 11 pick
    // "world" out of "Hello world". The dates test the leap year rule: 2000 is divisible by 400
    // and has a 29 February, while 1900 is divisible by 100 but not by 400, so the answer is 0.
    const Case cases[] = {
        {"DECLARE EXTERNAL FUNCTION strlen CSTRING(32767) RETURNS INTEGER BY VALUE ENTRY_POINT 'IB_UDF_strlen' MODULE_NAME 'ib_udf';",
         {std::string("Hello")}, int32_t{5}},
        // FREE_IT: the result is freed after it is read.
        {"DECLARE EXTERNAL FUNCTION lower CSTRING(255) RETURNS CSTRING(255) FREE_IT ENTRY_POINT 'IB_UDF_lower' MODULE_NAME 'ib_udf';",
         {std::string("ABC def")}, std::string("abc def")},
        {"DECLARE EXTERNAL FUNCTION substr CSTRING(255), SMALLINT, SMALLINT RETURNS CSTRING(255) FREE_IT "
         "ENTRY_POINT 'IB_UDF_substr' MODULE_NAME 'ib_udf';",
         {std::string("Hello world"), int16_t{7}, int16_t{11}}, std::string("world")},
        // Descriptors, a null among them.
        {"DECLARE EXTERNAL FUNCTION invl INT BY DESCRIPTOR, INT BY DESCRIPTOR RETURNS INT BY DESCRIPTOR "
         "ENTRY_POINT 'idNvl' MODULE_NAME 'fbudf';",
         {std::monostate{}, int32_t{7}}, int32_t{7}},
        {"DECLARE EXTERNAL FUNCTION invl INT BY DESCRIPTOR, INT BY DESCRIPTOR RETURNS INT BY DESCRIPTOR "
         "ENTRY_POINT 'idNvl' MODULE_NAME 'fbudf';",
         {int32_t{3}, int32_t{7}}, int32_t{3}},
        {"DECLARE EXTERNAL FUNCTION snvl VARCHAR(100) BY DESCRIPTOR, VARCHAR(100) BY DESCRIPTOR, VARCHAR(100) BY DESCRIPTOR "
         "RETURNS PARAMETER 3 ENTRY_POINT 'sNvl' MODULE_NAME 'fbudf';",
         {std::monostate{}, std::string("second"), std::monostate{}}, std::string("second")},
        {"DECLARE EXTERNAL FUNCTION inullif INT BY DESCRIPTOR, INT BY DESCRIPTOR RETURNS INT BY DESCRIPTOR "
         "ENTRY_POINT 'iNullIf' MODULE_NAME 'fbudf';",
         {int32_t{4}, int32_t{4}}, std::monostate{}},
        // RETURNS PARAMETER n by reference: a VARCHAR filled in.
        {"DECLARE EXTERNAL FUNCTION dow TIMESTAMP, VARCHAR(15) RETURNS PARAMETER 2 ENTRY_POINT 'DOW' MODULE_NAME 'fbudf';",
         {dateOf(2026, 12, 22), std::monostate{}}, std::string("Tuesday")},
        {"DECLARE EXTERNAL FUNCTION addDay2 TIMESTAMP, INT, TIMESTAMP RETURNS PARAMETER 3 ENTRY_POINT 'addDay2' MODULE_NAME 'fbudf';",
         {dateOf(2000, 2, 28), int32_t{1}, std::monostate{}}, dateOf(2000, 2, 29)},
        {"DECLARE EXTERNAL FUNCTION isLeapYear TIMESTAMP RETURNS INT BY VALUE ENTRY_POINT 'isLeapYear' MODULE_NAME 'fbudf';",
         {dateOf(1900, 6, 1)}, int32_t{0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const Value got = call(c.sql, c.arguments);
        // On failure the index tells which type of value came back, since the value itself is not
        // printed.
        EXPECT_TRUE(thorough::sameValue(got, c.expected)) << got.index();
    }
}

TEST_F(DebianLibraries, AMissingEntryPointOrModuleIsNamed)
{
    EXPECT_THROW(
        {
            try {
                library_->bind(declared("DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE ENTRY_POINT 'nothing' MODULE_NAME 'fbudf';"));
            } catch (const Failure& failure) {
                // The message is checked in the handler and the exception is then thrown again,
                // because EXPECT_THROW has to see a Failure leave the block. If bind threw
                // nothing, the outer check would fail.
                EXPECT_EQ(std::string(failure.what()),
                          std::string("entry point \"nothing\" not found in \"") + DEBIAN_UDF_DIRECTORY + "/fbudf.so\"");
                throw;
            }
        },
        Failure);
    // Here the module itself cannot be found, and just the type of the exception is checked.
    EXPECT_THROW(library_->bind(declared(
                     "DECLARE EXTERNAL FUNCTION f RETURNS INTEGER BY VALUE ENTRY_POINT 'x' MODULE_NAME 'no_such_module';")),
                 Failure);
}

TEST(ModulePath, DirectoryOrFile)
{
    EXPECT_EQ(declarations::modulePath("/tmp", "ib_udf"), "/tmp/ib_udf.so");
    EXPECT_EQ(declarations::modulePath("/tmp", "lib.so.2"), "/tmp/lib.so.2");
    EXPECT_THROW(declarations::modulePath("/tmp", "/elsewhere/ib_udf"), declarations::Unbindable);
    EXPECT_EQ(declarations::modulePath("/tmp/no-such-file.so", "anything"), "/tmp/no-such-file.so");
}

} // namespace

// Calls by signature alone: the bundled routines through their derived
// signatures agree with the typed calls, values pass by value, and faults in
// reading a result name the routine.
#include "bindings/DynamicCall.h"
#include "bindings/Tarnwell.h"
#include "bindings/TypedCall.h"
#include "support/Failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using bindings::DynamicCall;
using bindings::Passing;
using bindings::Signature;
using bindings::Type;
using bindings::Value;

DynamicCall tarnwellCall(const char* name)
{
    const Signature* signature = bindings::findSignature(bindings::tarnwellSignatures(), name);
    EXPECT_NE(signature, nullptr) << name;
    return DynamicCall(*signature, bindings::routineAddress(name));
}

TEST(TarnwellSignatures, FollowTheRoutineTable)
{
    const auto& table = bindings::tarnwellSignatures();
    ASSERT_EQ(table.size(), 63u);
    for (const Signature& s : table) {
        EXPECT_NE(bindings::routineAddress(s.name), nullptr) << s.name;
        for (const auto& p : s.parameters)
            EXPECT_EQ(p.passing, Passing::Reference) << s.name;
    }
    const Signature* mid = bindings::findSignature(table, "Mid");
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->result.type, Type::Text);
    ASSERT_EQ(mid->parameters.size(), 3u);
    EXPECT_EQ(mid->parameters[0].type, Type::Text);
    EXPECT_EQ(mid->parameters[2].type, Type::Integer);
    EXPECT_EQ(bindings::findSignature(table, "RoundFloat")->result.passing, Passing::Value);
    EXPECT_EQ(bindings::findSignature(table, "Nothing"), nullptr);
}

struct Case {
    const char* routine;
    std::vector<Value> arguments;
    Value expected;
};

// The case as ctest and the test's own output name it.
void PrintTo(const Case& c, std::ostream* out) { *out << c.routine; }

class TarnwellByValue : public testing::TestWithParam<Case> {};

TEST_P(TarnwellByValue, AgreesWithTheRoutine)
{
    const Case& c = GetParam();
    EXPECT_EQ(tarnwellCall(c.routine).call(c.arguments), c.expected) << c.routine;
}

// The same routine through the prepared general call: a name that is no
// row of the table keeps the direct call out.
TEST_P(TarnwellByValue, DirectAndGeneralCallsAgree)
{
    const Case& c = GetParam();
    Signature general = *bindings::findSignature(bindings::tarnwellSignatures(), c.routine);
    general.name += " (general)";
    ASSERT_EQ(bindings::typedInvoker(general), nullptr);
    EXPECT_EQ(DynamicCall(general, bindings::routineAddress(c.routine)).call(c.arguments),
              tarnwellCall(c.routine).call(c.arguments)) << c.routine;
}

const ISC_QUAD Jan1998{50814, 0};

INSTANTIATE_TEST_SUITE_P(Kinds, TarnwellByValue, testing::Values(
    Case{"Mid", {std::string("Hello world"), int32_t{-1}, int32_t{3}}, std::string("Hel")},
    Case{"Modulo", {int32_t{-7}, int32_t{3}}, int32_t{-1}},
    Case{"IntegerAbs", {int32_t{-5}}, int32_t{5}},
    Case{"DoubleAbs", {-2.5}, 2.5},
    Case{"CDOWLong", {Jan1998}, std::string("Thursday")},
    Case{"StripTime", {ISC_QUAD{50814, 1234}}, Jan1998},
    Case{"CRLF", {}, std::string("\r\n")},
    Case{"StringLength", {std::monostate{}}, int32_t{0}}));

TEST(TypedCall, OnlyForATableRowsOwnShape)
{
    for (const Signature& row : bindings::tarnwellSignatures()) {
        EXPECT_NE(bindings::typedInvoker(row), nullptr) << row.name;
        if (row.parameters.empty())
            continue;
        Signature byValue = row;
        byValue.parameters[0].passing = Passing::Value;
        EXPECT_EQ(bindings::typedInvoker(byValue), nullptr) << row.name;
        Signature longer = row;
        longer.parameters.push_back(row.parameters[0]);
        EXPECT_EQ(bindings::typedInvoker(longer), nullptr) << row.name;
    }
}

TEST(DynamicCall, PassesValuesByValue)
{
    void* pow = dlsym(RTLD_DEFAULT, "pow");
    void* abs = dlsym(RTLD_DEFAULT, "abs");
    ASSERT_NE(pow, nullptr);
    ASSERT_NE(abs, nullptr);
    const Signature powSignature{"pow", {Type::Double, Passing::Value}, {{Type::Double, Passing::Value}, {Type::Double, Passing::Value}}};
    const Signature absSignature{"abs", {Type::Integer, Passing::Value}, {{Type::Integer, Passing::Value}}};
    EXPECT_EQ(DynamicCall(powSignature, pow).call({2.0, 10.0}), Value(1024.0));
    EXPECT_EQ(DynamicCall(absSignature, abs).call({int32_t{-5}}), Value(int32_t{5}));
}

// Each type that passes by value, handed back by a function of its C type.
extern "C" int16_t echoShort(int16_t v) { return v; }
extern "C" int32_t echoLong(int32_t v) { return v; }
extern "C" uint32_t echoTime(uint32_t v) { return v; }
extern "C" int64_t echoInt64(int64_t v) { return v; }
extern "C" float echoFloat(float v) { return v; }
extern "C" double echoDouble(double v) { return v; }

TEST(DynamicCall, HandsBackEveryTypeThatPassesByValue)
{
    const std::vector<std::tuple<Type, void*, Value>> cases = {
        {Type::SmallInt, reinterpret_cast<void*>(&echoShort), int16_t{-32768}},
        {Type::Integer, reinterpret_cast<void*>(&echoLong), int32_t{-7}},
        {Type::SqlDate, reinterpret_cast<void*>(&echoLong), int32_t{-678575}},
        {Type::SqlTime, reinterpret_cast<void*>(&echoTime), uint32_t{863999999}},
        {Type::BigInt, reinterpret_cast<void*>(&echoInt64), int64_t{INT64_MIN}},
        {Type::Float, reinterpret_cast<void*>(&echoFloat), -2.5f},
        {Type::Double, reinterpret_cast<void*>(&echoDouble), 1e300},
    };
    for (const auto& [type, function, value] : cases) {
        SCOPED_TRACE(std::string(bindings::sqlName(type)));
        EXPECT_TRUE(bindings::passesByValue(type));
        EXPECT_EQ(bindings::scalarSize(type), bindings::valueBytes(value).size());
        const Signature echo{"echo", {type, Passing::Value}, {{type, Passing::Value}}};
        EXPECT_EQ(DynamicCall(echo, function).call({value}), value);
    }
    for (const Type type : {Type::Date, Type::Text, Type::Char, Type::VarChar, Type::Blob, Type::Void})
        EXPECT_FALSE(bindings::passesByValue(type)) << bindings::sqlName(type);
}

TEST(DynamicCall, RefusesAWrongNumberOfArguments)
{
    try {
        tarnwellCall("Left").call({std::string("x")});
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Routine Left takes 2 arguments, not 1");
    }
}

// A text result that runs into an unreadable page faults in the routine's name.
extern "C" const char* textUpToGuardPage()
{
    static char* page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        auto* two = static_cast<char*>(mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(two + size, size, PROT_NONE);
        std::memset(two, 'x', size);
        return two;
    }();
    return page;
}

TEST(DynamicCall, AnUnterminatedTextResultIsAnAccessViolation)
{
    const Signature signature{"Unterminated", {Type::Text, Passing::Reference}, {}};
    try {
        DynamicCall(signature, reinterpret_cast<void*>(&textUpToGuardPage)).call({});
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Access violation in routine Unterminated");
    }
}

} // namespace

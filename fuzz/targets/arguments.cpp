// The `call` command's argument words for every type: a word is read or
// refused with a message, and what is read is written back as a word that
// reads back to the same value.
#include "Expect.h"
#include "support/Failure.h"
#include "thorough/ValueText.h"

#include <string>

// Dates are told by the database client's own routines, as in the harness.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ibase::bindClientLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string word(reinterpret_cast<const char*>(data), size);
    using bindings::Type;
    for (Type type : {Type::Integer, Type::Double, Type::Date, Type::Text, Type::SmallInt, Type::BigInt, Type::Float,
                      Type::SqlDate, Type::SqlTime, Type::Char, Type::VarChar}) {
        bindings::Value value;
        try {
            value = thorough::parseArgument(word, type);
        } catch (const Failure& failure) {
            expect(*failure.what() != '\0', "parseArgument", "refused without a message");
            continue;
        }
        const std::string written = thorough::argumentWord(value, type);
        bindings::Value again;
        try {
            again = thorough::parseArgument(written, type);
        } catch (const Failure&) {
            propertyBroken("argumentWord", "a written word is refused");
        }
        expect(thorough::argumentWord(again, type) == written, "argumentWord", "a written word reads back differently");
    }
    return 0;
}

// The declaration reader on any script, read plain and with its comments:
// each declaration it reads is written back by the SQL writer, and that
// statement reads back as one declaration the writer writes the same way.
#include "Expect.h"
#include "declarations/Declarations.h"

#include <string>
#include <string_view>

namespace {

void roundTrip(const declarations::Declaration& declaration)
{
    const char* routine = "declarationSql";
    const std::string sql = declarations::declarationSql(declaration);
    const auto again = declarations::readDeclarations(sql + ";", false);
    expect(again.problems.empty(), routine, "the written statement does not read back");
    expect(again.declarations.size() == 1, routine, "the written statement is not one declaration");
    const auto& read = again.declarations[0];
    expect(declarations::declarationSql(read) == sql, routine, "the statement read back is written differently");
    expect(read.entryPoint == declaration.entryPoint && read.moduleName == declaration.moduleName, routine,
           "ENTRY_POINT or MODULE_NAME changed on the way");
    expect(read.signature.name == declaration.signature.name, routine, "the name changed on the way");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    for (bool commented : {false, true}) {
        const auto read = declarations::readDeclarations(script, commented);
        for (const auto& problem : read.problems)
            expect(!problem.message.empty(), "readDeclarations", "a problem without a message");
        for (const auto& declaration : read.declarations) {
            expect(declaration.line >= 1, "readDeclarations", "a declaration without its line");
            roundTrip(declaration);
        }
    }
    return 0;
}

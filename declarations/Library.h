// The libraries a declaration script names, bound as the server binds them
// when its access to UDF libraries is restricted to one directory: each
// MODULE_NAME found inside that directory (or taken as the given file),
// each ENTRY_POINT taken from that module itself, never from a library it
// depends on. The client's ib_util library is loaded first, for the
// libraries that allocate FREE_IT results with it.
#pragma once

#include "bindings/DynamicCall.h"
#include "declarations/Declarations.h"
#include "support/Failure.h"

#include <map>
#include <string>

namespace declarations {

inline constexpr const char* IbUtilLibrary = "libib_util.so";

// A declaration the server would not bind: its module is missing, lies
// outside the library's directory, or does not define the entry point.
class Unbindable : public Failure {
public:
    using Failure::Failure;
};

// Where MODULE_NAME is looked for: `library` is a file (every module is that
// file) or a directory (the module's name, with ".so" added when it has no
// suffix, inside it). Throws Unbindable for a name that leads out of the
// directory: "..", an absolute path elsewhere, a link to a file elsewhere.
std::string modulePath(const std::string& library, const std::string& moduleName);

class Library {
public:
    explicit Library(std::string library);

    // The call of one declared function; throws Unbindable naming the
    // module or the entry point that cannot be taken. A module outside the
    // directory is never loaded.
    bindings::DynamicCall bind(const Declaration& declaration);

private:
    std::string library_;
    std::map<std::string, void*> opened_;
};

} // namespace declarations

// The libraries a declaration script names, bound as the server binds them:
// each MODULE_NAME found in a directory or taken as a given file, each
// ENTRY_POINT looked up in it. The client's ib_util library is loaded
// first, for the libraries that allocate FREE_IT results with it.
#pragma once

#include "bindings/DynamicCall.h"
#include "declarations/Declarations.h"

#include <map>
#include <optional>
#include <string>

namespace declarations {

inline constexpr const char* IbUtilLibrary = "libib_util.so";

// Where MODULE_NAME is looked for: `library` is a file (every module is that
// file) or a directory (the module's name, with ".so" added when it has no
// suffix, inside it).
std::string modulePath(const std::string& library, const std::string& moduleName);

class Library {
public:
    explicit Library(std::string library);

    // The call of one declared function; throws Failure naming the module
    // or the entry point that cannot be found.
    bindings::DynamicCall bind(const Declaration& declaration);

private:
    std::string library_;
    std::map<std::string, void*> opened_;
};

} // namespace declarations

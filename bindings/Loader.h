// Opening a shared library for the rest of the process, and finding its
// symbols; failures name the file and the symbol.
#pragma once

#include <string>

namespace bindings {

// `kind` names the library in the message: "routine library", "client library".
// The library is never closed: what it offers is used until the process ends.
void* openLibrary(const std::string& file, const char* kind);

// `kind` names the symbol in the message: "routine", "function".
void* findSymbol(void* library, const char* name, const std::string& file, const char* kind);

} // namespace bindings

// Where a routine's module is, found as the engine's UDR plugin finds it.
#pragma once

#include <string>

namespace udr {

// The file the engine loads for EXTERNAL NAME 'NAME!entry' from `library`:
// in a directory, DIR/NAME, then DIR/libNAME.so; a file given is the file
// of every module. Throws declarations::Unbindable saying where it looked,
// or that the engine refuses a name with '/'.
std::string moduleFile(const std::string& library, const std::string& name);

} // namespace udr

// The canonical path of the file the loader binds for a library name.
//
// A process holds a shared library under the name it first opened it by,
// and the database engine accepts an entry point only from the file it
// opened itself, compared by that name, and it opens the canonical path.
// Binding the canonical path makes the two agree whatever the spelling:
// relative, with "..", through a symbolic link, or a bare name found on the
// loader's search path (whose $ORIGIN entries give "/usr/bin/../lib/...").
#pragma once

#include <string>

namespace bindings {

// A name with a "/" is a file; a bare name is looked up in the directories
// the loader searches for this program, in its order. Returns `library`
// unchanged when no file is found, so that binding reports it as usual.
std::string canonicalLibrary(const std::string& library);

} // namespace bindings

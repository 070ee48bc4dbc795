// A declaration script as the udf run and `call --declarations` read it:
// its text, its declarations, and where its modules are (the directory or
// file given as --library, or else the script's own directory, where the
// server's packages keep both).
#pragma once

#include "cli/Options.h"
#include "declarations/Declarations.h"

#include <string>
#include <vector>

namespace cli {

class UdfScript {
public:
    // Reads options.declarations; a script that cannot be read is a problem of the script as a whole.
    explicit UdfScript(const Options& options, declarations::Statements statements = declarations::Statements::ExternalFunctions);
    // Reads `script`, its modules in `library` (empty: beside it).
    UdfScript(const std::string& script, const std::string& library, bool commented, declarations::Statements statements);
    // No problem of the script as a whole: its statements were read.
    bool readWhole() const;

    const declarations::Script& read() const { return read_; }
    const std::string& path() const { return path_; }       // absolute
    const std::string& library() const { return library_; } // absolute
    std::string name() const;                                // the file's name alone

    // The declarations named (a name as written, or as SQL upper-cases an
    // unquoted one), in the script's order; all when `names` is empty.
    // Throws Failure for a name the script does not declare.
    std::vector<const declarations::Declaration*> chosen(const std::vector<std::string>& names) const;
    // The declaration whose signature `signature` is.
    const declarations::Declaration& declarationOf(const bindings::Signature& signature) const;

private:
    std::string path_;
    std::string library_;
    declarations::Script read_;
};

} // namespace cli

// The functions of a declaration script as subjects of the thorough run:
// each bound in its module as the server binds it (and in the reference,
// when one is given), its calls laid out as its declaration says, its
// generated inputs fitted to the declaration.
#pragma once

#include "bindings/DynamicCall.h"
#include "declarations/Declarations.h"
#include "thorough/Part.h"
#include "thorough/ServerFrame.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace declarations {

// Calls as the declaration says: by value, by address or by descriptor,
// RETURNS PARAMETER n read back, a FREE_IT result freed after it is read.
class DeclaredShape : public thorough::CallShape {
public:
    explicit DeclaredShape(const Declaration& declaration);

    std::unique_ptr<thorough::Frame> frame(const bindings::DynamicCall& function, bool guarded) const override;
    std::vector<thorough::Input> edges(const bindings::Signature& signature,
                                       const std::vector<thorough::Input>& generated) const override;
    thorough::Input fitted(const bindings::Signature& signature, thorough::Input generated,
                           thorough::Random& chance) const override;

private:
    const Declaration& declaration_;
    thorough::DeclaredCall call_;
};

// A declared function the run does not call: the harness cannot call it
// (a BLOB), or it cannot be bound (no module, no entry point).
struct Uncalled {
    const Declaration* declaration = nullptr;
    std::string why;
    bool faulty = false;     // cannot be bound: the script and the library disagree
    bool unbindable = false; // of those, one the server would not bind either
};

class DeclaredSubjects : public thorough::BoundRoutines {
public:
    // Binds each of `declarations` (which must outlive this object) in the
    // module its MODULE_NAME names in `library` (a directory, or one file
    // for every module), and in `reference` the same way when it is not
    // empty. Loading a module is marked on the supervisor's page, so that
    // a module that ends the process while it loads is named.
    DeclaredSubjects(const std::vector<const Declaration*>& declarations, const std::string& library,
                     const std::string& reference);
    ~DeclaredSubjects() override;

    const std::vector<thorough::BoundRoutine>& all() const override { return routines_; }
    const std::vector<Uncalled>& uncalled() const { return uncalled_; }
    // The declaration of a subject of all().
    const Declaration& declarationOf(const thorough::BoundRoutine& routine) const;

private:
    struct Bound;
    std::deque<Bound> bound_;
    std::vector<thorough::BoundRoutine> routines_;
    std::vector<Uncalled> uncalled_;
};

// One call of a declared function.
struct DeclaredCall {
    const Declaration* declaration;
    thorough::Input input;
};

// "'/abs/tarnwell-check' --library /abs/UDF call --declarations /abs/udf.sql ADDDAY 2/28/2000 1"
// (the running program first): the calls as the udf run made them, each
// after the first behind "--", the argument RETURNS PARAMETER names left
// out, a null as NULL, with "--timeout S" when the run's calls had a limit
// other than call's own.
std::string declaredCallCommand(const std::string& library, const std::string& script, const std::string& reference,
                                std::optional<double> timeout, const std::vector<DeclaredCall>& calls);

// "2/28/2000", "1", "NULL": the words of `input` after the function's name
// in that command, as it reads them back.
std::vector<std::string> declaredArgumentWords(const Declaration& declaration, const thorough::Input& input);

// Argument `word` read as its parameter's kind; throws Failure for a text
// longer than declared, which no server passes.
bindings::Value argumentOf(const std::string& word, const bindings::Parameter& parameter);

// The inverse: the words after the function, the argument RETURNS
// PARAMETER names not given, NULL a null where one can arrive. Throws
// Failure saying which argument is wrong.
thorough::Input declaredArguments(const Declaration& declaration, const std::vector<std::string>& words);

// "a date, a whole number": the kinds the arguments are read by, `skipped` (1-based) left out.
std::string argumentKinds(const bindings::Signature& signature, int skipped = 0);

} // namespace declarations

// The udf run's "engine" part: a few calls of each declared function asked
// of the embedded database engine too, in a scratch database where the
// script's declarations stand with each module's full path, and compared
// with the direct calls. A declaration that does not match what the library
// takes or gives shows up as a difference, or as a declaration the engine
// refuses.
#pragma once

#include "declarations/Subjects.h"
#include "thorough/Part.h"

#include <string>

namespace declarations {

class EnginePart : public thorough::WholeRunPart {
public:
    // `library`: where the modules are, as DeclaredSubjects was given it.
    EnginePart(const DeclaredSubjects& subjects, std::string library) : subjects_(subjects), library_(std::move(library)) {}

    std::string_view name() const override { return "engine"; }
    thorough::PartOutcome run(thorough::PartContext& context) override;

private:
    const DeclaredSubjects& subjects_;
    std::string library_;
};

} // namespace declarations

#include "cli/UdfScript.h"

#include "support/Failure.h"

#include <algorithm>
#include <filesystem>

namespace cli {
namespace {

namespace fs = std::filesystem;

std::string absolute(const std::string& path)
{
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

UdfScript::UdfScript(const Options& options, declarations::Statements statements)
    : UdfScript(options.declarations, options.libraryGiven ? options.library : std::string(), options.commented, statements)
{
}

UdfScript::UdfScript(const std::string& script, const std::string& library, bool commented, declarations::Statements statements)
    : path_(absolute(script)), library_(absolute(!library.empty() ? library : fs::path(path_).parent_path().string())),
      read_(declarations::readScriptFile(script, commented, statements))
{
}

bool UdfScript::readWhole() const
{
    return std::none_of(read_.problems.begin(), read_.problems.end(), [](const declarations::Problem& p) { return p.line == 0; });
}

std::string UdfScript::name() const { return fs::path(path_).filename().string(); }

std::vector<const declarations::Declaration*> UdfScript::chosen(const std::vector<std::string>& names) const
{
    const auto declares = [](const declarations::Declaration& d, const std::string& name) {
        return d.signature.name == name || d.signature.name == upper(name);
    };
    for (const std::string& name : names)
        if (std::none_of(read_.declarations.begin(), read_.declarations.end(),
                         [&](const declarations::Declaration& d) { return declares(d, name); }))
            throw Failure("'" + name + "' is not declared in " + this->name());
    std::vector<const declarations::Declaration*> chosen;
    for (const declarations::Declaration& d : read_.declarations)
        if (names.empty() || std::any_of(names.begin(), names.end(), [&](const std::string& name) { return declares(d, name); }))
            chosen.push_back(&d);
    return chosen;
}

const declarations::Declaration& UdfScript::declarationOf(const bindings::Signature& signature) const
{
    for (const declarations::Declaration& d : read_.declarations)
        if (&d.signature == &signature)
            return d;
    throw Failure("'" + signature.name + "' is not a declaration of " + name());
}

} // namespace cli

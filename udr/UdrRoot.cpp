#include "udr/UdrRoot.h"

#include "support/Failure.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace udr {
namespace {

namespace fs = std::filesystem;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    return line;
}

// "path = X" (any case, any blanks): the key of a line within a block.
bool isPathLine(std::string_view line)
{
    line = trimmed(line);
    if (line.size() < 4)
        return false;
    std::string key;
    for (char c : line.substr(0, 4))
        key += static_cast<char>(c | 0x20);
    if (key != "path")
        return false;
    line.remove_prefix(4);
    line = trimmed(line);
    return !line.empty() && line.front() == '=';
}

bool opensUdrConfig(std::string_view line)
{
    std::string words;
    for (char c : trimmed(line))
        if (!blank(c))
            words += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    // The Plugin block names the same config without opening it.
    return words.starts_with("config=udr_config{");
}

} // namespace

std::string pluginsConf(std::string_view installed, const std::string& directory)
{
    std::string out;
    bool inBlock = false, replaced = false;
    std::istringstream lines{std::string(installed)};
    std::string line;
    while (std::getline(lines, line)) {
        if (!inBlock && opensUdrConfig(line)) {
            inBlock = true;
        } else if (inBlock && isPathLine(line)) {
            line = "\tpath = " + directory;
            replaced = true;
        } else if (inBlock && trimmed(line).starts_with("}")) {
            if (!replaced)
                out += "\tpath = " + directory + "\n";
            inBlock = false;
            replaced = true;
        }
        out += line + "\n";
    }
    if (!replaced)
        out += "\nConfig = UDR_config {\n\tpath = " + directory + "\n}\n";
    return out;
}

void prepareUdrRoot(const std::string& root, const std::string& installedConf, const std::vector<ModuleCopy>& modules)
{
    std::ifstream in(installedConf);
    if (!in)
        throw Failure("Cannot read the engine's plugin configuration " + installedConf
                      + ": install the Debian package firebird3.0-server-core");
    std::ostringstream installed;
    installed << in.rdbuf();
    const fs::path directory = fs::path(root) / ModuleDirectory;
    std::error_code error;
    fs::create_directory(directory, error);
    if (error)
        throw Failure("Cannot create the directory of the UDR modules " + directory.string() + ": " + error.message());
    std::ofstream conf(fs::path(root) / "plugins.conf");
    conf << pluginsConf(installed.str(), directory.string());
    conf.close();
    if (!conf)
        throw Failure("Cannot write the engine's plugins.conf in " + root);
    for (const ModuleCopy& module : modules) {
        // A name that leads out of the directory is refused by the engine too.
        if (module.name.empty() || module.name.find('/') != std::string::npos || module.name == "." || module.name == "..")
            throw Failure("The UDR module name '" + module.name + "' is not a file name");
        fs::copy_file(module.file, directory / module.name, fs::copy_options::overwrite_existing, error);
        if (error)
            throw Failure("Cannot copy the UDR module " + module.file + " into the engine's root: " + error.message());
    }
}

} // namespace udr

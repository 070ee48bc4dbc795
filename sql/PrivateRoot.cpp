#include "sql/PrivateRoot.h"

#include "support/Failure.h"
#include "udr/UdrRoot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sqlcheck {

namespace fs = std::filesystem;

std::string printable(const std::string& path)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below 0x20;
        // the cast keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            text += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
        else
            text += c;
    }
    return text;
}


namespace {

// Throws Failure when `path` cannot be written into the configuration file
// as it stands (a line break, a comment or list sign, a macro, surrounding
// blanks); `what` names it in the message.
void checkConfigurable(const std::string& path, const std::string& what)
{
    // Control characters are tested first at each position, and their message goes through
    // printable to stay on one line.
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            throw Failure(what + " contains a control character, which the engine's configuration cannot hold: "
                          + printable(path));
        // '#' starts a comment, ';' separates the allowed directories,
        // "$(" starts a macro, and quotes and backslashes are read specially.
        if (c == '#' || c == ';' || c == '$' || c == '"' || c == '\\')
            throw Failure(what + " contains '" + std::string(1, c)
                          + "', which the engine's configuration cannot hold: " + path);
    }
    if (path.empty() || path.front() == ' ' || path.back() == ' ')
        throw Failure(what + " is empty or begins or ends with a blank: '" + path + "'");
}

} // namespace

PrivateRoot::PrivateRoot(const std::string& tempDir, const std::string& engineRoot, const std::string& udfDirectory,
                         const std::vector<UdrModule>& udrModules)
{
    if (!udfDirectory.empty())
        checkConfigurable(udfDirectory, "The directory of the routine library");
    std::string pattern = tempDir + "tarnwell-sql-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw Failure("Cannot create a temporary directory in " + tempDir + ": " + std::strerror(errno));
    path_ = buffer.data();

    // From here on the destructor does not run if the constructor throws.
    try {
        checkConfigurable(path_, "The temporary directory");
        for (const char* entry : {"plugins", "intl", "firebird.msg"})
            if (fs::exists(fs::path(engineRoot) / entry))
                fs::create_directory_symlink(fs::path(engineRoot) / entry, fs::path(path_) / entry);
        fs::create_directory(path_ + "/lock");
        fs::create_directory(path_ + "/tmp");

        std::ofstream conf(path_ + "/firebird.conf");
        conf << "# One engine-backed run of the harness; removed with its directory.\n"
                "Providers = Engine12\n"
                "ServerMode = Super\n"
                << (udfDirectory.empty() ? std::string("UdfAccess = None\n") : "UdfAccess = Restrict " + udfDirectory + "\n") <<
                "ExternalFileAccess = None\n"
                "TempDirectories = " << path_ << "/tmp\n";
        conf.close();
        if (!conf)
            throw Failure("Cannot write the engine's configuration in " + path_);
        // The UDR plugin refuses a module reached through a link: the
        // temporary directory's own path may hold one.
        if (!udrModules.empty())
        {
            std::vector<udr::ModuleCopy> copies;
            for (const UdrModule& module : udrModules)
                copies.push_back({module.file, module.name});
            udr::prepareUdrRoot(fs::canonical(path_).string(), (fs::path(engineRoot) / "plugins.conf").string(), copies);
        }
    } catch (const fs::filesystem_error& error) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        throw Failure("Cannot prepare the engine's configuration in " + path_ + ": " + error.code().message());
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        throw;
    }
}

PrivateRoot::~PrivateRoot()
{
    // The links are removed, never followed.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void PrivateRoot::useInThisProcess() const
{
    // The final 1 replaces a value inherited from the caller's environment.
    setenv("FIREBIRD", path_.c_str(), 1);
    setenv("FIREBIRD_LOCK", (path_ + "/lock").c_str(), 1);
    setenv("FIREBIRD_TMP", (path_ + "/tmp").c_str(), 1);
}

} // namespace sqlcheck

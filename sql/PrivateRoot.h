// A private configuration root for the embedded engine, in a fresh temporary
// directory: links to the installed plugins and messages, a firebird.conf
// that lets the engine load external functions from one directory only (or
// none), with UDR modules a plugins.conf and a copy of each module
// (udr/UdrRoot.h), and the engine's own lock and temporary directories. The destructor removes
// the whole tree, the scratch database and the engine's lock files with it.
#pragma once

#include "sql/DeclaredCalls.h"

#include <string>
#include <vector>

namespace sqlcheck {

// A path for a one-line message: control characters written as \n, \t or \xNN.
std::string printable(const std::string& path);

class PrivateRoot {
public:
    // `tempDir` ends in "/"; `engineRoot` holds plugins/, plugins.conf and
    // firebird.msg; `udfDirectory` empty: no UDF library may be loaded;
    // `udrModules`: the files of the UDR modules the engine may load.
    PrivateRoot(const std::string& tempDir, const std::string& engineRoot, const std::string& udfDirectory,
                const std::vector<UdrModule>& udrModules = {});
    PrivateRoot(const PrivateRoot&) = delete;
    PrivateRoot& operator=(const PrivateRoot&) = delete;
    ~PrivateRoot();

    const std::string& path() const { return path_; }
    std::string database() const { return path_ + "/scratch.fdb"; }

    // Points the engine of this process at the root. The engine reads these
    // once, at its first call, so this comes before any engine call.
    void useInThisProcess() const;

private:
    std::string path_;
};

} // namespace sqlcheck

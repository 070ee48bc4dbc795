// What the engine's UDR plugin needs in a private configuration root: a
// plugins.conf beside firebird.conf (the engine reads both from $FIREBIRD;
// without it the UDR engine is not found), the installed one with only the
// UDR plugin's module directory changed, and that directory holding a copy
// of each module. The plugin looks for 'NAME!entry' as DIR/NAME, then
// DIR/libNAME.so, and refuses a module or directory reached through a
// symbolic link, so the modules are copied, never linked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace udr {

// The directory of the root that holds the modules.
inline constexpr const char* ModuleDirectory = "udr";

// `installed` (the text of the engine's plugins.conf) with the path of the
// `Config = UDR_config { path = ... }` block made `directory`; the block
// added when the text has none. Everything else stays as it was.
std::string pluginsConf(std::string_view installed, const std::string& directory);

struct ModuleCopy {
    std::string file;
    std::string name; // the module's name in EXTERNAL NAME: the engine finds ROOT/udr/NAME first
};

// Writes ROOT/plugins.conf from `installedConf` and copies each module's
// file into ROOT/udr as its name. `root` must be a real directory (no
// link on its path). Throws Failure naming what failed.
void prepareUdrRoot(const std::string& root, const std::string& installedConf, const std::vector<ModuleCopy>& modules);

} // namespace udr

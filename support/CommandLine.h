// Command lines the user can paste: the running program by its absolute
// path, then every word quoted for a POSIX shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace commandline {

// `text` as one word for a POSIX shell: unquoted when safe, in single
// quotes, or as $'...' when it holds control or non-ASCII bytes.
std::string shellQuoted(std::string_view text);

// The absolute path of the running program (/proc/self/exe); its name as
// started when the system cannot tell.
std::string runningProgram();

// "'/abs/tarnwell-check' --library /abs/lib.so call AddMonth 1/31/1998 1":
// the running program, then the words, each quoted as it needs.
std::string pasteable(const std::vector<std::string>& words);

// What a pasted line did: its exit code (none when it did not exit by
// itself or could not be started) and what it wrote on either stream.
struct PastedRun {
    std::optional<int> exit;
    std::string output;
};

// Runs `line` as a user who pastes it would, with /bin/sh, its input
// empty, for at most `seconds` (then its process group is killed).
PastedRun runPasted(const std::string& line, double seconds);

} // namespace commandline


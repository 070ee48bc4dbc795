#include "support/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <filesystem>

namespace commandline {

std::string shellQuoted(std::string_view text)
{
    static constexpr std::string_view Safe =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:=+-,@%";
    if (!text.empty() && text.find_first_not_of(Safe) == std::string_view::npos)
        return std::string(text);
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
    if (plain) {
        std::string quoted = "'";
        for (const char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
    std::string quoted = "$'";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20 || u >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string runningProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && self.is_absolute())
        return self.string();
    return "tarnwell-check";
}

std::string pasteable(const std::vector<std::string>& words)
{
    std::string line = shellQuoted(runningProgram());
    for (const std::string& word : words)
        line += ' ' + shellQuoted(word);
    return line;
}

} // namespace commandline

// What a check that lets the library touch files and the environment needs:
// a private directory removed with its contents, a file's bytes, and an
// environment variable set for a while.
#pragma once

#include <optional>
#include <string>

namespace thorough {

// A private directory in the temporary directory, removed with its contents.
class ScratchDirectory {
public:
    ScratchDirectory(); // throws Failure when it cannot be made
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The bytes of the file at `path`; empty when there is none.
std::string fileContents(const std::string& path);

// An environment variable set (or unset, for none) for a while, then put
// back: for a child process with no other threads.
class VariableAs {
public:
    VariableAs(std::string name, const std::optional<std::string>& value);
    ~VariableAs();
    VariableAs(const VariableAs&) = delete;
    VariableAs& operator=(const VariableAs&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace thorough

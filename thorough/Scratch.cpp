#include "thorough/Scratch.h"

#include "support/Failure.h"
#include "support/StdFuncs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace thorough {

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = stdfuncs::readTempPath() + "tarnwell-thorough-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw Failure("cannot make a temporary directory in " + stdfuncs::readTempPath());
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

VariableAs::VariableAs(std::string name, const std::optional<std::string>& value) : name_(std::move(name))
{
    if (const char* old = std::getenv(name_.c_str()))
        old_ = old;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

VariableAs::~VariableAs()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace thorough

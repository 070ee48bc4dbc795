#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <dlfcn.h>

namespace testsupport {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name)
{
    // Copied at once, because the setenv below may invalidate getenv's pointer. An unset variable
    // leaves old_ empty, which differs from one set to the empty text.
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        setenv(name_, old_->c_str(), 1);
    else
        unsetenv(name_);
}

namespace {

template <class Function>
Function symbol(void* handle, const char* name, const std::string& file)
{
    void* address = dlsym(handle, name);
    if (address == nullptr)
        throw std::runtime_error(file + " has no control routine " + name);
    return reinterpret_cast<Function>(address);
}

} // namespace

FaultControl::FaultControl(const std::string& file)
{
    // RTLD_NOLOAD never loads a fresh copy, so the routines found act on the library already in
    // use.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        throw std::runtime_error("the fault-injecting library " + file + " is not loaded");
    faults_ = symbol<int (*)(const char*)>(handle, "tarnwell_faults", file);
    calls_ = symbol<int (*)(const char*)>(handle, "tarnwell_calls", file);
    outputLog_ = symbol<std::size_t (*)(char*, std::size_t)>(handle, "tarnwell_output_log", file);
    // The reference RTLD_NOLOAD took; the library stays loaded by the harness.
    dlclose(handle);
}

int FaultControl::configure(const std::string& plan) const { return faults_(plan.c_str()); }

int FaultControl::calls(const char* routine) const { return calls_(routine); }

std::string FaultControl::outputLog() const
{
    // The first call asks for the length alone. The second passes one more byte for a terminator,
    // which std::string has room for.
    std::string log(outputLog_(nullptr, 0), '\0');
    outputLog_(log.data(), log.size() + 1);
    return log;
}

std::string libraryDefining(const char* symbol)
{
    Dl_info info{};
    const void* address = dlsym(RTLD_DEFAULT, symbol);
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).filename().string();
}

} // namespace testsupport

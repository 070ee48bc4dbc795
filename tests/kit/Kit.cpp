#include "tests/kit/Kit.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace kit {

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory from " + pattern);
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string textOf(const char* text) { return text != nullptr ? std::string(text) : std::string("<null>"); }

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double sanitizerSlowdown() { return KIT_SANITIZER_SLOWDOWN; }

double scaledSeconds(double seconds) { return seconds * sanitizerSlowdown(); }

double threadProcessorSeconds()
{
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) + static_cast<double>(spent.tv_nsec) / 1e9;
}

std::string workCallLimit() { return std::to_string(static_cast<int>(scaledSeconds(30))); }

std::string whySpeedCannotBeJudged()
{
    if (sanitizerSlowdown() != 1)
        return "calls per second under a sanitizer are the sanitizer's";
    if (const char* load = std::getenv("TEST_LOAD"); load != nullptr && *load != '\0' && std::string(load) != "0")
        return "every core is kept busy (TEST_LOAD)";
    double average = 0;
    if (std::ifstream("/proc/loadavg") >> average) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        if (average > cores / 2.0)
            return "the machine is busy (load " + std::to_string(average) + " on " + std::to_string(cores) + " cores)";
    }
    return {};
}

} // namespace kit

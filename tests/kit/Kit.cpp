#include "tests/kit/Kit.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

void adoptOrphans()
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        throw std::runtime_error("cannot become the subreaper of this process's descendants");
}

namespace {

struct Child {
    pid_t pid = 0;
    char state = '?';
    std::string name;
};

// This process's children as /proc shows them.
std::vector<Child> childrenNow()
{
    std::vector<Child> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses.
        const std::string stat = readFile(entry.path() / "stat");
        const std::size_t close = stat.rfind(')');
        const std::size_t open = stat.find('(');
        if (close == std::string::npos || open == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = '?';
        pid_t parent = 0;
        if (rest >> state >> parent && parent == getpid())
            children.push_back({static_cast<pid_t>(std::stol(pid)), state, stat.substr(open + 1, close - open - 1)});
    }
    return children;
}

} // namespace

std::vector<std::string> survivingChildren(std::chrono::milliseconds limit)
{
    const auto alive = [] {
        std::vector<Child> living;
        for (const Child& child : childrenNow()) {
            if (child.state == 'Z')
                waitpid(child.pid, nullptr, WNOHANG);
            else
                living.push_back(child);
        }
        return living;
    };
    waitFor([&] { return alive().empty(); }, limit);
    std::vector<std::string> left;
    for (const Child& child : alive()) {
        left.push_back(std::to_string(child.pid) + " " + child.name);
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
    }
    return left;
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

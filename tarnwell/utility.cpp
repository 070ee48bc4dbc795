#include "results.h"

#include <crypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

using namespace tarnwell;

namespace {

// The process-wide debug output. One mutex guards the target, so a line is
// written whole, to the target open at that moment, and never to a closed
// file. It is never destroyed: threads may still log while the process
// exits, and the C runtime flushes an open file at exit.
class DebugOutput {
public:
    static DebugOutput& instance()
    {
        static DebugOutput* const output = new DebugOutput;
        return *output;
    }

    void write(std::string_view text)
    {
        const std::lock_guard lock(mutex_);
        if (!target_)
            return;
        bool written = true;
        if (!text.empty()) // an empty view may have no address at all
            written = std::fwrite(text.data(), 1, text.size(), target_) == text.size();
        written = std::fputc('\n', target_) != EOF && written;
        written = std::fflush(target_) == 0 && written;
        if (!written)
            lost_ = true;
    }

    // 0 when the new target is open, 1 when the file cannot be opened; the
    // earlier target is closed either way.
    int32_t select(std::string_view name)
    {
        const std::lock_guard lock(mutex_);
        closeLocked();
        lost_ = false;
        if (name == "STDOUT") {
            target_ = stdout;
            return 0;
        }
        target_ = std::fopen(std::string(name).c_str(), "a");
        return target_ ? 0 : 1;
    }

    int32_t close()
    {
        const std::lock_guard lock(mutex_);
        return closeLocked() ? 0 : 1;
    }

private:
    // Standard output is flushed, never closed. A line lost since the target
    // was selected (a full device, a closed descriptor) fails the close, for
    // standard output as for a file.
    bool closeLocked()
    {
        std::FILE* const target = std::exchange(target_, nullptr);
        if (!target)
            return true;
        const bool lost = std::exchange(lost_, false);
        if (target == stdout)
            return std::fflush(stdout) == 0 && !lost;
        // A line that failed to go out earlier counts as a failed flush.
        const bool flushed = std::fflush(target) == 0 && !std::ferror(target) && !lost;
        return std::fclose(target) == 0 && flushed;
    }

    std::mutex mutex_;
    std::FILE* target_ = nullptr;
    bool lost_ = false; // a line to the current target did not go out whole
};

} // namespace

TARNWELL_API int32_t Debug(const char* text)
{
    return guarded(
        [&] {
            DebugOutput::instance().write(textArg(text));
            return 0;
        },
        0);
}

TARNWELL_API int32_t SetDebuggerOutput(const char* target)
{
    return guarded([&] { return DebugOutput::instance().select(textArg(target)); }, 1);
}

TARNWELL_API int32_t CloseDebuggerOutput()
{
    return guarded([] { return DebugOutput::instance().close(); }, 1);
}

TARNWELL_API const char* IBTempPath()
{
    static thread_local std::string slot;
    return guarded(
        [] {
            const char* const env = std::getenv("TMPDIR");
            std::string path = env && *env ? env : "/tmp";
            if (path.back() != '/')
                path += '/';
            return keep(slot, std::move(path));
        },
        "");
}

// The traditional DES hash with the fixed salt "9z", without the salt.
// Empty text when the hash cannot be made.
TARNWELL_API const char* IBPassword(const char* pw)
{
    static thread_local std::string slot;
    return guarded(
        [&] {
            constexpr char Salt[] = "9z";
            const auto data = std::make_unique<crypt_data>(); // zeroed, as crypt_r requires
            // The hash reads eight characters at most, and crypt_r refuses
            // very long phrases, so only those eight are handed over.
            constexpr std::size_t HashedLength = 8;
            const std::string phrase(textArg(pw).substr(0, HashedLength));
            const char* const hash = crypt_r(phrase.c_str(), Salt, data.get());
            const std::size_t saltLength = sizeof Salt - 1;
            if (!hash || std::strlen(hash) != 13 || std::strncmp(hash, Salt, saltLength) != 0)
                return keep(slot, std::string());
            return keep(slot, std::string(hash + saltLength));
        },
        "");
}

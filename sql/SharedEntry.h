// The catalogue entry the engine's copy of the process is running, readable
// by the caller after the copy has ended, however it ended.
#pragma once

#include <atomic>
#include <cstdint>

namespace sqlcheck {

// One shared page, made before the fork and unmapped when the object goes.
class SharedEntry {
public:
    static constexpr int32_t None = -1;

    SharedEntry();
    ~SharedEntry();
    SharedEntry(const SharedEntry&) = delete;
    SharedEntry& operator=(const SharedEntry&) = delete;

    void set(int32_t entry) { entry_->store(entry, std::memory_order_relaxed); }
    int32_t get() const { return entry_->load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t>* entry_;
};

} // namespace sqlcheck

#include "sql/SharedEntry.h"

#include "support/Failure.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <sys/mman.h>

namespace sqlcheck {

static_assert(std::atomic<int32_t>::is_always_lock_free, "shared between processes");

SharedEntry::SharedEntry()
{
    void* page = mmap(nullptr, sizeof(std::atomic<int32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        throw Failure(std::string("Cannot start the engine-backed run: ") + std::strerror(errno));
    entry_ = new (page) std::atomic<int32_t>(None);
}

SharedEntry::~SharedEntry() { munmap(entry_, sizeof(std::atomic<int32_t>)); }

} // namespace sqlcheck

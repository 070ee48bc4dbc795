// The fault-injecting library's plan grammar on any plan: a plan is read or
// refused with a reason, the same way each time.
#include "Expect.h"

#include <string>
#include <string_view>

namespace faulty {
bool planReads(std::string_view plan, std::string& why);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string plan(reinterpret_cast<const char*>(data), size);
    std::string why, again;
    const bool reads = faulty::planReads(plan, why);
    expect(reads || !why.empty(), "plan", "refused without a reason");
    expect(faulty::planReads(plan, again) == reads && again == why, "plan", "read differently the second time");
    return 0;
}

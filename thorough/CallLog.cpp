#include "thorough/CallLog.h"

#include "support/Failure.h"
#include "thorough/InputBytes.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include <sys/mman.h>

namespace thorough {

// Each record: the name's length and the input's (four bytes each, host
// order), the name, the input's bytes. Only the pages written are used.
struct CallLog::Page {
    static constexpr std::size_t Half = 4u << 20;
    uint32_t active;
    bool turned; // the other half holds the calls before the active one's
    std::size_t used[2];
    char halves[2][Half];
};

namespace {

constexpr std::size_t HeaderSize = 2 * sizeof(uint32_t);

} // namespace

CallLog::CallLog()
{
    void* map = mmap(nullptr, sizeof(Page), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED)
        throw Failure("cannot make the call log the checking processes share");
    page_ = static_cast<Page*>(map);
    clear();
}

CallLog::~CallLog() { munmap(page_, sizeof(Page)); }

void CallLog::clear()
{
    page_->active = 0;
    page_->turned = false;
    page_->used[0] = page_->used[1] = 0;
}

void CallLog::append(const bindings::Signature& signature, const Input& input)
{
    const std::size_t size = HeaderSize + signature.name.size() + inputByteSize(input);
    // A call too big for a half is not kept, nor are the calls before it:
    // a sequence without it would not be the one that was made.
    if (size > Page::Half) {
        clear();
        return;
    }
    if (page_->used[page_->active] + size > Page::Half) {
        page_->active ^= 1;
        page_->used[page_->active] = 0;
        page_->turned = true;
    }
    char* at = page_->halves[page_->active] + page_->used[page_->active];
    const uint32_t lengths[2] = {static_cast<uint32_t>(signature.name.size()), static_cast<uint32_t>(inputByteSize(input))};
    std::memcpy(at, lengths, HeaderSize);
    std::memcpy(at + HeaderSize, signature.name.data(), signature.name.size());
    writeInputBytes(input, at + HeaderSize + signature.name.size());
    // The record counts once it is whole.
    page_->used[page_->active] += size;
}

std::vector<LoggedCall> CallLog::calls() const
{
    std::vector<LoggedCall> calls;
    const auto read = [&](uint32_t half) {
        const char* at = page_->halves[half];
        const std::size_t used = std::min(page_->used[half], Page::Half);
        for (std::size_t offset = 0; offset + HeaderSize <= used;) {
            uint32_t lengths[2];
            std::memcpy(lengths, at + offset, HeaderSize);
            const std::size_t size = HeaderSize + std::size_t{lengths[0]} + lengths[1];
            if (size > used - offset)
                return;
            std::optional<Input> input = readInputBytes(std::string_view(at + offset + HeaderSize + lengths[0], lengths[1]));
            if (!input)
                return;
            calls.push_back({std::string(at + offset + HeaderSize, lengths[0]), std::move(*input)});
            offset += size;
        }
    };
    if (page_->turned)
        read(page_->active ^ 1);
    read(page_->active);
    return calls;
}

} // namespace thorough

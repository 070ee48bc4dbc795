// Mid, LineWrap, PadLeft and PadRight on one text and a pair of numbers,
// each result checked against what the routine promises.
#include "Expect.h"
#include "FuzzInput.h"
#include "tarnwell.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// A huge pad width is a legal allocation of up to 2 GiB, not a fault; twice
// the longest input already reaches every path, and the memory limit is left
// to catch real runaways.
constexpr int32_t MaxPadWidth = 1 << 13;

// Positions count from 0. With size 5, -3 gives 0, 2 gives 2 and 9 gives 5. The upper limit
// matters because substr throws when the position is past the end, and the sign is tested before
// the cast, which would turn a negative number into a huge one.
size_t clampedPosition(int32_t position, size_t size)
{
    return position <= 0 ? 0 : std::min(static_cast<size_t>(position), size);
}

size_t count(int32_t n) { return n > 0 ? static_cast<size_t>(n) : 0; }

// The view's data goes to the routine as a C string, so it must view a whole terminated string,
// not a slice. For "hello", start 1 and len 3 the expected text is "ell".
void checkMid(std::string_view s, int32_t start, int32_t len)
{
    const std::string_view r = resultText(Mid(s.data(), &start, &len), s.size(), "Mid");
    expect(r.size() <= count(len), "Mid", "longer than len");
    expect(r == s.substr(clampedPosition(start, s.size()), count(len)), "Mid", "not the text at start");
}

void checkLineWrap(std::string_view s, int32_t start, int32_t width)
{
    const std::string_view r = resultText(LineWrap(s.data(), &start, &width), s.size(), "LineWrap");
    const std::string_view rest = s.substr(clampedPosition(start, s.size()));
    expect(rest.starts_with(r), "LineWrap", "not the text from start");
    // Without a positive width only the prefix rule above is checked.
    if (width <= 0)
        return;
    const size_t limit = count(width);
    expect(r.size() <= limit, "LineWrap", "longer than width");
    if (rest.size() <= limit) {
        expect(r == rest, "LineWrap", "the rest fits but was cut");
        return;
    }
    // For "one two three" and width 9 the first nine characters are "one two t", whose last blank
    // is at index 7, so the cut comes after 8 characters and keeps that blank. Width 2 finds no
    // blank and cuts hard after "on".
    const size_t lastBlank = rest.substr(0, limit).rfind(' ');
    const size_t expected = lastBlank == std::string_view::npos ? limit : lastBlank + 1;
    expect(r.size() == expected, "LineWrap", "not cut after the last blank that fits, nor hard at width");
}

void checkPad(const char* routine, const char* result, std::string_view s, std::string_view pad, int32_t width,
              bool onLeft)
{
    // A width below the text's size never shortens the text; the result is then the text itself.
    const size_t length = std::max(count(width), s.size());
    const std::string_view r = resultText(result, length, routine);
    if (pad.empty()) {
        expect(r == s, routine, "changed with an empty pad");
        return;
    }
    // The length is checked before the slices below, whose subtractions need r to be at least as
    // long as s.
    expect(r.size() == length, routine, "length is not max(width, len(s))");
    const std::string_view kept = onLeft ? r.substr(r.size() - s.size()) : r.substr(0, s.size());
    const std::string_view fill = onLeft ? r.substr(0, r.size() - s.size()) : r.substr(s.size());
    expect(kept == s, routine, "the text itself changed");
    // The pad starts afresh at the beginning of the fill on either side. Text "xyz", pad "ab" and
    // width 8 need five fill characters, "ababa", giving "ababaxyz" on the left and "xyzababa" on
    // the right.
    for (size_t i = 0; i < fill.size(); ++i)
        expect(fill[i] == pad[i % pad.size()], routine, "fill is not the pad repeated");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const std::string s = in.text();
    const std::string pad = in.text();
    const int32_t a = in.integer();
    const int32_t b = in.integer();

    checkMid(s, a, b);
    checkLineWrap(s, a, b);
    // Only the upper end is limited, so zero and negative widths still reach the routines. The
    // checks must get this same width, not b.
    const int32_t width = std::min(b, MaxPadWidth);
    // This result is fully checked before PadRight is called, so it need not outlast another
    // library call.
    checkPad("PadLeft", PadLeft(s.c_str(), pad.c_str(), &width), s, pad, width, true);
    checkPad("PadRight", PadRight(s.c_str(), pad.c_str(), &width), s, pad, width, false);
    return 0;
}

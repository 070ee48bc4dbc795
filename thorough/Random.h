// The thorough run's one source of chance. The engine (xoshiro256**, seeded
// by splitmix64) and the distributions are our own: a seed must give the
// same inputs everywhere, and drawing must cost little beside a call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace thorough {

class Random {
public:
    explicit Random(uint64_t seed)
    {
        for (uint64_t& word : state_) {
            seed += 0x9e3779b97f4a7c15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            word = z ^ (z >> 31);
        }
    }

    uint64_t bits() { return engine_(); }

    // Uniform in [0, n); n must not be 0. A power of two (a 32-bit range)
    // needs no division: the same draws, the same values. Inline where it
    // is called, so that a constant n is no division either.
    [[gnu::always_inline]] uint64_t below(uint64_t n)
    {
        uint64_t x;
        if ((n & (n - 1)) == 0) {
            const uint64_t limit = 0 - n;
            do
                x = engine_();
            while (x >= limit && n != 0);
            return x & (n - 1);
        }
        const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        do
            x = engine_();
        while (x >= limit);
        return x % n;
    }

    // Uniform in [low, high] for any 32-bit-sized range and more.
    int64_t between(int64_t low, int64_t high)
    {
        return low + static_cast<int64_t>(below(static_cast<uint64_t>(high - low) + 1));
    }

    // Uniform in [0, 1).
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

    bool chance(double p) { return unit() < p; }

    // `length` characters from `alphabet` (1 to 65536 of them), four from
    // each draw of the engine: long texts are most of what inputs cost.
    // Each character within 1/65536 of uniform. Only the first `keep` are
    // made; the engine still moves on as for all of them, so that what is
    // drawn next does not depend on the cut.
    std::string characters(std::size_t length, std::string_view alphabet, std::size_t keep = SIZE_MAX)
    {
        const std::size_t kept = std::min(length, keep);
        std::string text(kept, '\0');
        char* out = text.data();
        const char* letters = alphabet.data();
        const uint64_t n = alphabet.size();
        const auto letter = [&](uint64_t x) { return letters[((x & 0xffff) * n) >> 16]; };
        std::size_t i = 0;
        for (; i + 4 <= kept; i += 4) {
            const uint64_t x = engine_();
            out[i] = letter(x);
            out[i + 1] = letter(x >> 16);
            out[i + 2] = letter(x >> 32);
            out[i + 3] = letter(x >> 48);
        }
        for (uint64_t x = i < kept ? engine_() : 0; i < kept; ++i, x >>= 16)
            out[i] = letter(x);
        for (std::size_t left = (length + 3) / 4 - (kept + 3) / 4; left > 0; --left)
            step_();
        return text;
    }

    template <class T>
    const T& pick(const std::vector<T>& items)
    {
        return items[below(items.size())];
    }

private:
    static uint64_t rotate(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t engine_()
    {
        const uint64_t result = rotate(state_[1] * 5, 7) * 9;
        step_();
        return result;
    }

    void step_()
    {
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotate(state_[3], 45);
    }

    uint64_t state_[4];
};

// A seed of its own for each routine, so that a routine's inputs do not
// depend on which other routines run (FNV-1a of the name, mixed with the seed).
inline uint64_t routineSeed(uint64_t seed, std::string_view routine)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : routine) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash ^ (seed * 0x9e3779b97f4a7c15ull);
}

} // namespace thorough

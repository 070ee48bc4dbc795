// The thorough run's one source of chance. The engine (xoshiro256**, seeded
// by splitmix64) and the distributions are our own: a seed must give the
// same inputs everywhere, and drawing must cost little beside a call.
#pragma once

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

    // Uniform in [0, n); n must not be 0.
    uint64_t below(uint64_t n)
    {
        const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
        uint64_t x;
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
    // Each character within 1/65536 of uniform.
    std::string characters(std::size_t length, std::string_view alphabet)
    {
        std::string text(length, '\0');
        const uint64_t n = alphabet.size();
        for (std::size_t i = 0; i < length;) {
            uint64_t x = engine_();
            for (int k = 0; k < 4 && i < length; ++k, ++i, x >>= 16)
                text[i] = alphabet[((x & 0xffff) * n) >> 16];
        }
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
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotate(state_[3], 45);
        return result;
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

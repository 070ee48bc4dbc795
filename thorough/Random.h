// The thorough run's one source of chance. The engine is fully specified by
// the standard; the distributions are our own, because the standard's differ
// between library versions and a seed must give the same inputs everywhere.
#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace thorough {

class Random {
public:
    explicit Random(uint64_t seed) : engine_(seed) {}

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

    template <class T>
    const T& pick(const std::vector<T>& items)
    {
        return items[below(items.size())];
    }

private:
    std::mt19937_64 engine_;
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

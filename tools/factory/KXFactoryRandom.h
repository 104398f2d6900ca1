#pragma once

#include <cstdint>
#include <initializer_list>

// The factory set's only source of chance: a small generator whose sequence is fixed by its seed on
// every platform and library (the standard distributions are not), so the same seed always gives
// the same sounds and presets, byte for byte.
class KXFactoryRandom
{
public:
    explicit KXFactoryRandom(uint64_t seed) : state(seed) {}

    // A seed made from several values (a sample's category and number, a preset's genre and level).
    static uint64_t mix(std::initializer_list<uint64_t> values)
    {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (auto v : values)
            h = scramble(h ^ scramble(v + 0x632BE59BD9B4E019ull));
        return h;
    }

    uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ull;
        return scramble(state);
    }

    // Uniform in [0, 1).
    double uniform() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double low, double high) { return low + (high - low) * uniform(); }
    // Uniform in [-1, 1).
    double bipolar() { return uniform() * 2.0 - 1.0; }
    // 0 .. count - 1; 0 for an empty range.
    int below(int count) { return count <= 0 ? 0 : (int)(uniform() * count); }
    bool chance(double probability) { return uniform() < probability; }

private:
    static uint64_t scramble(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t state;
};

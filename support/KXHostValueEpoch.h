#pragma once

#include <atomic>
#include <cstdint>

// Counts the changes of values that host parameters show (mixer, filter, switches, master volume,
// complexity, temporary randomisation, track order), made other than by the host's own lock-free
// writes. Hosts send every parameter with every block, mostly unchanged: a parameter that notes the
// host's last value with the count drops the next repeat with one comparison, and still applies it
// once anything else has moved a value meanwhile. Process-wide, so a track moved into another slot
// or another instance's change only costs one extra look at the model. Never 0.
namespace kx::hostValueEpoch
{
inline std::atomic<uint32_t> counter{1};

inline uint32_t current()
{
    return counter.load(std::memory_order_acquire);
}

// After such a value was stored.
inline void advance()
{
    if (counter.fetch_add(1, std::memory_order_acq_rel) + 1 == 0) // after 2^32 changes
        counter.fetch_add(1, std::memory_order_acq_rel);
}
} // namespace kx::hostValueEpoch

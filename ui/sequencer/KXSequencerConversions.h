#pragma once

#include <cstdint>

// The header's percentages and the values the tracks store.
namespace kxseq
{
// A track's delay runs 0..250; the delay control shows 0..100 %.
constexpr int32_t delayFromPercent(int percent)
{
    return (int32_t)(percent * 250 / 100);
}

// The nearest percentage, so that every percentage written reads back unchanged (1 % is stored as 2,
// which a truncating division would show as 0 %).
constexpr int percentFromDelay(int32_t delay)
{
    return (int)((delay * 100 + 125) / 250);
}
} // namespace kxseq

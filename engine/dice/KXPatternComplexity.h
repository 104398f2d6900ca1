#pragma once

#include <cstdint>

#include "engine/track/KXTrackBase.h"

// A track range packed as the complexity rating takes it: start in the low byte, end in the high.
constexpr uint16_t packTrackRange(const KXTrackRange& range)
{
    return static_cast<uint16_t>(range.start | (range.end << 8));
}

// Rates how busy one pattern is on the 0..5 scale that presets are filed and picked by: mostly the
// share of the range that is active (full marks at half of it), a little the variety of pitch,
// volume, density and pan. steps points to the 32 steps of a pattern; the last step of the range is
// not examined. Reads nothing else and changes nothing.
uint8_t computePatternComplexity(const KXTrackBase::Step* steps, uint16_t range);

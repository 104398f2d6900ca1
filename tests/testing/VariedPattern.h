#pragma once

#include "engine/track/KXTrack.h"

namespace testing_support
{
// Gives track number t a pattern far from the defaults: every (t + 2)th step on, with its own
// pitch, volume, pan and density, so each track of an instrument differs from the others.
inline void setVariedSteps(KXTrack& track, int t)
{
    for (uint8_t s = 0; s < NumSteps; s += (uint8_t)(t + 2))
    {
        track.setStepActive(s, true);
        track.setStepPitch(s, (uint8_t)(40 + s + t));
        track.setStepVolume(s, (uint8_t)(20 + 3 * s));
        track.setStepPan(s, (int8_t)(s - 16));
        track.setStepDensity(s, (uint8_t)(s % 6));
    }
}
} // namespace testing_support

#include "engine/dice/KXPatternComplexity.h"

#include <algorithm>
#include <bitset>
#include <cmath>

uint8_t computePatternComplexity(const KXTrackBase::Step* steps, uint16_t range)
{
    if (steps == nullptr)
        return 0;

    // A damaged document can carry range ends past the pattern: never read beyond its 32 steps.
    const int start = std::min(range & 0xFF, NumSteps - 1);
    const int end = std::min(range >> 8, NumSteps - 1);
    if (end <= start)
        return 0;

    std::bitset<256> pitches, densities, volumes, pans;
    int active = 0;
    for (int i = start; i < end; ++i)
    {
        const auto& step = steps[i];
        if (!step.active)
            continue;
        ++active;
        pitches.set(step.pitch);
        densities.set(step.density);
        volumes.set(step.volume);
        pans.set(static_cast<uint8_t>(step.pan));
    }

    const int half = (end - start + 1) / 2;
    // Single precision, summed in this order: the rounding of borderline patterns depends on it.
    const float score =
        (0.25f * (float)std::min<size_t>(volumes.count(), 2) +
         8.0f * (float)std::min(active, half) / (float)half + (densities.count() >= 2 ? 0.25f : 0.0f) +
         (float)std::min<size_t>(pitches.count(), 3) / 3.0f + (pans.count() >= 2 ? 0.25f : 0.0f)) /
        10.0f * 5.0f;
    return static_cast<uint8_t>(std::lround(score));
}

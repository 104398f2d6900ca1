/*
 * Decodes the saved tracks in order and stops at the first active step, so false needs a full pass
 * without an exception.
 */
#include "engine/dice/KXPresetSteps.h"

#include "engine/track/KXTrackStateRecord.h"
#include "support/documents/Documents.h"

bool presetHoldsActiveStep(const juce::File& presetFile)
{
    juce::MemoryBlock data;
    if (!presetFile.existsAsFile() || !presetFile.loadFileAsData(data))
        return true;
    try
    {
        // Passing false makes the stream read the block in place, so data must outlive it.
        juce::MemoryInputStream in(data, false);
        const vek::Reader root(in);
        for (unsigned t = 0; t < (unsigned)NumTracks; ++t)
        {
            const auto track = root.findObject(vek::indexedKey("track", t));
            // A missing track or pattern counts as having no steps, not as a read failure.
            if (!track)
                continue;
            const auto pattern = track->findObject(KXTrackStateKeys::pattern);
            if (!pattern)
                continue;
            KXTrackBase::Steps steps{};
            readPattern(steps, *pattern, KXTrackStateKeys::steps);
            for (const auto& step : steps)
                if (step.active)
                    return true;
        }
        return false;
    }
    catch (const std::exception&)
    {
        return true;
    }
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace testing_support
{
// A host's transport playing at 120 bpm from the position the test sets or moves on.
struct PlayingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying(true);
        info.setBpm(120.0);
        info.setTimeInSamples(position);
        return info;
    }
    int64_t position = 0;
};
} // namespace testing_support

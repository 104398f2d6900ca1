#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "support/KXTypes.h"

class KXManager;

// MIDI routing of the instrument. For now it holds what a track's playback reads: the MIDI output
// of each track with its channel.
class KXMidiManager
{
public:
    struct TrackOutput
    {
        juce::String deviceName;
        juce::String deviceIdentifier;
        // 1..16; 0 is sent as channel 1, values above 16 as channel 16.
        std::atomic<uint8_t> channel{1};
        std::unique_ptr<juce::MidiOutput> output;
    };

    explicit KXMidiManager(KXManager& manager);

    // The channel byte playback sends a track's notes on.
    uint8_t getTrackChannel(int track) const;

    std::array<TrackOutput, NumTracks> trackOutputs;

private:
    KXManager& manager;

    JUCE_DECLARE_NON_COPYABLE(KXMidiManager)
};

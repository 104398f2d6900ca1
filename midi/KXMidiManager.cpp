#include "midi/KXMidiManager.h"

KXMidiManager::KXMidiManager(KXManager& m) : manager(m)
{
    // Track i starts on channel i + 1.
    for (int i = 0; i < NumTracks; ++i)
        trackOutputs[(size_t)i].channel.store((uint8_t)(i + 1));
    juce::ignoreUnused(manager);
}

uint8_t KXMidiManager::getTrackChannel(int track) const
{
    if (track < 0 || track >= NumTracks)
        return 1;
    return trackOutputs[(size_t)track].channel.load(std::memory_order_relaxed);
}

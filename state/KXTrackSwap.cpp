#include "state/KXManager.h"
#include "support/KXHostValueEpoch.h"

#include <optional>

void KXManager::swapTracks(uint8_t a, uint8_t b)
{
    if (a >= NumTracks || b >= NumTracks || a == b)
        return;

    {
        // The audio block walks the track array: it must never see the exchange half done.
        const auto* lock = getCallbackLock();
        std::optional<juce::ScopedLock> sl;
        if (lock != nullptr)
            sl.emplace(*lock);
        std::swap(tracks[a], tracks[b]);
        for (const uint8_t slot : {a, b})
        {
            auto& track = *tracks[slot];
            if (track.index != slot)
            {
                if (track.getSample().getTrackIndex() != slot)
                    track.getSample().setTrackIndex(slot);
                track.index = slot;
            }
            track.getDice().trackIndex = slot;
        }
    }
    // What the host noted for a slot belonged to the track that left it.
    kx::hostValueEpoch::advance();

    // Colour and icon belong to the row: give them back.
    auto& trackA = *tracks[a];
    auto& trackB = *tracks[b];
    const auto colourA = trackA.getColourIndex();
    trackA.setColourIndex(trackB.getColourIndex());
    trackB.setColourIndex(colourA);
    const auto iconA = trackA.getIconName();
    trackA.setIconName(trackB.getIconName());
    trackB.setIconName(iconA);

    listeners.call([a, b](Listener& l) { l.tracksSwapped(a, b); });

    const auto selected = selectedTrack.load();
    if (selected == a + 1)
        setSelectedTrack((uint8_t)(b + 1));
    else if (selected == b + 1)
        setSelectedTrack((uint8_t)(a + 1));

    if (selectedTrack.load() == 0 && (a == 0 || b == 0))
        listeners.call([](Listener& l) { l.selectedTrackChanged(0); });
}

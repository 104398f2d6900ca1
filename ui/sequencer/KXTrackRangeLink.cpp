#include "ui/sequencer/KXTrackRangeLink.h"

#include "state/KXManager.h"

#include <cmath>

void KXTrackRangeLink::rangeStartChanged(uint8_t start)
{
    manager.getControlsManager().setRangeStart(start);
}

void KXTrackRangeLink::rangeEndChanged(uint8_t end)
{
    manager.getControlsManager().setRangeEnd(end);
}

void KXTrackRangeLink::rangeBoundsChanged(uint8_t start, uint8_t end)
{
    const auto selected = manager.getSelectedTrack();
    if (selected > NumTracks)
        return;
    // A locked track refuses the change itself; nothing here forces it.
    if (selected != 0)
    {
        manager.getTrack(selected - 1)->setRange({start, end}, false);
        return;
    }
    const bool firstTriplet = manager.getTrack(0)->isTripletMode();
    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *manager.getTrack(t);
        if (track.isTripletMode() == firstTriplet)
        {
            track.setRange({start, end}, false);
            continue;
        }
        // The same place in the bar on the other grid, halves away from zero.
        const double factor = track.isTripletMode() ? 3.0 * 0.25 : 4.0 / 3.0;
        const int last = track.isTripletMode() ? 23 : 31;
        const auto s = (uint8_t)juce::jlimit(0, last, (int)std::round(start * factor));
        const auto e = (uint8_t)juce::jlimit(0, last, (int)std::round(end * factor));
        track.setRange({s, e}, false);
    }
}

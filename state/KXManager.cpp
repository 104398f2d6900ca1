#include "state/KXManager.h"

#include "state/KXPlayhead.h"

KXManager::KXManager(KXPlayhead& t) : transport(t), midiManager(*this), controlsManager(*this)
{
    formats.registerBasicFormats();

    for (int n = 0; n < NumTracks; ++n)
    {
        tracks[(size_t)n] = std::make_unique<KXTrack>(*this, formats, (uint8_t)n, &transport, &midiManager);
        tracks[(size_t)n]->addListener(this);
    }
}

KXManager::~KXManager()
{
    // No job may outlive the objects it works on.
    while (!pool.removeAllJobs(true, 1000))
    {
    }

    for (auto& track : tracks)
        track.reset();
}

KXTrack* KXManager::getTrack(int index) const
{
    return index >= 0 && index < NumTracks ? tracks[(size_t)index].get() : nullptr;
}

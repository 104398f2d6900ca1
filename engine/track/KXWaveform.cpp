/*
 * Keeps a zoom window beside the thumbnail, 0 to 100 for the whole sample, and reports changes
 * through changed(), first to onChange and then to the listeners.
 */
#include "engine/track/KXWaveform.h"

namespace
{
constexpr int sourceSamplesPerThumbnailSample = 1024;
}

KXWaveform::KXWaveform(juce::AudioFormatManager& formats, juce::AudioThumbnailCache& cache, uint8_t index)
    : juce::AudioThumbnail(sourceSamplesPerThumbnailSample, formats, cache), trackIndex(index)
{
}

KXWaveform::~KXWaveform()
{
    // Stop the cache's thread from building this thumbnail before the object starts to go.
    clear();
}

void KXWaveform::setZoomLeft(uint8_t position, bool notify)
{
    // Still held while changed() runs the callbacks, so one that sets the zoom again on this
    // thread relies on the mutex being recursive.
    const std::lock_guard<vek::RecursiveMutex> sl(lock);
    zoomLeft = position;
    if (notify)
        changed();
}

void KXWaveform::setZoomRight(uint8_t position)
{
    const std::lock_guard<vek::RecursiveMutex> sl(lock);
    zoomRight = position;
    changed();
}

void KXWaveform::resetZoom()
{
    const std::lock_guard<vek::RecursiveMutex> sl(lock);
    zoomLeft = 0;
    zoomRight = 100;
    changed();
}

void KXWaveform::reset()
{
    resetZoom();
}

void KXWaveform::changed()
{
    // Calling an empty std::function would throw.
    if (onChange)
        onChange();
    listeners.call(&Listener::waveformChanged, trackIndex);
}

#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <mutex>

#include "support/ListenerList.h"
#include "support/RecursiveMutex.h"

// The thumbnail of a track's sample together with the sample editor's zoom. Message thread.
class KXWaveform : public juce::AudioThumbnail
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void waveformChanged(uint8_t /*trackIndex*/) {}
    };

    KXWaveform(juce::AudioFormatManager& formats, juce::AudioThumbnailCache& cache, uint8_t trackIndex);
    ~KXWaveform() override;

    // With notify false only the value is stored, so that both ends can be set with one notification.
    void setZoomLeft(uint8_t position, bool notify);
    void setZoomRight(uint8_t position);
    void resetZoom();
    // Back to the whole sample; the thumbnail data stays until the next file replaces it.
    void reset();
    using juce::AudioThumbnail::reset;

    uint8_t getZoomLeft() const { return zoomLeft; }
    uint8_t getZoomRight() const { return zoomRight; }
    uint8_t getTrackIndex() const { return trackIndex; }

    std::function<void()> onChange;
    vek::ListenerList<Listener> listeners;

private:
    void changed();

    vek::RecursiveMutex lock;
    uint8_t zoomLeft = 0;
    uint8_t zoomRight = 100;
    uint8_t trackIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXWaveform)
};

#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "state/KXManager.h"

// The selected track's sample in the sample editor: the waveform of the zoom window, the play region
// bright between its two handles and cut by the fade ramps, the reverse setting, and while the track
// is previewed a moving play line. Dragging a handle moves the region start or end (one undo step per
// drag); a dropped audio file loads into the selected track. With the ALL tab it shows nothing.
class KXThumbnailView : public juce::Component,
                        private KXManager::Listener,
                        private KXSample::Listener,
                        private KXTrack::Listener,
                        private KXWaveform::Listener,
                        private juce::ChangeListener,
                        private juce::Timer,
                        public juce::FileDragAndDropTarget
{
public:
    explicit KXThumbnailView(KXManager& manager);
    ~KXThumbnailView() override;

    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // What the last paint worked out; the mouse handlers use it.
    juce::Rectangle<float> getWaveformArea() const { return waveformArea; }
    float getStartX() const { return startX; }
    float getEndX() const { return endX; }
    bool isDraggingStart() const { return draggingStart; }
    bool isDraggingEnd() const { return draggingEnd; }
    bool isPreviewing() const { return previewing; }
    bool isPlayLineTimerRunning() const { return isTimerRunning(); }
    // x of a time in seconds in the zoom window of the last paint.
    float timeToX(float seconds) const;

    static constexpr int playLineIntervalMs = 16;

private:
    void selectedTrackChanged(uint8_t selected) override;
    void startPositionChanged(KXSample& s) override { repaintIfShown(s.getTrackIndex()); }
    void endPositionChanged(KXSample& s) override { repaintIfShown(s.getTrackIndex()); }
    void fadeInChanged(KXSample& s) override { repaintIfShown(s.getTrackIndex()); }
    void fadeOutChanged(KXSample& s) override { repaintIfShown(s.getTrackIndex()); }
    void previewedChanged(uint8_t track, bool previewed) override;
    void waveformChanged(uint8_t trackIndex) override { repaintIfShown(trackIndex); }
    void changeListenerCallback(juce::ChangeBroadcaster* source) override
    {
        if (source == waveform)
            repaint();
    }
    void timerCallback() override { repaint(); }

    void repaintIfShown(uint8_t trackIndex)
    {
        if (trackIndex + 1 == trackNumber)
            repaint();
    }
    KXTrack* shownTrack() const;
    // The shown sample can be edited: a track is shown, its parameters are free, its waveform is ready.
    bool canEdit() const;
    void moveHandle(bool start, const juce::MouseEvent& e);

    KXManager& manager;
    uint8_t trackNumber = 0;
    juce::Rectangle<float> waveformArea;
    bool draggingStart = false;
    bool draggingEnd = false;
    bool previewing = false;
    float startX = 0.0f, endX = 0.0f;
    float zoomStartSeconds = 0.0f, zoomEndSeconds = 0.0f;
    KXWaveform* waveform = nullptr;
};

#pragma once

#include "engine/track/KXSample.h"
#include "ui/browser/KXLibraryPanel.h"

// One track's lane at the right of the library page: the track button (lit while the track's sample
// sounds), the track's sample name and a dice that gives the track another sample. Samples ("sf" +
// path) and presets ("p" + key) dropped on it are loaded. The lane keeps the track object it was
// built for; a track swap moves it to the other index together with that track.
class KXLibraryPanel::SampleLane : public juce::Component,
                                   public juce::DragAndDropTarget,
                                   private KXSample::Listener
{
public:
    SampleLane(uint8_t trackIndex, KXLibraryPanel& panel);
    ~SampleLane() override;

    // The lane's index after a swap; the track button shows it + 1.
    void setTrackIndex(uint8_t index);
    uint8_t getTrackIndex() const { return trackIndex; }
    KXTrack& getTrack() { return track; }

    void paint(juce::Graphics&) override;
    void resized() override;

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;

    juce::TextButton trackButton;
    KXDrawableButton diceButton{juce::Colours::transparentBlack};

private:
    void sampleFileChanged(KXSample&) override { repaint(); }
    juce::Rectangle<int> getCell(int column, int row) const;
    juce::Rectangle<int> getSampleArea() const;

    uint8_t trackIndex;
    KXLibraryPanel& panel;
    KXTrack& track;
    bool dragHover = false;
};

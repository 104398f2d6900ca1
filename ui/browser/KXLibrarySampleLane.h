#pragma once

#include "engine/track/KXSample.h"
#include "engine/track/KXTrack.h"
#include "ui/browser/KXLibraryPanel.h"
#include "ui/browser/KXSampleButtonLibraryPanel.h"

// One track's lane at the right of the library page: the track button (held down, it previews the
// track's sample; lit while the sample sounds), solo, mute, a dice that gives the track another
// sample of its folder, the sample lock, clear, and the track's sample with its arrows. Samples
// ("sf" + path), presets ("p" + key) and audio files from the desktop dropped on it are loaded. The
// lane keeps the track object it was built for; a track swap moves it to the other index together
// with that track.
class KXLibraryPanel::SampleLane : public juce::Component,
                                   public juce::DragAndDropTarget,
                                   public juce::FileDragAndDropTarget,
                                   private KXTrack::Listener,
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

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    // What the sample button's click does: the file chooser; chosenSample is its answer.
    void chooseSample();
    void chosenSample(const juce::File& file);

    void setHighlighted(bool on);
    bool isHighlighted() const { return highlighted; }

    juce::TextButton trackButton;
    KXDrawableButton diceButton{juce::Colours::transparentBlack};
    KXTextButton soloButton{juce::Colours::transparentBlack};
    KXTextButton muteButton{juce::Colours::transparentBlack};
    KXDrawableButton lockButton{juce::Colours::transparentBlack};
    KXDrawableButton clearButton{juce::Colours::transparentBlack};
    std::unique_ptr<KXSampleButtonLibraryPanel> sampleButton;

private:
    void sampleFileChanged(KXSample&) override { repaint(); }
    void soloChanged(uint8_t track, bool on) override;
    void muteChanged(uint8_t track, bool on) override;
    juce::Rectangle<int> getCell(int column, int row) const;
    // A drop is a sample path when it is "sf" and an absolute path after it.
    static juce::String sampleDropPath(const juce::var& description);
    void highlightLanesFrom(int count);
    void clearAllHighlights();

    uint8_t trackIndex;
    KXLibraryPanel& panel;
    KXTrack& track;
    bool highlighted = false;
};

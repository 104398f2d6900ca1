#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "state/KXManager.h"
#include "ui/sequencer/KXTrackView.h"
#include "ui/shell/KXButton.h"

// A track's sample as a button: its name between previous/next arrows that step through the sample's
// folder (a large "+" while no sample is loaded). The all-tracks form reads "Selected: ALL" and has no
// arrows. Clicks on the button itself are the editor's (it opens the sample browser).
class KXSampleButton : public juce::TextButton, private KXSample::Listener
{
public:
    KXSampleButton(KXManager& manager, uint8_t trackIndex, const juce::File::NaturalFileComparator& comparator,
                   bool mainPanel, bool showsAll);
    ~KXSampleButton() override;

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
    void resized() override;

    bool isAllTracksForm() const { return showsAll; }

    bool fileDragOver = false;
    bool halfOpacity = false; // the name drawn faint, as while pressed
    std::unique_ptr<KXDrawableButton> previousButton, nextButton;
    float cornerPercent = 0.0f;
    float textHeightPercent = 25.0f;

protected:
    KXManager& manager;
    KXSampleManager& sampleManager;
    KXTrack& track;
    KXSample& sample;

private:
    void sampleFileChanged(KXSample&) override;
    void step(int direction);

    bool mainPanel;
    bool showsAll;
};

// The sequencer's sample button, which also takes an audio file dropped from the desktop and loads it
// into its track as one undo step.
class KXSampleButtonMainPanel : public KXSampleButton, public juce::FileDragAndDropTarget
{
public:
    KXSampleButtonMainPanel(KXManager& manager, uint8_t trackIndex, const juce::File::NaturalFileComparator& comparator,
                            bool showsAll);

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;
};

// A row's drag handle: dragging it onto another row swaps the two tracks ("ts" and the track index)
// or copies this row's pattern there ("td" and the index). The drop belongs to the sequencer panel.
class KXDragSwapButton : public juce::Component, public juce::SettableTooltipClient
{
public:
    KXDragSwapButton(KXTrackView& lane, uint8_t trackIndex, bool swap);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;

private:
    KXTrackView& lane;
    bool swap;
};

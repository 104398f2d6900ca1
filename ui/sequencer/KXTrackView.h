#pragma once

#include "engine/track/KXSample.h"
#include "engine/track/KXTrack.h"
#include "ui/sequencer/KXTrackStepView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class KXManager;
class KXPlayhead;

// One track's lane of the sequencer: its 32 step cells, and every mouse edit of the track's steps.
// Each gesture (press, drags, release) is one undo step. The cells repaint from the track's
// notifications, one cell per changed step.
class KXTrackView : public juce::Component, private KXTrack::Listener, private KXSample::Listener
{
public:
    KXTrackView(KXManager& manager, KXTrack& track);
    ~KXTrackView() override;

    void setSequencerMode(KXSequencerMode mode);
    void setFlamViewActive(bool on);

    // Unlights the playing step; playingStep keeps its value.
    void clearStepHighlights();

    // The topmost visible cell under a point in lane coordinates; joined and hidden cells never.
    KXTrackStepView* findStepView(juce::Point<int> point) const;
    KXTrackStepView& getStepView(int step) const { return *cells[(size_t)step]; }

    // What a row's swap or copy handle drags.
    juce::Image createDragImage(bool swap) const;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    KXTrack& getTrack() const { return track; }
    KXSequencerMode getSequencerMode() const { return mode; }

    // Written by the panel's timer: the lit cell (255 = none).
    uint8_t playingStep = 255;
    // Set by the panel while a track drag hovers this row.
    bool dropHighlight = false;
    // Pixels of vertical drag that sweep the whole pitch range.
    float pitchDragRange = 80.0f;

private:
    void stepChanged(uint8_t, uint8_t step) override;
    void patternChanged(bool layoutChanged) override;
    void rangeChanged(uint8_t, const KXTrackRange& range) override;
    void lockStepsModeChanged(uint8_t, bool on) override { lockStepsMode = on; }
    void tripletModeChanged(uint8_t, bool triplet) override;
    void colourChanged(uint8_t, uint8_t, uint8_t) override { repaintCells(); }
    void stepsRandomized(uint8_t) override { repaintCells(); }
    void densityRandomized(uint8_t) override { repaintCells(); }
    void pitchRandomized(uint8_t) override { repaintCells(); }
    void volumeRandomized(uint8_t) override { repaintCells(); }
    void panRandomized(uint8_t) override { repaintCells(); }
    void sampleFileChanged(KXSample&) override;

    void layoutCells();
    void repaintCells();
    int groupSize() const { return track.isTripletMode() ? 3 : 4; }
    juce::Rectangle<int> groupOutline(int group) const;

    void pressValue(KXTrackStepView& cell, const juce::MouseEvent& e, bool doubleClickInValue);
    void dragValue(const juce::MouseEvent& e);
    void paintStroke(const juce::MouseEvent& e);

    KXManager& manager;
    KXTrack& track;
    std::array<std::unique_ptr<KXTrackStepView>, NumSteps> cells;

    KXSequencerMode mode = KXSequencerMode::Steps;
    bool flamView = false;

    bool painting = false;
    bool paintValueState = false;
    std::vector<uint8_t> paintedSteps, paintedLocks;
    bool lockStepsMode = false;
    bool valueDrag = false;
    uint8_t dragStep = 0;
    int dragStartValue = 0;
    uint8_t anchorStep = 255;
    int hoveredGroup = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXTrackView)
};

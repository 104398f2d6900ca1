#pragma once

#include "engine/track/KXTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One track's lane of the sequencer: its 32 step cells in the track's colour, the played range lit.
class KXTrackView : public juce::Component, private KXTrack::Listener
{
public:
    explicit KXTrackView(KXTrack& track);
    ~KXTrackView() override;

    void paint(juce::Graphics&) override;

    // Takes away the marks of the playing step.
    void clearStepHighlights();

    // The cell of step (0..31) in lane coordinates.
    juce::Rectangle<float> getStepBounds(int step) const;

private:
    void stepChanged(uint8_t, uint8_t) override { repaint(); }
    void patternChanged(bool) override { repaint(); }
    void rangeChanged(uint8_t, const KXTrackRange&) override { repaint(); }
    void colourChanged(uint8_t, uint8_t, uint8_t) override { repaint(); }
    void stepsRandomized(uint8_t) override { repaint(); }

    KXTrack& track;
    int highlightedStep = -1;
};

#pragma once

#include "engine/track/KXTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One step cell of a lane. It only draws: the lane takes every press over it. The step's values are
// read from the track's record at paint time, so the cell keeps no copies.
class KXTrackStepView : public juce::Component
{
public:
    KXTrackStepView(KXTrack& track, const KXTrackBase::Step& step, uint8_t index);

    void paint(juce::Graphics&) override;

    uint8_t getIndex() const { return index; }

    bool inRange = true;
    bool hasSample = false;
    bool highlighted = false;
    KXSequencerMode mode = KXSequencerMode::Steps;
    bool flamView = false;
    // The value strip of the last paint, in cell coordinates; the lane hit-tests double-clicks on it.
    juce::Rectangle<float> valueArea;

private:
    void paintSteps(juce::Graphics&, juce::Colour base, size_t colourIndex);
    void paintPitch(juce::Graphics&, juce::Colour base, size_t colourIndex, float k);
    void paintValue(juce::Graphics&, size_t colourIndex, float k);

    KXTrack& track;
    const KXTrackBase::Step& step;
    const uint8_t index;
};

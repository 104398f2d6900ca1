#pragma once

#include "ui/shell/KXButton.h"
#include "ui/shell/KXDiceSliderLAF.h"

// The TUNE field of the sample editor: a caption, a left arrow, the tune in semitones (-24..24, a
// bar slider that shows only its number and is dragged up or down) and a right arrow. It only
// displays: the sample editor listens to the slider, writes the tune into the track and sets the
// slider from the track's notifications.
class KXTuneComponent : public juce::Component
{
public:
    KXTuneComponent();
    ~KXTuneComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // One semitone up (+1) or down (-1), as the arrows do; nothing at the limits.
    void step(int direction);

    KXDiceSliderLAF sliderLook;
    std::unique_ptr<juce::Slider> slider;
    // Set by an arrow click, read and cleared by the owner, so that one arrow step is one undo step.
    bool arrowStep = false;
    std::unique_ptr<KXDrawableButton> rightArrow;
    std::unique_ptr<KXDrawableButton> leftArrow;
};

/*
 * Two arrow buttons flank a centred caption and forward their clicks to the pattern controls. Both
 * arrows end in arrowClicked, which reads transposeMode at click time to choose between
 * transposing and shifting, while paint reads the same flag for the caption. The arrow images come
 * from a look-and-feel object per side, owned by the component.
 */
#include "ui/sequencer/KXShiftComponent.h"

#include "state/KXManager.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

void KXShiftButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                            bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const float m = bounds.getHeight() * 0.341f;
    // The arrow is pushed a quarter of the width towards the outer edge, clear of the caption: a
    // button 100 wide moves its image 25 pixels.
    const float shift = bounds.getWidth() * (isLeft ? -0.25f : 0.25f);
    drawImageTinted(g, KXImageStore::getImage(isLeft ? "arrowwhiteleft" : "arrowwhiteright"),
                    bounds.reduced(m).translated(shift, 0.0f), juce::Colour(down ? 0xff8381bd : 0xff858aab),
                    juce::RectanglePlacement::centred);
}

KXShiftComponent::KXShiftComponent(KXManager& m) : manager(m)
{
    leftButton.setName("Shift Left");
    rightButton.setName("Shift Right");
    // The MIDI-learn overlay finds the arrows by these ids (shift, and transpose in Pitch mode).
    leftButton.setComponentID("Shift Left");
    rightButton.setComponentID("Shift Right");
    leftButton.setLookAndFeel(&leftLook);
    rightButton.setLookAndFeel(&rightLook);
    leftButton.onClick = [this] { arrowClicked(true); };
    rightButton.onClick = [this] { arrowClicked(false); };
    addAndMakeVisible(leftButton);
    addAndMakeVisible(rightButton);
}

KXShiftComponent::~KXShiftComponent()
{
    // The looks are declared after the buttons and so are destroyed first; without this the
    // buttons would briefly point at dead looks.
    leftButton.setLookAndFeel(nullptr);
    rightButton.setLookAndFeel(nullptr);
}

void KXShiftComponent::arrowClicked(bool left)
{
    auto& actions = manager.getActionManager();
    auto& controls = manager.getControlsManager();
    actions.startAction();
    if (transposeMode)
        controls.transposePattern(!left);
    else if (left)
        controls.shiftForward(); // towards the start of the range: every note one step earlier
    else
        controls.shiftBackward();
    actions.endAction();
}

void KXShiftComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff343548));
    g.setColour(juce::Colour(0xff858aab));
    g.setFont(getNexaBoldFont((float)getHeight() * 0.25f, 0.1f));
    g.drawText(transposeMode ? "TRANSPOSE" : "SHIFT",
               juce::Rectangle<int>(0, juce::roundToInt((float)getHeight() * 0.025f), getWidth(), getHeight()),
               juce::Justification::centred, true);
}

void KXShiftComponent::resized()
{
    auto area = getLocalBounds();
    // The right button takes what is left, so an odd width loses no pixel: 101 splits into 50 and
    // 51.
    leftButton.setBounds(area.removeFromLeft(juce::jmin(getWidth(), getWidth() / 2)));
    rightButton.setBounds(area);
}

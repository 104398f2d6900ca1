/*
 * Lays out and paints the field and turns arrow clicks into slider changes. An arrow calls step,
 * which raises arrowStep and then moves the slider with an asynchronous notification, so the
 * slider's listener runs after step has returned and finds the flag set. A drag changes the slider
 * directly and leaves the flag as it was.
 */
#include "ui/panels/KXTuneComponent.h"

#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
std::unique_ptr<KXDrawableButton> makeArrow(const char* normal, const char* down)
{
    auto b = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    kxshell::setButtonImages(*b, normal, nullptr, down);
    b->backgroundOnColour = juce::Colours::transparentBlack;
    b->imageMargin = 35.0f;
    return b;
}
} // namespace

KXTuneComponent::KXTuneComponent()
{
    setBufferedToImage(true);

    sliderLook.fontHeightPercent = 36.0f;
    sliderLook.textColour = juce::Colour(0xffff6e81);
    sliderLook.shapeColour = juce::Colour(0xff22233c);

    slider = std::make_unique<juce::Slider>(juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    slider->setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffff6e81));
    slider->setRange(-24.0, 24.0, 1.0);
    // A press would otherwise make the value jump to the mouse; this way a drag moves it from
    // where it stands.
    slider->setSliderSnapsToMousePosition(false);
    slider->setLookAndFeel(&sliderLook);
    slider->setValue(0.0, juce::dontSendNotification);
    addAndMakeVisible(*slider);

    rightArrow = makeArrow("arrowdullright", "arrowwhiteright");
    leftArrow = makeArrow("arrowdullleft", "arrowwhiteleft");
    rightArrow->onClick = [this] { step(1); };
    leftArrow->onClick = [this] { step(-1); };
    addAndMakeVisible(*rightArrow);
    addAndMakeVisible(*leftArrow);
}

KXTuneComponent::~KXTuneComponent()
{
    leftArrow.reset();
    rightArrow.reset();
    // The slider does not own sliderLook, so it is detached while both still exist.
    slider->setLookAndFeel(nullptr);
    slider.reset();
}

void KXTuneComponent::step(int direction)
{
    const double v = slider->getValue();
    const double next = v + (double)direction;
    // At 24 a step up gives 25 and ends here, before arrowStep is raised, so no flag is left
    // without a notification.
    if (next > slider->getMaximum() || next < slider->getMinimum())
        return;
    arrowStep = true;
    slider->setValue(next, juce::sendNotificationAsync);
}

void KXTuneComponent::resized()
{
    const int w = getWidth();
    const int h = juce::jmax(getHeight(), 0);
    leftArrow->setBounds((int)(w * 0.438), 0, h, h);
    slider->setBounds((int)(w * 0.613), 0, h, h);
    rightArrow->setBounds((int)(w * 0.772), 0, h, h);
}

void KXTuneComponent::paint(juce::Graphics& g)
{
    const auto h = (float)getHeight();
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), h * 0.15f);
    g.setColour(juce::Colour(0xffb3b5c5));
    g.setFont(getNexaBoldFont(h * 0.35f, 0.1f));
    // At width 300 the arrow starts at 131 and the caption is centred in 0..143.
    const int right = leftArrow->getX() + (int)(getWidth() * 0.04);
    g.drawText("TUNE", juce::Rectangle<int>(0, 0, juce::jmax(right, 0), getHeight()),
               juce::Justification::centred, false);
}

/*
 * Small composite controls: two switches with captions, a note stepper and a tab component with a
 * shortened bar. The switches let juce::Button flip the toggle state; painting then picks the
 * image and the caption colours from that state, while layout and font sizes follow the
 * component's size. The stepper keeps its value in its slider, which the arrows change silently
 * before reporting through onStep. Tab changes are passed on through onTabChanged, and both
 * callbacks may be left unset.
 */
#include "ui/panels/KXSettingsWidgets.h"

#include "midi/KXMidiManager.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
// On the switches, bright marks the caption of the current state and dim the other one.
const juce::Colour bright{0xffebebeb};
const juce::Colour dim{0xff9398b7};

// The caption lets mouse clicks through, because a label lying over a button would otherwise take
// the click and the toggle would not flip. The empty border lets the text reach the edge of its
// bounds.
std::unique_ptr<juce::Label> makeCaption(const juce::String& text, juce::Justification j)
{
    auto l = std::make_unique<juce::Label>();
    l->setText(text, juce::dontSendNotification);
    l->setJustificationType(j);
    l->setInterceptsMouseClicks(false, false);
    l->setBorderSize({});
    return l;
}

// Fits the image inside the area with its proportions kept, so it may fill less than the area; an
// unknown key draws nothing.
void drawImage(juce::Graphics& g, const char* key, juce::Rectangle<float> area)
{
    if (auto* image = KXImageStore::getImage(key))
        image->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}
} // namespace

//==============================================================================
KXActiveToggle::KXActiveToggle() : juce::Button({})
{
    setClickingTogglesState(true);
    onLabel = makeCaption("ON", juce::Justification::centredLeft);
    offLabel = makeCaption("OFF", juce::Justification::centredRight);
    addAndMakeVisible(*onLabel);
    addAndMakeVisible(*offLabel);
}

void KXActiveToggle::resized()
{
    const int W = getWidth(), H = getHeight();
    // Each caption gets half the width, rounded down: at W = 81 both are 40 wide and one pixel
    // stays free between them.
    const int w1 = juce::jmin(W, (int)(W * 0.5f));
    onLabel->setBounds(0, 0, w1, H);
    const int w2 = juce::jmin(W - w1, (int)(W * 0.5f));
    offLabel->setBounds(W - w2, 0, w2, H);
    for (auto* l : {onLabel.get(), offLabel.get()})
        l->setFont(getNexaBoldFont(H * 0.37f, 0.1f));
}

void KXActiveToggle::paintButton(juce::Graphics& g, bool, bool)
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const bool on = getToggleState();
    drawImage(
        g, on ? "toggleON" : "toggleOFF",
        {0.29f * H - 0.05f * W, 0.29f * H, juce::jmax(0.0f, W - 0.58f * H), juce::jmax(0.0f, 0.42f * H)});
    // Setting colours while painting does not loop: a label repaints only when its colour really
    // changes.
    onLabel->setColour(juce::Label::textColourId, on ? bright : dim);
    offLabel->setColour(juce::Label::textColourId, on ? dim : bright);
}

//==============================================================================
KXMidiToggle::KXMidiToggle(juce::String on, juce::String off)
    : juce::Button({}), onText(std::move(on)), offText(std::move(off))
{
    setClickingTogglesState(true);
    // The captions read the members, since the constructor's parameters have already been moved
    // from.
    offLabel = makeCaption(offText, juce::Justification::centredLeft);
    onLabel = makeCaption(onText, juce::Justification::centredRight);
    addAndMakeVisible(*offLabel);
    addAndMakeVisible(*onLabel);
}

void KXMidiToggle::resized()
{
    const int W = getWidth(), H = getHeight();
    // The captions sit clear of the switch image, whose width follows its own proportions.
    float aspect = 2.0f;
    // Measured on "toggleON" alone, so "toggleOFFRed" needs the same proportions for the gap to
    // hold in both states.
    if (auto* image = KXImageStore::getImage("toggleON");
        image != nullptr && image->getDrawableBounds().getHeight() > 0)
        aspect = image->getDrawableBounds().getWidth() / image->getDrawableBounds().getHeight();
    // Rounded up, so that the gap beside the image survives small rows.
    const float imageHalf = juce::jmin(W * 0.5f, H * 0.35f * aspect * 0.5f);
    // Distance from the centre to each caption. With W = 120, H = 40 and aspect 2, imageHalf is 14
    // and the gap 4.8, giving 19: the left caption ends at 41 and the right one starts at 79.
    const int half = (int)std::ceil(imageHalf + juce::jmax(2.0f, H * 0.12f));
    const int b = W / 2 - juce::jmax(half, (int)(H * 0.30f));
    onLabel->setBounds(juce::jmin(b, 0), 0, juce::jmax(b, 0), H);
    // The full width W runs past the right edge, where the component clips it.
    offLabel->setBounds(W / 2 + juce::jmax(half, (int)(H * 0.35f)), 0, W, H);
    for (auto* l : {onLabel.get(), offLabel.get()})
        l->setFont(getNexaBoldFont(H * 0.274f, 0.1f));
}

void KXMidiToggle::paintButton(juce::Graphics& g, bool, bool)
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const bool on = getToggleState();
    drawImage(g, on ? "toggleON" : "toggleOFFRed", {0.0f, (H - 0.35f * H) / 2.0f, W, 0.35f * H});
    onLabel->setColour(juce::Label::textColourId, on ? bright : dim);
    offLabel->setColour(juce::Label::textColourId, on ? dim : bright);
}

//==============================================================================
KXSimpleStepper::KXSimpleStepper()
{
    sliderLookAndFeel.fontHeightPercent = 36.0f;
    sliderLookAndFeel.textColour = bright;
    sliderLookAndFeel.shapeColour = juce::Colour(0xff22233c);

    slider = std::make_unique<juce::Slider>(juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    slider->setTextBoxIsEditable(true);
    slider->setRange(0.0, 127.0, 1.0);
    slider->setValue(2.0, juce::dontSendNotification);
    slider->setSliderSnapsToMousePosition(false);
    slider->setColour(juce::Slider::textBoxTextColourId, bright);
    slider->textFromValueFunction = [](double v) { return noteText(v); };
    // Passes the same 3 as noteText, so that a typed name is read in the octave numbering the box
    // displays.
    slider->valueFromTextFunction = [](const juce::String& text)
    { return (double)KXMidiManager::noteNameToNumber(text, 3); };
    slider->setLookAndFeel(&sliderLookAndFeel);
    // The value was set before the text functions, so the box is refreshed to show a note name.
    slider->updateText();
    addAndMakeVisible(*slider);

    auto makeArrow = [](const char* normal, const char* down)
    {
        auto b = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
        kxshell::setButtonImages(*b, normal, nullptr, down);
        b->backgroundOnColour = juce::Colours::transparentBlack;
        b->imageMargin = 40.0f;
        return b;
    };
    incrementButton = makeArrow("arrowdullright", "arrowwhiteright");
    decrementButton = makeArrow("arrowdullleft", "arrowwhiteleft");
    incrementButton->onClick = [this] { step(1); };
    decrementButton->onClick = [this] { step(-1); };
    addAndMakeVisible(*incrementButton);
    addAndMakeVisible(*decrementButton);
}

KXSimpleStepper::~KXSimpleStepper()
{
    // The slider holds only a plain pointer to the look, so it lets go before the members are
    // destroyed, whatever their order.
    slider->setLookAndFeel(nullptr);
}

juce::String KXSimpleStepper::noteText(double value)
{
    const int n = juce::roundToInt(value);
    if (n < 0 || n > 127)
        return {};
    // Middle C is octave 3: 60 gives "C3" and the initial value 2 gives "D-2".
    return juce::MidiMessage::getMidiNoteName(n, true, true, 3);
}

void KXSimpleStepper::step(int direction)
{
    const double v = slider->getValue();
    // At 127 going up, or 0 going down, nothing changes and onStep is not called.
    if (direction > 0 ? slider->getMaximum() <= v : v <= slider->getMinimum())
        return;
    // Slider listeners are not notified, which leaves onStep as the only report of an arrow click.
    slider->setValue(v + direction, juce::dontSendNotification);
    if (onStep)
        onStep();
}

void KXSimpleStepper::resized()
{
    const int W = getWidth(), H = getHeight();
    slider->setBounds((W - H) / 2 + (int)(W * 0.052f), 0, H, H);
    const int iw = juce::jmin(W, (int)(W * 0.218f));
    incrementButton->setBounds(W - iw, 0, iw, H);
    const int dw = juce::jmin(W - iw, (int)(W * 0.218f));
    decrementButton->setBounds(0, 0, dw, H);
}

//==============================================================================
KXTabComponent::KXTabComponent() : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop) {}

void KXTabComponent::resized()
{
    // The base class must run first: it restores the bar's full width, so the reduction never adds
    // up over repeated resizes. A reduction of 25 turns 400 into 300, with the left edge kept.
    juce::TabbedComponent::resized();
    auto& bar = getTabbedButtonBar();
    const int w = bar.getWidth();
    bar.setBounds(bar.getX(), bar.getY(), juce::jmax(0, w - (int)(w * tabBarWidthReduction / 100.0f)),
                  bar.getHeight());
}

// JUCE also calls this when the first tab is added, and with index -1 when the tabs are cleared.
void KXTabComponent::currentTabChanged(int index, const juce::String&)
{
    if (onTabChanged)
        onTabChanged(index);
}

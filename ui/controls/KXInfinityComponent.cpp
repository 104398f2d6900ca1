/*
 * Connects the infinity widgets with the tracks in both directions. Clicks write to the selected
 * track or to all of them, and the listener callbacks bring track changes back into the widgets,
 * but only for the one track being shown. The number of loops left is not stored here: it is
 * worked out from the track and the transport at each paint, so callbacks that affect it just
 * repaint.
 */
#include "ui/controls/KXInfinityComponent.h"

#include "support/tables/KXTextTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
// Used for both the stepper's range and the arrow limits in step(), which have to agree.
constexpr int minTimes = 1, maxTimes = 32;
} // namespace

KXInfinityComponent::KXInfinityComponent(KXManager& m) : manager(m)
{
    auto& shown = *manager.getTrack(shownTrack());

    timesStepper = std::make_unique<KXStepper>(manager, juce::Range<int>(minTimes, maxTimes), false, true, 2,
                                               "0123456789");
    timesStepper->fontHeightPercent = 65.0f;
    timesStepper->drawBackground = false;
    // The starting value is set before onValueChange is attached, so filling it in here does not
    // write to the tracks.
    timesStepper->setValue(shown.getInfinityTimes());
    timesStepper->setComponentID(kx::ControlId::InfinityStep);
    timesStepper->onValueChange = [this](int v)
    {
        forEachTarget([v](KXTrack& t) { t.setInfinityTimes((uint8_t)(v & 0xff), false); });
        repaint();
    };
    addAndMakeVisible(*timesStepper);

    increaseButton = std::make_unique<KXDrawableButton>(juce::Colour(0x00000000));
    kxshell::setButtonImages(*increaseButton, "arrowdullright", nullptr, "arrowwhiteright");
    increaseButton->imageMargin = 41.0f;
    increaseButton->onClick = [this] { step(1); };
    addAndMakeVisible(*increaseButton);

    decreaseButton = std::make_unique<KXDrawableButton>(juce::Colour(0x00000000));
    kxshell::setButtonImages(*decreaseButton, "arrowdullleft", nullptr, "arrowwhiteleft");
    decreaseButton->imageMargin = 41.0f;
    decreaseButton->onClick = [this] { step(-1); };
    addAndMakeVisible(*decreaseButton);

    infinityButton = std::make_unique<juce::DrawableButton>("infinityButton", juce::DrawableButton::ImageFitted);
    kxshell::setButtonImages(*infinityButton, "infinityinactive", "infinityactive");
    infinityButton->setClickingTogglesState(true);
    infinityButton->setTooltip(kx::InfinityTooltip);
    infinityButton->setComponentID(kx::ControlId::InfinityOnOff);
    infinityButton->setToggleState(shown.isInfinity(), juce::dontSendNotification);
    infinityButton->onClick = [this]
    {
        // The button has already flipped its state when onClick runs, so this reads the new state.
        const bool on = infinityButton->getToggleState();
        forEachTarget([on](KXTrack& t) { t.setInfinity(on, false); });
        repaint();
    };
    addAndMakeVisible(*infinityButton);

    manager.addListener(this);
    manager.getTransport().listeners.add(this);
    // Listens to every track because the shown one changes with the selection; the callbacks
    // filter by track index.
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->addListener(this);
}

KXInfinityComponent::~KXInfinityComponent()
{
    // Mirrors the constructor: each registration must be undone, or the manager, transport or a
    // track would keep a pointer to a destroyed component.
    manager.removeListener(this);
    manager.getTransport().listeners.remove(this);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->removeListener(this);
}

int KXInfinityComponent::shownTrack() const
{
    const auto selected = manager.selectedTrack.load();
    // A selection of 0 means all tracks and 1 upwards means one track, while the result counts
    // from zero. Selections 0 and 1 both show track 0; selection 5 shows track 4.
    return selected < 2 ? 0 : selected - 1;
}

template <typename Fn>
void KXInfinityComponent::forEachTarget(Fn&& fn)
{
    // The selection is read once, so the choice between one track and all holds for the whole
    // loop. Selection 3 reaches only index 2.
    const auto selected = manager.selectedTrack.load();
    for (int t = 0; t < NumTracks; ++t)
        if (selected == 0 || selected == t + 1)
            fn(*manager.getTrack(t));
}

void KXInfinityComponent::step(int delta)
{
    const int v = timesStepper->getValue();
    // The arrows stop at the limits instead of wrapping: at 32 a step up does nothing, and at 1 a
    // step down does nothing.
    if ((delta > 0 && v >= maxTimes) || (delta < 0 && v < minTimes + 1))
        return;
    timesStepper->setValue(v + delta);
    timesStepper->repaint();
    // Runs the stepper's own handler, so an arrow click reaches the tracks by the same path as an
    // edit in the stepper.
    if (timesStepper->onValueChange)
        timesStepper->onValueChange(v + delta);
}

void KXInfinityComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // Percentages are cut to whole pixels. At 200 by 100 each arrow is 18 wide, the infinity
    // button starts at y 18 and is 38 high, and the stepper fills the 164 pixels between the
    // arrows from y 60 down.
    const int a = juce::jmin(W, (int)((double)W * 9.34 / 100.0));
    decreaseButton->setBounds(0, 0, a, H);
    const int b = juce::jmin(W - a, decreaseButton->getWidth());
    increaseButton->setBounds(W - b, 0, b, H);
    const int m = W - a - b;
    const int top = H * 14 / 100;
    const int gap = (int)((double)H * 4.1 / 100.0);
    const int split = juce::jmin(H, H * 60 / 100);
    infinityButton->setBounds(a, top + gap, juce::jmax(m, 0), juce::jmax(juce::jmax(split - top, 0) - 2 * gap, 0));
    timesStepper->setBounds(a, split, m, H - split);
}

juce::String KXInfinityComponent::getRemainingText() const
{
    const auto& track = *manager.getTrack(shownTrack());
    // Without infinity or playback there is no number, and paint() draws nothing. Otherwise 8
    // times with a count of 3 gives "5".
    if (!track.isInfinity() || !manager.getTransport().playing)
        return {};
    return juce::String((int)track.getInfinityTimes() - (int)track.getInfinityCount());
}

juce::Rectangle<float> KXInfinityComponent::getRemainingArea() const
{
    const float W = (float)getWidth(), H = (float)getHeight();
    // A count of two digits is wider, so the number moves right: at width 200 it starts at 115
    // instead of 110.
    const float x = W * (timesStepper->getValue() < 10 ? 55.0f : 57.5f) / 100.0f;
    return {x, H * 58.0f / 100.0f, W * 10.0f / 100.0f, H * 25.66f / 100.0f};
}

void KXInfinityComponent::paint(juce::Graphics& g)
{
    const auto text = getRemainingText();
    if (text.isEmpty())
        return;
    g.setFont(getWavehaus128BoldFont((float)getHeight() * 25.66f / 100.0f, 0.1f));
    g.setColour(juce::Colour(0xffff6e81));
    g.drawText(text, getRemainingArea(), juce::Justification(33), false);
}

void KXInfinityComponent::infinityChanged(uint8_t track, bool on)
{
    if (track == shownTrack())
        infinityButton->setToggleState(on, juce::dontSendNotification);
    repaint();
}

void KXInfinityComponent::infinityTimesChanged(uint8_t track, uint8_t times)
{
    if (track == shownTrack())
        timesStepper->setValue(times);
    repaint();
}

void KXInfinityComponent::selectedTrackChanged(uint8_t)
{
    // Goes by the manager's current selection rather than the argument, so the manager must have
    // stored the new selection before it calls this.
    const auto& track = *manager.getTrack(shownTrack());
    infinityButton->setToggleState(track.isInfinity(), juce::dontSendNotification);
    timesStepper->setValue(track.getInfinityTimes());
    infinityButton->repaint();
    timesStepper->repaint();
}

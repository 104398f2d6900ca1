/*
 * Builds the header controls of the sequencer lanes: a switch and value for all steps, the scale,
 * root and snap row, and a custom pitch range. User edits go from a control to the dice of the
 * target tracks, and listener callbacks or show methods bring the stored state back into the
 * controls. Selected track 0 stands for all tracks: lane edits then reach each of them, while the
 * first supplies the shown values. The two listening components register with the manager and
 * every track's dice, so these must outlive them.
 */
#include "ui/sequencer/KXLaneHeader.h"

#include "midi/KXMidiManager.h"
#include "state/KXActionManager.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/resources/KXFonts.h"

namespace
{
const juce::Colour panelColour{0xff343548};

// One undo step around an edit of the target tracks.
void asOneStep(KXManager& manager, const std::function<void(KXTrack&)>& fn)
{
    // The guard lives until the function returns, so the edits of all target tracks fall into the
    // same step.
    const KXScopedAction step(manager.getActionManager());
    kxlane::forEachTarget(manager, fn);
}

juce::String noteName(int value)
{
    // Names use sharps and an octave count in which note 60 is C3. The range stepper's text parser
    // is given the same 3.
    return juce::MidiMessage::getMidiNoteName(value, true, true, 3);
}
} // namespace

namespace kxlane
{
// Turns the selection, 1-based with 0 for all tracks, into a valid track index: 3 gives 2, while 0
// gives 0, the first track.
uint8_t targetTrackOf(const KXManager& manager)
{
    const int selected = manager.getSelectedTrack();
    return (uint8_t)juce::jlimit(0, NumTracks - 1, juce::jmax(selected, 1) - 1);
}

// Calls fn for every track when the selection is 0, otherwise for the one whose index is one
// lower. The selection is read once, so fn can't change the set of tracks midway.
void forEachTarget(KXManager& manager, const std::function<void(KXTrack&)>& fn)
{
    const int selected = manager.getSelectedTrack();
    for (int t = 0; t < NumTracks; ++t)
        if (selected == 0 || selected == t + 1)
            fn(*manager.getTrack(t));
}
} // namespace kxlane

// ---- KXStepsActiveButton

KXStepsActiveButton::KXStepsActiveButton(juce::String text) : juce::Button("StepsActiveButton"), caption(std::move(text))
{
}

void KXStepsActiveButton::paintButton(juce::Graphics& g, bool, bool)
{
    const float h = (float)getHeight();
    // The box is a square left after a margin of 0.28 of the height above and below: a height of
    // 50 gives a margin of 14 and a side of 22.
    const float d = 0.28f * h, s = juce::jmax(h - 2.0f * d, 0.0f);
    g.setColour(juce::Colour(0xff252533));
    g.fillRect(0.0f, d, s, s);
    if (getToggleState())
    {
        g.setColour(juce::Colour(0xffff6e81));
        g.fillRect(juce::Rectangle<float>(0.0f, d, s, s).reduced(0.15f * s));
    }
    g.setColour(juce::Colour(0xffb3b5c5));
    const juce::Rectangle<float> area(s, d, (float)juce::jmax(getWidth(), 0) - s, s);
    // Centred beside the box, the caption keeps a gap to it at every font size.
    g.setFont(fittedToWidth(getWavehaus128BoldFont(0.8f * s, 0.1f), caption, area.getWidth() - 0.6f * s));
    // The font was already fitted to the width, so shortening with an ellipsis is switched off.
    g.drawText(caption, area, juce::Justification::centred, false);
}

// ---- KXFixedStepsComponent

KXFixedStepsComponent::KXFixedStepsComponent(KXManager& m) : manager(m)
{
    // Must come first, since shownValue and showToggle below read the track at this index.
    targetTrack = kxlane::targetTrackOf(manager);
    toggle = std::make_unique<KXStepsActiveButton>("ALL STEPS");
    toggle->setClickingTogglesState(true);
    toggle->onClick = [this]
    {
        // The button flips its state before onClick runs, so this is the new state. It is copied
        // before the tracks are edited because a callback from the first edited track may set the
        // toggle again while others still differ.
        const bool on = toggle->getToggleState();
        const auto l = lane();
        asOneStep(manager, [l, on](KXTrack& t) { t.getDice().setFixedValueActive(l, on, true, false, false); });
    };
    addAndMakeVisible(*toggle);

    stepper = std::make_unique<KXStepper>(manager, KXDice::fixedValueLimits(lane()), true, true, 2, "0123456789");
    stepper->horizontalDrag = false;
    stepper->fontHeightPercent = 49.0f;
    stepper->cornerPercent = 50.0f;
    stepper->backgroundColour = juce::Colour(0xff4e506c);
    // The lane is looked up at each call, so the same stepper shows pan, pitch or density text as
    // the mode changes.
    stepper->valueToText = [this](int v) { return valueText(lane(), v); };
    // The stepper brackets its drag or entry as one undo step.
    stepper->onValueChange = [this](int v)
    {
        const auto l = lane();
        kxlane::forEachTarget(manager,
                              [l, v](KXTrack& t) { t.getDice().setFixedValueStepper(l, v, true, false, false); });
    };
    stepper->setValue(shownValue());
    addAndMakeVisible(*stepper);
    showToggle();

    // Listening starts once both controls exist, because the callbacks use them without a null
    // check.
    manager.addListener(this);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->getDice().addListener(this);
}

KXFixedStepsComponent::~KXFixedStepsComponent()
{
    // Mirrors the registration in the constructor. The controls are still alive here, as members
    // are destroyed after this body.
    manager.removeListener(this);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->getDice().removeListener(this);
}

juce::String KXFixedStepsComponent::valueText(KXSequencerMode lane, int value)
{
    switch (lane)
    {
    case KXSequencerMode::Pan:
        // -30 reads "L30", 0 reads "C" and 30 reads "R30".
        return value == 0 ? juce::String("C") : value < 0 ? "L" + juce::String(-value) : "R" + juce::String(value);
    case KXSequencerMode::Pitch: return noteName(value);
    case KXSequencerMode::Density:
    {
        // The density value is an index into this table, not a count: 3 shows "4" and 5 shows "8".
        // The clamp keeps the index inside the six entries.
        static constexpr int subHits[] = {1, 2, 3, 4, 6, 8};
        return juce::String(subHits[juce::jlimit(0, 5, value)]);
    }
    default: return juce::String(value);
    }
}

int KXFixedStepsComponent::shownValue() const
{
    // The end of the limits is used as the last allowed value, and a stored value outside them is
    // shown as the nearest limit.
    const auto limits = KXDice::fixedValueLimits(lane());
    return juce::jlimit(limits.getStart(), limits.getEnd(), manager.getTrack(targetTrack)->getDice().getFixedValue(lane()));
}

// With all tracks selected the switch is lit when every track has the lane's fixed value on, so a
// single track that is off clears it.
void KXFixedStepsComponent::showToggle()
{
    const auto l = lane();
    const int selected = manager.getSelectedTrack();
    bool on = true;
    if (selected == 0)
        for (int t = 0; t < NumTracks; ++t)
            on = on && manager.getTrack(t)->getDice().isFixedValueActive(l);
    else
        on = manager.getTrack(targetTrack)->getDice().isFixedValueActive(l);
    // A notification would run onClick, which would write the shown state back into the tracks as
    // an undo step.
    toggle->setToggleState(on, juce::dontSendNotification);
}

void KXFixedStepsComponent::sequencerModeChanged(KXSequencerMode mode)
{
    // Both showToggle and shownValue ask lane() rather than use mode, so lane() must already give
    // the new lane when this is called.
    showToggle();
    // The value is brought into the new lane's range before the range changes, so that switching lanes
    // writes nothing into the tracks and makes no undo step.
    const auto limits = KXDice::fixedValueLimits(mode);
    stepper->setValue(shownValue());
    stepper->setRange({limits.getStart(), limits.getEnd()});
    repaint();
}

void KXFixedStepsComponent::selectedTrackChanged(uint8_t)
{
    // The selection is read again because targetTrack is an index, not the 1-based number. It has
    // to move before the value and switch are refreshed from it.
    targetTrack = kxlane::targetTrackOf(manager);
    stepper->setValue(shownValue());
    showToggle();
    repaint();
}

void KXFixedStepsComponent::fixedValueActiveChanged(uint8_t track, KXSequencerMode l, bool, bool)
{
    // With all tracks selected, any track's switch can change the combined state; otherwise the
    // shown track's alone matters.
    if (l != lane() || (track != targetTrack && manager.getSelectedTrack() != 0))
        return;
    showToggle();
    repaint();
}

void KXFixedStepsComponent::fixedValueStepperChanged(uint8_t track, KXSequencerMode l, int32_t value, bool)
{
    // Unlike the switch, the value comes from one track even when all are selected, so changes in
    // the others are ignored.
    if (track != targetTrack || l != lane())
        return;
    stepper->setValue(value);
    repaint();
}

void KXFixedStepsComponent::paint(juce::Graphics& g)
{
    g.fillAll(panelColour);
}

void KXFixedStepsComponent::resized()
{
    // At 210 by 50 the margins are 21 and 10, leaving 168 by 30. The toggle takes 109 of that
    // width, and the stepper 53 of the remaining 59.
    const int x = (int)((float)getWidth() * 0.1f), y = (int)((float)getHeight() * 0.2f);
    const int w = juce::jmax(getWidth() - 2 * x, 0), h = juce::jmax(getHeight() - 2 * y, 0);
    const int tw = juce::jmin(w, (int)((float)w * 0.65f));
    toggle->setBounds(x, y, tw, h);
    const int rest = w - tw;
    stepper->setBounds(x + tw, y, juce::jmin(rest, (int)((float)rest * 0.9f)), h);
}

// ---- KXPitchScaleComponent

KXPitchScaleComponent::KXPitchScaleComponent(KXManager& m) : manager(m)
{
    scaleButton = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    scaleButton->setClickingTogglesState(true);
    scaleButton->shapeVisible = true;
    scaleButton->cornerRadius = 50.0f;
    scaleButton->shapeColour = scaleButton->shapeOnColour = juce::Colour(0xff4e506c);
    scaleButton->textColour = scaleButton->textOnColour = juce::Colour(0xffebebeb);
    scaleButton->textHeight = 42.0f;
    addAndMakeVisible(*scaleButton);

    // Makes a child label and hands its ownership to the caller. The font is left to resized,
    // since it depends on the height.
    const auto makeLabel = [this](const char* name, const char* text)
    {
        auto label = std::make_unique<juce::Label>(name, text);
        label->setJustificationType(juce::Justification::centred);
        label->setBorderSize({0, 0, 0, 0});
        label->setColour(juce::Label::textColourId, juce::Colour(0xff858aab));
        addAndMakeVisible(*label);
        return label;
    };
    rootLabel = makeLabel("RootLabel", "ROOT");
    scaleLabel = makeLabel("ScaleLabel", "SCALE");

    rootCombo = std::make_unique<juce::ComboBox>();
    rootCombo->setLookAndFeel(&comboLook);
    // Item ids start at 1 because a combo box uses id 0 for no selection; root 9 therefore has id
    // 10.
    for (int i = 0; i < 12; ++i)
        rootCombo->addItem(kx::RootNoteNames[i], i + 1);
    rootCombo->onChange = [this]
    {
        // With nothing selected the id is 0, and the floor keeps -1 from wrapping to 255 in the
        // cast.
        const auto root = (uint8_t)juce::jmax(0, rootCombo->getSelectedId() - 1);
        asOneStep(manager, [root](KXTrack& t) { t.getDice().setScaleRoot(root); });
    };
    addAndMakeVisible(*rootCombo);

    snapButton = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    snapButton->setButtonText("SNAP TO SCALE");
    snapButton->textHeight = 35.0f;
    snapButton->onClick = [this] { asOneStep(manager, [](KXTrack& t) { t.fitPitchToScale(); }); };
    addAndMakeVisible(*snapButton);

    showTargetTrack();
}

KXPitchScaleComponent::~KXPitchScaleComponent()
{
    // The combo box holds a plain pointer to comboLook, so it is detached before either member is
    // destroyed.
    rootCombo->setLookAndFeel(nullptr);
}

void KXPitchScaleComponent::showTargetTrack()
{
    const auto& dice = manager.getTrack(kxlane::targetTrackOf(manager))->getDice();
    if (scaleButton->getButtonText() != dice.getPitchScale().name)
        scaleButton->setButtonText(dice.getPitchScale().name);
    // The remainder keeps the id within the twelve items: a root of 14 selects id 3. The change is
    // silent because onChange would write this track's root into all target tracks.
    rootCombo->setSelectedId(dice.getScaleRoot() % 12 + 1, juce::dontSendNotification);
}

void KXPitchScaleComponent::paint(juce::Graphics& g)
{
    g.fillAll(panelColour);
}

void KXPitchScaleComponent::resized()
{
    // At 1000 by 50 the content spans x 41 to 959. The root label and combo take 102 and 103, snap
    // takes 205 at the right end, and the scale label takes 102. The scale button fills the 406
    // between them, so rounding leaves no gap.
    const int W = getWidth(), H = getHeight();
    const int y = (int)((float)H * 0.2f), h = juce::jmax(H - 2 * y, 0);
    const int x = (int)((float)W * 0.0411f), e = juce::jmax(W - 2 * x, 0);
    const int f = juce::jmin(e, (int)((float)W * 0.2055f));
    const int lw = juce::jmin(f, (int)((float)f * 0.5f));
    rootLabel->setBounds(x, y, lw, h);
    rootCombo->setBounds(x + lw, y, f - lw, h);
    const int m = juce::jmin(e - f, (int)((float)W * 0.2055f));
    snapButton->setBounds(x + e - m, y, m, h);
    const int sw = juce::jmin(e - f - m, lw);
    scaleLabel->setBounds(x + f, y, sw, h);
    scaleButton->setBounds(x + f + sw, y, juce::jmax(0, e - f - m - sw), h);
    for (auto* label : {rootLabel.get(), scaleLabel.get()})
        label->setFont(getWavehaus128BoldFont((float)H * 0.25f, 0.0f));
}

// ---- KXFixedPitchRangeStepper

KXFixedPitchRangeStepper::KXFixedPitchRangeStepper(KXManager& m, uint8_t& target) : manager(m), targetTrack(target)
{
    const auto range = targetRange();
    // The initial value is set while onValueChange is still empty, so building the steppers writes
    // nothing to the tracks.
    const auto make = [this](juce::Range<int> r, int value)
    {
        auto s = std::make_unique<KXStepper>(manager, r, true, true, 4, "1234567890cdefgab#-");
        s->drawBackground = false;
        s->horizontalDrag = false;
        s->fontHeightPercent = 49.0f;
        s->valueToText = [](int v) { return noteName(v); };
        s->textToValue = [](juce::String text) { return KXMidiManager::noteNameToNumber(text, 3); };
        s->setValue(value);
        addAndMakeVisible(*s);
        return s;
    };
    // For a range of 36 to 72, the low side may move from 0 to 72 and the high side from 36 to
    // 127.
    lowStepper = make({0, range.getEnd()}, range.getStart());
    highStepper = make({range.getStart(), juce::jmax(range.getStart(), 127)}, range.getEnd());

    // Each side bounds the other: a clamp runs the other side's own handler.
    lowStepper->onValueChange = [this](int v)
    {
        // Moving low to 40 with high at 72 stores 40 to 72, then lets high go down to 40. The
        // maximum keeps the stored range from running backwards.
        manager.getControlsManager().setFixedPitchRange({v, juce::jmax(highStepper->getValue(), v)});
        highStepper->setRange({v, juce::jmax(v, 127)});
    };
    highStepper->onValueChange = [this](int v)
    {
        // Lowering high to 60 with low at 36 stores 36 to 60, then caps low at 60.
        manager.getControlsManager().setFixedPitchRange({lowStepper->getValue(), juce::jmax(v, lowStepper->getValue())});
        lowStepper->setRange({0, v});
    };
}

juce::Range<int> KXFixedPitchRangeStepper::targetRange() const
{
    return manager.getTrack(targetTrack)->getDice().getFixedPitchRange();
}

// Shows a range that came from the track. Each value is set before its limits: going from 36-72 to
// 80-90, a lower limit of 80 set first would clamp the old 72 and run the handler that writes to
// the tracks.
void KXFixedPitchRangeStepper::showRange(juce::Range<int> range)
{
    const auto target = targetRange();
    lowStepper->setValue(range.getStart());
    lowStepper->setRange({0, target.getEnd()});
    highStepper->setValue(range.getEnd());
    highStepper->setRange({target.getStart(), juce::jmax(target.getStart(), 127)});
}

void KXFixedPitchRangeStepper::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff4d4f6a));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)getHeight() * 0.5f);
    // The steppers draw no background, so this one-pixel line in the panel's colour looks like a
    // gap between two halves of the pill.
    g.setColour(panelColour);
    g.fillRect((float)getWidth() / 2.0f - 0.5f, 0.0f, 1.0f, (float)getHeight());
}

void KXFixedPitchRangeStepper::resized()
{
    const int half = juce::jmin(getWidth(), (int)((float)getWidth() * 0.5f));
    lowStepper->setBounds(0, 0, half, getHeight());
    // The high side takes what is left, so a width of 101 splits into 50 and 51.
    highStepper->setBounds(half, 0, getWidth() - half, getHeight());
}

// ---- KXFixedPitchRangeComponent

KXFixedPitchRangeComponent::KXFixedPitchRangeComponent(KXManager& m) : manager(m)
{
    // Set before the stepper is made, because its constructor reads this track's range.
    targetTrack = kxlane::targetTrackOf(manager);
    rangeStepper = std::make_unique<KXFixedPitchRangeStepper>(manager, targetTrack);
    addAndMakeVisible(*rangeStepper);

    toggle = std::make_unique<KXStepsActiveButton>("CUSTOM RANGE");
    toggle->setClickingTogglesState(true);
    toggle->setToggleState(manager.getTrack(targetTrack)->getDice().isFixedPitchRangeActive(),
                           juce::dontSendNotification);
    // The switch goes through the controls manager, as the range does, and not through
    // forEachTarget.
    toggle->onClick = [this] { manager.getControlsManager().setFixedPitchRangeActive(toggle->getToggleState()); };
    addAndMakeVisible(*toggle);

    manager.addListener(this);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->getDice().addListener(this);
}

KXFixedPitchRangeComponent::~KXFixedPitchRangeComponent()
{
    manager.removeListener(this);
    for (int t = 0; t < NumTracks; ++t)
        manager.getTrack(t)->getDice().removeListener(this);
}

void KXFixedPitchRangeComponent::selectedTrackChanged(uint8_t)
{
    // The stepper was given this index by reference, and showRange reads the track's stored range
    // for its limits, so the index moves first.
    targetTrack = kxlane::targetTrackOf(manager);
    const auto& dice = manager.getTrack(targetTrack)->getDice();
    rangeStepper->showRange(dice.getFixedPitchRange());
    toggle->setToggleState(dice.isFixedPitchRangeActive(), juce::dontSendNotification);
}

void KXFixedPitchRangeComponent::fixedPitchRangeActiveChanged(uint8_t track, bool active)
{
    // Only the shown track's switch: another track's (MIDI learn, a preset) is not this one's.
    if (track != targetTrack)
        return;
    toggle->setToggleState(active, juce::dontSendNotification);
    repaint();
}

void KXFixedPitchRangeComponent::fixedPitchRangeChanged(uint8_t track, juce::Range<int> range)
{
    // The steppers show one track, so another track's change must not move them.
    if (track == targetTrack)
        rangeStepper->showRange(range);
}

void KXFixedPitchRangeComponent::paint(juce::Graphics& g)
{
    g.fillAll(panelColour);
}

void KXFixedPitchRangeComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // At a width of 1000 the margins are 84 and 69, leaving 847. The stepper takes 388 at the
    // right, from 543 to 931, and the toggle gets the other 459.
    const int l = juce::jmin(W, (int)((float)W * 0.0842f));
    const int r = juce::jmin(W - l, (int)((float)W * 0.0694f));
    const int i = W - l - r;
    const int s = juce::jmin(i, (int)((float)W * 0.3882f));
    const int y = (int)((float)H * 0.2f), h = juce::jmax(H - 2 * y, 0);
    toggle->setBounds(l, y, i - s, h);
    rangeStepper->setBounds(l + i - s, y, s, h);
}

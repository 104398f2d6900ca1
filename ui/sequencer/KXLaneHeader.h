#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "state/KXManager.h"
#include "ui/sequencer/KXSequencerLooks.h"
#include "ui/sequencer/KXStepper.h"
#include "ui/shell/KXButton.h"

// The controls above the lanes that act on whole lanes of the target tracks: the selected track, or
// all eight with the ALL tab. Where one track's value is shown with ALL selected it is track 1's; that
// track, max(selected, 1) - 1, is the target track.
namespace kxlane
{
uint8_t targetTrackOf(const KXManager& manager);
// Calls fn on every targeted track.
void forEachTarget(KXManager& manager, const std::function<void(KXTrack&)>& fn);
} // namespace kxlane

// A square check box with its caption beside it.
class KXStepsActiveButton : public juce::Button
{
public:
    explicit KXStepsActiveButton(juce::String caption);

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    juce::String caption;
};

// "ALL STEPS" and a stepper: the current lane's fixed value on the target tracks (a number of steps
// in Steps mode, else the density, pitch, volume or pan every step takes).
class KXFixedStepsComponent : public juce::Component, private KXManager::Listener, private KXDice::Listener
{
public:
    explicit KXFixedStepsComponent(KXManager& manager);
    ~KXFixedStepsComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // The stepper's text for a value of a lane.
    static juce::String valueText(KXSequencerMode lane, int value);

    std::unique_ptr<KXStepper> stepper;
    std::unique_ptr<KXStepsActiveButton> toggle;

private:
    void sequencerModeChanged(KXSequencerMode mode) override;
    void selectedTrackChanged(uint8_t selected) override;
    void fixedValueActiveChanged(uint8_t track, KXSequencerMode lane, bool active, bool fromNoteList) override;
    void fixedValueStepperChanged(uint8_t track, KXSequencerMode lane, int32_t value, bool fromNoteList) override;

    KXSequencerMode lane() const { return manager.sequencerMode.load(); }
    void showToggle();
    // The target's fixed value of the current lane, inside the lane's range.
    int shownValue() const;

    uint8_t targetTrack = 0;
    KXManager& manager;
};

// Pitch mode: the root note, the scale name (a button that opens the scale picker) and "SNAP TO SCALE".
class KXPitchScaleComponent : public juce::Component
{
public:
    explicit KXPitchScaleComponent(KXManager& manager);
    ~KXPitchScaleComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // Shows the target track's root and scale name; the sequencer panel calls it when they change.
    void showTargetTrack();

    std::unique_ptr<KXTextButton> snapButton;
    std::unique_ptr<juce::ComboBox> rootCombo;
    std::unique_ptr<KXTextButton> scaleButton;
    std::unique_ptr<juce::Label> rootLabel, scaleLabel;

private:
    KXManager& manager;
    KXScaleComboLAF comboLook;
};

// The low and high note of the custom pitch range; the low never passes the high.
class KXFixedPitchRangeStepper : public juce::Component
{
public:
    KXFixedPitchRangeStepper(KXManager& manager, uint8_t& targetTrack);

    void paint(juce::Graphics&) override;
    void resized() override;

    // Shows a range of the model in the two steppers.
    void showRange(juce::Range<int> range);

    std::unique_ptr<KXStepper> lowStepper, highStepper;

private:
    juce::Range<int> targetRange() const;

    KXManager& manager;
    uint8_t& targetTrack;
};

// Pitch mode: "CUSTOM RANGE" and the notes that bound the pitches the generator may choose.
class KXFixedPitchRangeComponent : public juce::Component, private KXManager::Listener, private KXDice::Listener
{
public:
    explicit KXFixedPitchRangeComponent(KXManager& manager);
    ~KXFixedPitchRangeComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<KXFixedPitchRangeStepper> rangeStepper;
    std::unique_ptr<KXStepsActiveButton> toggle;

private:
    void selectedTrackChanged(uint8_t selected) override;
    void fixedPitchRangeActiveChanged(uint8_t track, bool active) override;
    void fixedPitchRangeChanged(uint8_t track, juce::Range<int> range) override;

    uint8_t targetTrack = 0;
    KXManager& manager;
};

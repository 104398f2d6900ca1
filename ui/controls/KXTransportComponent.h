#pragma once

#include "engine/track/KXPlayhead.h"
#include "ui/controls/KXControlPanelLooks.h"
#include "ui/shell/KXButton.h"
#include "ui/shell/KXDiceSliderLAF.h"

class KXManager;

// The tempo slider: whole numbers while dragged, typed values kept to the hundredth. Typed text
// that does not begin with a number keeps the tempo it had.
class KXTransportSlider : public juce::Slider
{
public:
    double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;
    double getValueFromText(const juce::String& text) override;
};

// The header's transport: a round play/stop button, the tempo as an editable number and, in a plug-in,
// the SYNC toggle that makes the transport follow the host. It mirrors the playhead and keeps no state.
class KXTransportComponent : public juce::Component, private KXPlayhead::Listener, private juce::Slider::Listener
{
public:
    // plugin: SYNC is shown and the tempo follows the host while it is on.
    explicit KXTransportComponent(KXManager& manager, bool plugin = !juce::JUCEApplicationBase::isStandaloneApp());
    ~KXTransportComponent() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // Asked before PLAY starts the instrument's own transport; false leaves it stopped, so the button
    // never shows STOP while nothing can run (the standalone without an audio output says why).
    std::function<bool()> mayStart;

private:
    KXManager& manager;
    const bool plugin;
    KXSequencerModeLAF buttonLook;
    KXDiceSliderLAF sliderLook;

public:
    juce::TextButton syncButton{"SYNC"};
    KXDrawableButton playButton{juce::Colour(0x00000000)};
    KXTransportSlider tempoSlider;

private:
    void syncToHostChanged(bool sync) override;
    void playingChanged(bool playing) override;
    void tempoChanged(double bpm) override;
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    void play();
    void followHost(bool sync);
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "state/KXManager.h"
#include "ui/shell/KXButton.h"
#include "ui/shell/KXDiceSliderLAF.h"

// The fader of a mixer strip: a narrow track, a rounded thumb in the slider's thumb colour and the
// value in percent riding beside the thumb.
class KXVolumeSliderLAF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// Two bars following the peak levels of a track's last block (or of the instrument's output for
// channel 9), polled 50 times a second while showing. Left is channel 0, right channel 1.
class KXVolumeMeterView : public juce::Component, private juce::Timer
{
public:
    KXVolumeMeterView(KXManager& manager, uint8_t channel, bool narrowBars);

    void paint(juce::Graphics&) override;

    // One poll: each level moves half-way to the newest peak of its channel.
    void pollLevels();
    const std::array<float, 2>& getLevels() const { return levels; }

    static constexpr uint8_t masterChannel = 9;

private:
    void timerCallback() override;
    juce::Colour barColour() const;

    KXManager& manager;
    uint8_t channel;
    std::array<float, 2> levels{0.0f, 0.0f};
    bool isMaster;
    bool narrowBars;
};

// One strip of the mixer page: for a track its fader and meter, solo, mute, pan, number and icon; for
// the master (channel 9) the fader, the output meter and "MASTER". Every change is one undo step; a
// fader drag in a plug-in is also one host gesture.
class KXVolumeChannelView : public juce::Component,
                            private juce::Slider::Listener,
                            private KXTrack::Listener,
                            private KXManager::Listener
{
public:
    KXVolumeChannelView(KXManager& manager, uint8_t channel);
    ~KXVolumeChannelView() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

    // Pan texts: L50 .. C .. R50, and back.
    static juce::String panToText(double value);
    static double textToPan(const juce::String& text);

    std::unique_ptr<KXVolumeMeterView> meter;
    std::unique_ptr<juce::Slider> volumeSlider;
    std::unique_ptr<KXTextButton> soloButton, muteButton;
    std::unique_ptr<juce::Slider> panSlider;

private:
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override;
    void sliderDragEnded(juce::Slider*) override;

    void volumeChanged(uint8_t track, double volume) override;
    void panChanged(uint8_t track, double pan) override;
    void soloChanged(uint8_t track, bool on) override;
    void muteChanged(uint8_t track, bool on) override;
    void colourChanged(uint8_t track, uint8_t, uint8_t) override;
    void masterVolumeChanged(float volume) override;
    void tracksSwapped(uint8_t a, uint8_t b) override;

    bool isOwnTrack(uint8_t track) const { return !isMaster && track == channel; }
    juce::Colour thumbColour() const;
    juce::AudioProcessorParameter* hostParameter() const;
    void setHostGesture(bool on);

    KXManager& manager;
    uint8_t channel;
    KXVolumeSliderLAF volumeLookAndFeel;
    KXDiceSliderLAF panLookAndFeel;
    juce::Rectangle<int> captionArea, iconArea;
    bool isMaster;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "state/KXManager.h"
#include "support/gui/DisplayTick.h"
#include "ui/shell/KXButton.h"
#include "ui/shell/KXDiceSliderLAF.h"

// The fader of a mixer strip: a narrow track, a rounded thumb in the slider's thumb colour and the
// value in percent riding beside the thumb.
class KXVolumeSliderLAF : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
};

// Two bars following the peak levels of a track's last block (or of the instrument's output for
// channel 9), polled 50 times a second while showing. Left is channel 0, right channel 1.
class KXVolumeMeterView : public juce::Component
{
public:
    KXVolumeMeterView(KXManager& manager, uint8_t channel, bool narrowBars);

    void paint(juce::Graphics&) override;

    // One poll: each level moves half-way to the newest peak of its channel.
    void pollLevels();
    const std::array<float, 2>& getLevels() const { return levels; }

    // One tick of the timer: polls the levels and repaints only the strips of the bars that
    // changed (the whole meter after a colour or size change); returns what it repainted.
    juce::RectangleList<int> refresh();

    static constexpr uint8_t masterChannel = 9;

private:
    void tickCallback();
    juce::Colour barColour() const;
    // The two bars' heights in pixels, as paint draws them.
    std::array<float, 2> barHeights() const;
    // The column of bar 0 (left) or 1 (right).
    juce::Rectangle<float> barColumn(size_t bar) const;
    // Visible in a window, without asking the window system whether the window is minimised (which
    // isShowing() does, a round trip to the X server on Linux, too dear for every 20 ms).
    bool isInVisibleWindow() const;

    KXManager& manager;
    uint8_t channel;
    std::array<float, 2> levels{0.0f, 0.0f};
    // What the screen shows after the last refresh: a bar is repainted when it would look different.
    std::array<float, 2> shownHeights{-1.0f, -1.0f};
    juce::Colour shownColour;
    int shownForHeight = -1;
    bool isMaster;
    bool narrowBars;
    vek::DisplayTick tick{[this] { tickCallback(); }};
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

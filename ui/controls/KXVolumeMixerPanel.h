#pragma once

#include <array>
#include <memory>

#include "ui/sequencer/KXVolumeChannelView.h"

class KXManager;

// The look of the mixer's "RESET": a pill with a light caption that turns white while pressed.
class KXTextButtonResetLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

// The mixer page: eight track strips and the master strip side by side, and "RESET", which puts every
// volume and pan back to its default in one undo step. The strips mirror the model themselves.
class KXVolumeMixerPanel : public juce::Component
{
public:
    static constexpr int numChannels = NumTracks + 1;

    explicit KXVolumeMixerPanel(KXManager& manager);
    ~KXVolumeMixerPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    KXManager& manager;
    KXTextButtonResetLAF resetLookAndFeel;

public:
    // Tracks 1..8, then the master.
    std::array<std::unique_ptr<KXVolumeChannelView>, numChannels> channelViews;
    std::unique_ptr<juce::TextButton> resetButton;
};

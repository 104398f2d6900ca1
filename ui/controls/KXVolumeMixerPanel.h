#pragma once

#include "engine/track/KXTrack.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KXManager;

// The mixer over the keyboard strip: one channel per track with its volume and pan.
class KXVolumeMixerPanel : public juce::Component, private KXTrack::Listener
{
public:
    explicit KXVolumeMixerPanel(KXManager& manager);
    ~KXVolumeMixerPanel() override;

    void paint(juce::Graphics&) override;

private:
    void volumeChanged(uint8_t, double) override { repaint(); }
    void panChanged(uint8_t, double) override { repaint(); }

    KXManager& manager;
};

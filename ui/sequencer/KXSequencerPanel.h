#pragma once

#include "state/KXManager.h"
#include "ui/sequencer/KXTrackView.h"
#include "ui/shell/KXButton.h"

#include <array>
#include <memory>


// The pattern editor: one lane per track, each with its sample button ("s1" to "s8"), and the
// toolbar buttons the editor reacts to (scale, all-tracks samples, sample editor).
class KXSequencerPanel : public juce::Component, private KXManager::Listener
{
public:
    explicit KXSequencerPanel(KXManager& manager);
    ~KXSequencerPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    KXTrackView& getTrackView(int track) { return *lanes[(size_t)track]; }

    KXTextButton scaleButton{juce::Colours::transparentBlack};
    KXTextButton allTracksSampleButton{juce::Colours::transparentBlack};
    KXTextButton sampleEditorButton{juce::Colours::transparentBlack};
    std::array<std::unique_ptr<KXTextButton>, NumTracks> sampleButtons;

private:
    void sequencerModeChanged(KXSequencerMode mode) override;
    void flamViewActiveChanged(bool on) override;

    KXManager& manager;
    std::array<std::unique_ptr<KXTrackView>, NumTracks> lanes;
};

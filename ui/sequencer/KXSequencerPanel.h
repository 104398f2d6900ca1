#pragma once

#include "state/KXManager.h"
#include "ui/sequencer/KXColumnComponent.h"
#include "ui/sequencer/KXShiftComponent.h"
#include "ui/sequencer/KXTrackIconPopup.h"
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

    std::unique_ptr<KXShiftComponent> shiftComponent;

    // Copy-columns mode: the overlays of the eight beat columns; a first click picks the source, a
    // click on another column pastes it there on every track, a click on the source drops it.
    KXDrawableButton copyColumnsButton{juce::Colours::transparentBlack};
    std::array<KXColumnComponent, 8> columnComponents;
    bool copyColumnsActive = false;
    int8_t selectedCopyColumn = -1;

    // The icon picker for the rows' tracks, hidden until a row asks for it.
    std::unique_ptr<KXTrackIconPopup> trackIconPopup;

private:
    void sequencerModeChanged(KXSequencerMode mode) override;
    void flamViewActiveChanged(bool on) override;
    void columnPressed(int column);
    void placeColumns();

    KXManager& manager;
    std::array<std::unique_ptr<KXTrackView>, NumTracks> lanes;
};

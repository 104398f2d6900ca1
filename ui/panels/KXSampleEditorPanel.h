#pragma once

#include "state/KXManager.h"
#include "ui/shell/KXButton.h"

// The selected track's sample editor, laid over the eight lanes of the sequencer.
class KXSampleEditorPanel : public juce::Component, private KXManager::Listener
{
public:
    explicit KXSampleEditorPanel(KXManager& manager);
    ~KXSampleEditorPanel() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    KXTextButton closeButton{juce::Colours::transparentBlack};

private:
    void selectedTrackChanged(uint8_t) override { repaint(); }

    KXManager& manager;
};

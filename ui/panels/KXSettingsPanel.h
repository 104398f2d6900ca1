#pragma once

#include "ui/shell/KXTitledPanel.h"

class KXManager;

// The settings page.
class KXSettingsPanel : public KXTitledPanel
{
public:
    KXSettingsPanel(KXManager& manager, const juce::ColourGradient& gradient);

    // The standalone's audio devices, read again when the page opens.
    void updateAudioDeviceList();
    // Every control set again from the model.
    void refreshFromModel();
    void resized() override;

private:
    KXManager& manager;
    juce::Label sections;
};

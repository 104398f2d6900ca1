#pragma once

#include "ui/shell/KXButton.h"
#include "ui/shell/KXTitledPanel.h"

class KXManager;

// The export page. It asks to be closed by clicking its own close trigger, which the editor listens to.
class KXExportPanel : public KXTitledPanel
{
public:
    explicit KXExportPanel(KXManager& manager);

    void resized() override;

    KXTextButton closeTrigger{juce::Colours::transparentBlack};

private:
    KXManager& manager;
};

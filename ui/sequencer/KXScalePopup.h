#pragma once

#include "ui/shell/KXButton.h"
#include "ui/shell/KXTitledPanel.h"

#include <functional>

class KXManager;

// The scale chooser over the sequencer. Closing goes through the callback its owner gives.
class KXScalePopup : public KXTitledPanel
{
public:
    KXScalePopup(KXManager& manager, std::function<void()> onClose);

    // Shows the scale of the selected track.
    void showCurrentScale();
    void resized() override;

    KXTextButton closeButton{juce::Colours::transparentBlack};

private:
    KXManager& manager;
};

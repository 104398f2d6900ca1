#include "ui/sequencer/KXScalePopup.h"

#include "ui/shell/KXPanelLook.h"

KXScalePopup::KXScalePopup(KXManager& m, std::function<void()> onClose) : KXTitledPanel("SCALE", nullptr), manager(m)
{
    closeButton.setButtonText("CLOSE");
    kxshell::styleShapedButton(closeButton);
    closeButton.onClick = std::move(onClose);
    addAndMakeVisible(closeButton);
}

void KXScalePopup::showCurrentScale()
{
    repaint();
}

void KXScalePopup::resized()
{
    const auto area = getContentArea();
    closeButton.setBounds(area.withSizeKeepingCentre(area.getWidth() / 6, getHeight() / 10).withBottomY(area.getBottom()));
}

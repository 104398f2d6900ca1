#include "ui/controls/KXExportPanel.h"

#include "ui/shell/KXPanelLook.h"

KXExportPanel::KXExportPanel(KXManager& m) : KXTitledPanel("EXPORT", nullptr), manager(m)
{
    closeTrigger.setButtonText("CLOSE");
    kxshell::styleShapedButton(closeTrigger);
    addAndMakeVisible(closeTrigger);
}

void KXExportPanel::resized()
{
    const auto area = getContentArea();
    closeTrigger.setBounds(area.withSizeKeepingCentre(area.getWidth() / 6, getHeight() / 8).withBottomY(area.getBottom()));
}

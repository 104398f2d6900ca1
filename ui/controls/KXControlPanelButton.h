#pragma once

#include "ui/shell/KXButton.h"

// The control strip's image-and-text button: a pill that lights up while on, with a light caption
// that turns to the accent colour while pressed or on.
class KXControlPanelButton : public KXDrawableButton
{
public:
    explicit KXControlPanelButton(bool drawShapedBackground);
};

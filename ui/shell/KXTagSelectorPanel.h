#pragma once

#include "ui/shell/CachedPathShadow.h"
#include "ui/shell/KXTitledPanel.h"

// The library's genre-tag selector, shown over the library page by the library panel. Its box casts
// a soft shadow.
class KXTagSelectorPanel : public KXTitledPanel
{
public:
    KXTagSelectorPanel();
    void paint(juce::Graphics&) override;

private:
    CachedPathShadow shadow{juce::Colour(0x40000000), 18, {0, 0}};
};

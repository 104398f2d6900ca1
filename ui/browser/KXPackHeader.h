#pragma once

#include "ui/browser/KXLibraryPanel.h"

// Above the preset list in the pack view: the shown pack's name, author and description (or the
// new-pack state).
class KXLibraryPanel::PackHeader : public juce::Component
{
public:
    explicit PackHeader(KXLibraryPanel& panel);

    // Follows the preset browser's pack.
    void browserFolderChanged();
    void paint(juce::Graphics&) override;

private:
    KXLibraryPanel& panel;
    juce::String name, author, description;
};

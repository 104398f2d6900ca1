#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "support/VekFile.h"

class KXManager;
class KXSampleManager;

// The sample files of the sample browser's folder, filtered by the search text, one row per file.
class KXSampleList : public juce::TreeView
{
public:
    explicit KXSampleList(KXManager& manager);
    ~KXSampleList() override;

    void rebuild(bool keepSelection);
    int getNumRows() const;

    juce::String searchText;
    std::function<void()> onSampleDoubleClicked;

private:
    class Row;
    KXManager& manager;
    KXSampleManager& samples;
    std::unique_ptr<juce::TreeViewItem> root;
};

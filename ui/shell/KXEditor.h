#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "library/KXPresetManager.h"
#include "ui/browser/KXPresetList.h"

class KXManager;
class KXProcessor;

// The instrument's window. It opens at the size the instrument model remembers and keeps that size
// up to date, and owns the preset list that the previous/next-preset commands step through.
class KXEditor : public juce::AudioProcessorEditor, private KXPresetManager::Listener
{
public:
    explicit KXEditor(KXProcessor& processor);
    ~KXEditor() override;

    KXPresetList& getPresetList() { return presetList; }

    void paint(juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 1024;
    static constexpr int defaultHeight = 768;
    static constexpr int minimumWidth = 320;
    static constexpr int minimumHeight = 240;
    static constexpr int maximumSize = 8192;

private:
    // The list follows a library that was read again.
    void contentUpdated() override;

    KXManager& model;
    KXPresetList presetList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXEditor)
};

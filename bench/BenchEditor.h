/*
 * Builds a KXProcessor and its visible editor for a benchmark, with application data and library
 * folders redirected into a uniquely named temporary directory, deleted afterwards.
 */
#pragma once

#include "library/KXLibraryLocations.h"
#include "state/KXProcessor.h"
#include "support/ApplicationDataFolder.h"
#include "ui/shell/KXEditor.h"

// A processor and its open editor in a throw-away home.
struct BenchEditor
{
    BenchEditor()
    {
        home.createDirectory();
        processor = std::make_unique<KXProcessor>();
        processor->getManager().getPresetManager().shouldDownloadFactory = false;
        editor.reset(processor->createEditorIfNeeded());
        editor->setVisible(true);
    }
    ~BenchEditor()
    {
        // An editor refers to its processor, so it must be destroyed first.
        editor.reset();
        processor.reset();
        home.deleteRecursively();
    }

    juce::File home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("BenchEditor", {}, false);
    // Declared before the processor, so both overrides are active before it exists.
    vek::ScopedApplicationDataFolderOverride appData{home.getChildFile("AppData")};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride library{home.getChildFile("Music")};
    std::unique_ptr<KXProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

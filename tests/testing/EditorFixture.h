/*
 * Runs a test on a processor whose folder overrides point into a temporary home. The overrides are
 * members, so they exist before SetUp builds the processor. openEditor then asks that processor
 * for its editor.
 */
#pragma once

#include <gtest/gtest.h>

#include "library/KXLibraryLocations.h"
#include "state/KXAppSettings.h"
#include "state/KXProcessor.h"
#include "support/ApplicationDataFolder.h"
#include "testing/MessageLoop.h"
#include "testing/TempFolder.h"
#include "ui/shell/KXEditor.h"

namespace testing_support
{
// A processor in a throw-away home, and its editor on demand.
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
        : home(makeUniqueTempFolder("EditorTest")), appData(home.getChildFile("AppData")),
          music(home.getChildFile("Music"))
    {
    }

    void SetUp() override
    {
        KXAppSettings::instance().autosaveRemix = false;
        processor = std::make_unique<KXProcessor>();
    }

    void TearDown() override
    {
        // The editor goes before the processor that created it, and messages still queued get a
        // moment to run before the folder is deleted.
        editor.reset();
        processor.reset();
        runMessagesFor(5);
        home.deleteRecursively();
    }

    KXManager& model() { return processor->getManager(); }

    KXEditor& openEditor()
    {
        editor.reset(processor->createEditorIfNeeded());
        auto* ours = dynamic_cast<KXEditor*>(editor.get());
        EXPECT_NE(ours, nullptr);
        return *ours;
    }

    // A click through the button's own machinery, delivered like a user's.
    static void click(juce::Button& button)
    {
        // triggerClick only posts a message, so the button's handlers run in the message loop
        // below, before click returns.
        button.triggerClick();
        runMessagesFor(10);
    }

    juce::File home, appData, music;
    // Members initialise in declaration order, so both overrides must stay below the folders they
    // are built from.
    vek::ScopedApplicationDataFolderOverride appDataOverride{appData};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{music};
    std::unique_ptr<KXProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace testing_support

// The previous/next-preset commands through a real processor and its editor: wrap-around, a current
// preset that the list doesn't show, one undo step per command, and nothing at all without an editor.
#include <gtest/gtest.h>

#include <thread>

#include "library/KXLibraryLocations.h"
#include "state/KXAppSettings.h"
#include "state/KXProcessor.h"
#include "support/ApplicationDataFolder.h"
#include "support/documents/Documents.h"
#include "testing/AllocationCounter.h"
#include "testing/MessageLoop.h"
#include "testing/TempFolder.h"
#include "ui/shell/KXEditor.h"

namespace
{
// What an undo record brings back, as bytes: every track's own state and the master volume.
juce::MemoryBlock instrumentBytes(KXManager& model)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(vek::writeDocument(block,
                                   [&](vek::Writer& w)
                                   {
                                       for (int t = 0; t < NumTracks; ++t)
                                       {
                                           // Each track gets its own object under an indexed key,
                                           // so the same change on a different track yields
                                           // different bytes.
                                           auto track = w.object(vek::indexedKey("track", (unsigned)t));
                                           model.getTrack(t)->saveState(track);
                                       }
                                       w.writeFloatProperty(vek::key("masterVolume"),
                                                            model.masterVolume.load());
                                   }));
    return block;
}

// Gives each test a fresh processor with its own temporary data and music folders, three saved
// presets and no editor. Tests that need an editor call openEditor() themselves.
class PresetStepping : public ::testing::Test
{
protected:
    PresetStepping()
        : home(testing_support::makeUniqueTempFolder("PresetStep")), appData(home.getChildFile("AppData")),
          music(home.getChildFile("Music"))
    {
    }

    void SetUp() override
    {
        // Switched off before the processor is made and the presets are saved, so that the setting
        // is in place for everything that follows.
        KXAppSettings::instance().autosaveRemix = false;
        processor = std::make_unique<KXProcessor>();
        // Three user presets, told apart by the one active step of track 0 and its volume.
        savePreset("UAlpha", 1);
        savePreset("UBeta", 2);
        savePreset("UGamma", 3);
    }

    void TearDown() override
    {
        // The editor belongs to the processor and must go first. The short message loop run lets
        // posted work finish before the folder is deleted.
        editor.reset();
        processor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        home.deleteRecursively();
    }

    KXManager& model() { return processor->getManager(); }
    KXPresetManager& presets() { return model().getPresetManager(); }
    KXControlsManager& controls() { return model().getControlsManager(); }
    KXActionManager& actions() { return model().getActionManager(); }
    juce::String current() { return presets().getCurrentPresetKey(); }

    // Makes exactly one step of track 0 active and saves the result under the key. Step 2, for
    // example, gives volume 0.2. Each save also makes its preset the current one, so after SetUp
    // that is UGamma.
    void savePreset(const juce::String& key, uint8_t step)
    {
        auto& track = *model().getTrack(0);
        for (uint8_t i = 0; i < NumSteps; ++i)
            track.setStepActive(i, i == step);
        track.setVolume(0.1f * (float)step, true, false);
        ASSERT_TRUE(presets().savePreset(key, {0, 0, 0}, false));
    }

    // Returns the first active step of track 0, which identifies the loaded preset: 1, 2 or 3 for
    // the saved ones. It returns -1 if no step is active.
    int activeStep()
    {
        for (uint8_t i = 0; i < NumSteps; ++i)
            if (model().getTrack(0)->getStep(i).active)
                return i;
        return -1;
    }

    // Takes ownership of the new editor. One that is already open must be closed first, because
    // JUCE returns the active editor again as long as it exists.
    KXEditor& openEditor()
    {
        editor.reset(processor->createEditorIfNeeded());
        auto* ours = dynamic_cast<KXEditor*>(editor.get());
        EXPECT_NE(ours, nullptr);
        return *ours;
    }

    // The order of the members matters: the folders come first because the two overrides are built
    // from them, and the processor is created later, in SetUp, when both overrides are in force.
    juce::File home, appData, music;
    vek::ScopedApplicationDataFolderOverride appDataOverride{appData};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{music};
    std::unique_ptr<KXProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST_F(PresetStepping, NextAndPreviousWrapAroundTheList)
{
    auto& list = openEditor().getPresetList();
    presets().setBrowserFolder(KXPresetManager::User, -1);
    ASSERT_EQ(list.getRowKeys(), (std::vector<juce::String>{"UAlpha", "UBeta", "UGamma"}));
    // Choosing a folder to browse loads nothing, so the last saved preset is still current and the
    // first step forward has to wrap.
    ASSERT_EQ(current(), "UGamma");

    struct Move
    {
        bool next;
        const char* key;
        int step;
    };
    // Starting from UGamma, the last row, the first move wraps forward to UAlpha, and the fourth
    // wraps backward from UAlpha to UGamma.
    const Move moves[] = {{true, "UAlpha", 1},  {true, "UBeta", 2},  {false, "UAlpha", 1},
                          {false, "UGamma", 3}, {false, "UBeta", 2}, {true, "UGamma", 3}};
    for (const auto& m : moves)
    {
        if (m.next)
            controls().nextPreset();
        else
            controls().previousPreset();
        EXPECT_EQ(current(), m.key);
        // The key alone could change without a load, so the active step confirms that the preset's
        // content arrived.
        EXPECT_EQ(activeStep(), m.step) << m.key;
    }
}

TEST_F(PresetStepping, ACurrentPresetTheListDoesNotShowStepsToTheFirstRow)
{
    auto& list = openEditor().getPresetList();
    presets().setBrowserFolder(KXPresetManager::User, -1);

    // Another folder's preset, either direction.
    for (const bool next : {true, false})
    {
        // Loaded again for each direction, since the step before has moved the current preset to
        // UAlpha, which the list does show.
        presets().loadPreset("FEmpty", LoadingMode::Everything);
        next ? controls().nextPreset() : controls().previousPreset();
        EXPECT_EQ(current(), "UAlpha");
    }

    // Filtered out: the first row that passes the filter.
    presets().setPresetFilterWildcard("m");
    ASSERT_EQ(list.getRowKeys(), (std::vector<juce::String>{"UGamma"}));
    controls().previousPreset();
    EXPECT_EQ(current(), "UGamma");
    controls().nextPreset(); // one row: stays on it
    EXPECT_EQ(current(), "UGamma");

    // No row at all: nothing is loaded.
    presets().setPresetFilterWildcard("nothing like it");
    EXPECT_TRUE(list.getRowKeys().empty());
    controls().nextPreset();
    EXPECT_EQ(current(), "UGamma");
}

TEST_F(PresetStepping, OneUndoStepBringsBackTheInstrument)
{
    openEditor();
    presets().setBrowserFolder(KXPresetManager::User, -1);
    presets().loadPreset("UAlpha", LoadingMode::Everything);
    actions().reset(); // that load is an undo step of its own: the history starts after it
    ASSERT_FALSE(actions().canUndo());

    const auto before = instrumentBytes(model());
    // The head is the position in the undo history, where each finished action moves it on by one.
    const auto head = actions().getHead();
    controls().nextPreset();
    EXPECT_EQ(current(), "UBeta");
    // The history is a ring, so the expected position wraps at historySize.
    EXPECT_EQ(actions().getHead(), (head + 1) % KXActionManager::historySize);
    EXPECT_FALSE(actions().isActionOpen());
    // Makes sure the step changed something, as the undo check below would otherwise pass with
    // nothing to bring back.
    EXPECT_NE(instrumentBytes(model()), before);

    actions().undo();
    EXPECT_EQ(instrumentBytes(model()), before);
    EXPECT_FALSE(actions().canUndo()) << "the command made exactly one step";
    actions().redo();
    // Step 2 is the mark of UBeta, so redo has brought the loaded preset back.
    EXPECT_EQ(activeStep(), 2);
}

TEST_F(PresetStepping, WithoutAnEditorNothingHappens)
{
    presets().setBrowserFolder(KXPresetManager::User, -1);
    presets().loadPreset("UAlpha", LoadingMode::Everything);
    actions().reset(); // that load's own undo step

    // If the commands did work, next and previous would cancel out and end on UAlpha again. The
    // undo head and canUndo() would still give them away.
    const auto check = [this](const char* when)
    {
        const auto before = instrumentBytes(model());
        const auto head = actions().getHead();
        controls().nextPreset();
        controls().previousPreset();
        EXPECT_EQ(current(), "UAlpha") << when;
        EXPECT_EQ(instrumentBytes(model()), before) << when;
        EXPECT_EQ(actions().getHead(), head) << when;
        EXPECT_FALSE(actions().canUndo()) << when;
    };
    check("never opened");

    openEditor();
    // A closed editor must leave the commands as inactive as one that was never opened.
    editor.reset();
    check("closed again");
}

TEST_F(PresetStepping, FromAnotherThreadTheStepIsPostedWithoutAllocating)
{
    openEditor();
    presets().setBrowserFolder(KXPresetManager::User, -1);
    presets().loadPreset("UAlpha", LoadingMode::Everything);

    // Starts at 1 so that a 0 afterwards must come from the count taken in the thread.
    size_t allocations = 1;
    std::thread learn(
        [&]
        {
            // Counting starts inside the thread, which keeps the cost of creating the thread
            // itself out of the result.
            testing_support::ScopedAllocationCount count;
            controls().nextPreset();
            controls().nextPreset();
            allocations = count.count();
        });
    learn.join();
    EXPECT_EQ(allocations, 0u);
    // The join ran no messages, so both steps are still waiting. Once delivered they lead from
    // UAlpha over UBeta to UGamma.
    EXPECT_EQ(current(), "UAlpha") << "nothing is loaded off the message thread";

    // Both posted steps run; under load one short pass of the message loop may reach only the first.
    testing_support::runMessagesUntil([&] { return current() == "UGamma"; });
    EXPECT_EQ(current(), "UGamma");
    EXPECT_FALSE(actions().isActionOpen());
}

TEST_F(PresetStepping, TheEditorOpensAtTheRememberedSize)
{
    model().editorWidth = 900;
    model().editorHeight = 600;
    auto& first = openEditor();
    EXPECT_EQ(first.getWidth(), 900);
    EXPECT_EQ(first.getHeight(), 600);
    first.setSize(1000, 700);
    // Resizing writes the new size back to the model, which is what the next editor opens with.
    EXPECT_EQ(model().editorWidth.load(), 1000);
    editor.reset();

    // A size no window can have opens at the default.
    model().editorWidth = 0;
    // Neither value is usable, 0 being too small and 100000 too large, and both dimensions fall
    // back to their defaults.
    model().editorHeight = 100000;
    auto& second = openEditor();
    EXPECT_EQ(second.getWidth(), KXEditor::defaultWidth);
    EXPECT_EQ(second.getHeight(), KXEditor::defaultHeight);
}

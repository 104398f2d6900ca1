// The first-run factory prompt over a local install source: the download's progress, one download
// at a time, success hiding the prompt, skip stopping the download and the offer, the library's row
// bringing it back, a completion that arrives after the editor closed, what the prompt says of where
// the set comes from, and the layout shares.
#include "library/KXPackRecord.h"
#include "state/KXAppSettings.h"
#include "support/tables/KXTextTables.h"
#include "testing/EditorFixture.h"

#include <atomic>

using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;

namespace
{
class FactoryPrompt : public testing_support::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        savedHost = KXAppSettings::instance().factoryContentHost;
        const auto serverFolder = home.getChildFile("server");
        KXAppSettings::instance().factoryContentHost = juce::URL(serverFolder).toString(false);
        source = kx::factoryContentUrl(KXAppSettings::instance().factoryContentHost).getLocalFile();
        ASSERT_TRUE(source.getParentDirectory().createDirectory());
    }

    void TearDown() override
    {
        KXAppSettings::instance().factoryContentHost = savedHost;
        EditorFixture::TearDown();
    }

    KXPresetManager& presets() { return model().getPresetManager(); }

    // A factory pack holding one groove, as the content server would serve it.
    void serveFactoryPack()
    {
        ASSERT_TRUE(presets().savePreset("UGroove", {3, 0, 0}, false));
        KXPackRecord pack;
        pack.name = kx::FactoryPackName;
        pack.author = kx::FactoryPackAuthor;
        pack.presets.insert("UGroove");
        // The export reports from its job's thread.
        std::atomic<bool> done{false}, written{false};
        presets().exportPackRecord(
            pack, source,
            [&](bool ok)
            {
                written = ok;
                done = true;
            },
            false);
        ASSERT_TRUE(runMessagesUntil([&] { return done && model().getPool().getNumJobs() == 0; }, 30000));
        ASSERT_TRUE(written);
        presets().removePreset("UGroove", false, true);
    }

    // A large download that is no pack: long enough to be stopped half-way.
    void serveLargeFile()
    {
        juce::MemoryBlock block(1 << 20);
        juce::Random(7).fillBitsRandomly(block.getData(), block.getSize());
        juce::FileOutputStream out(source);
        ASSERT_TRUE(out.openedOk());
        for (int i = 0; i < 96; ++i)
            out.write(block.getData(), block.getSize());
    }

    KXFactoryPanel& prompt(KXEditor& e)
    {
        EXPECT_NE(e.factoryPanel, nullptr);
        return *e.factoryPanel;
    }

    juce::String savedHost;
    juce::File source;
};
} // namespace

TEST_F(FactoryPrompt, ProgressMovesAndSuccessHidesThePrompt)
{
    serveFactoryPack();
    auto& e = openEditor();
    auto& panel = prompt(e);
    ASSERT_TRUE(panel.isVisible()) << "a new library asks for the factory download";

    // Clicked without running the message loop: a small local install may otherwise have ended
    // before the button is looked at.
    panel.downloadButton.onClick();
    EXPECT_FALSE(panel.downloadButton.isEnabled());
    EXPECT_EQ(panel.downloadButton.getButtonText(), "DOWNLOADING...");
    click(panel.downloadButton); // a disabled button starts nothing
    double seen = 0.0;
    ASSERT_TRUE(runMessagesUntil(
        [&]
        {
            seen = juce::jmax(seen, panel.getShownProgress());
            return !panel.isVisible();
        },
        60000));
    EXPECT_DOUBLE_EQ(seen, 1.0) << "the bar ends full";
    EXPECT_TRUE(presets().isFactoryContentInstalled());
    EXPECT_FALSE(e.libraryPanel->isShowingSamples()) << "the presets browser shows the new content";
    EXPECT_TRUE(panel.downloadButton.isEnabled());
}

TEST_F(FactoryPrompt, SkipStopsTheDownloadAndTheOffer)
{
    serveLargeFile();
    auto& e = openEditor();
    auto& panel = prompt(e);
    click(panel.downloadButton);
    ASSERT_TRUE(panel.getProgressBar().isVisible());
    EXPECT_TRUE(runMessagesUntil([&] { return panel.getShownProgress() > 0.0; }, 20000)) << "the bar moves";

    click(panel.skipButton);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(presets().shouldDownloadFactory);
    // Skip only asks the download to stop (the message thread never waits on it); it ends soon after.
    EXPECT_TRUE(runMessagesUntil([&] { return !presets().isFactoryImportRunning(); }, 20000))
        << "the download stops after a skip";
    EXPECT_TRUE(runMessagesUntil([&] { return panel.downloadButton.isEnabled(); }, 5000))
        << "the completion restores the offer for next time";
    EXPECT_EQ(panel.downloadButton.getButtonText(), "DOWNLOAD");
    EXPECT_FALSE(panel.getProgressBar().isVisible());
    EXPECT_FALSE(presets().isFactoryContentInstalled());

    // The next editor keeps the prompt hidden.
    editor.reset();
    auto& next = openEditor();
    ASSERT_NE(next.factoryPanel, nullptr);
    EXPECT_FALSE(next.factoryPanel->isVisible());
}

TEST_F(FactoryPrompt, TheLibraryRowBringsThePromptBackWithoutASecondDownload)
{
    serveLargeFile();
    presets().shouldDownloadFactory = false;
    auto& e = openEditor();
    auto& panel = prompt(e);
    EXPECT_FALSE(panel.isVisible());

    panel.offerDownload();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.skipButton.getButtonText(), "Cancel");
    EXPECT_TRUE(panel.downloadButton.isEnabled());

    click(panel.downloadButton);
    panel.offerDownload();
    EXPECT_FALSE(panel.downloadButton.isEnabled()) << "the running download is shown, not offered again";
    EXPECT_TRUE(panel.getProgressBar().isVisible());
    click(panel.skipButton);
    runMessagesFor(50);
}

TEST_F(FactoryPrompt, ACompletionAfterTheEditorClosedReachesNoPanel)
{
    serveLargeFile();
    auto& e = openEditor();
    click(prompt(e).downloadButton);
    editor.reset();
    EXPECT_FALSE((bool)presets().onFactoryImportFinished) << "the panel took its callback with it";
    ASSERT_TRUE(runMessagesUntil([&] { return !presets().isFactoryImportRunning(); }, 60000));
    runMessagesFor(50); // the failure (no pack) is posted and delivered to no one
    EXPECT_FALSE(presets().isFactoryContentInstalled());
}

// Without a content host the set comes from the build's own copy: the prompt says it installs it from
// there and speaks of no download; with a host it says that it downloads.
TEST_F(FactoryPrompt, ThePromptSaysWhereTheSetComesFrom)
{
    const auto host = KXAppSettings::instance().factoryContentHost;
    KXAppSettings::instance().factoryContentHost = {};
    {
        auto& panel = prompt(openEditor());
        const auto text = panel.getLines().joinIntoString("\n");
        EXPECT_EQ(panel.downloadButton.getButtonText(), "INSTALL");
        EXPECT_TRUE(text.startsWith("The application will install the factory soundset from its own copy,"))
            << text;
        EXPECT_TRUE(text.contains("Installing the factory library is essential")) << text;
        EXPECT_FALSE(text.containsIgnoreCase("download")) << text;
    }
    KXAppSettings::instance().factoryContentHost = host;
    editor.reset();
    {
        auto& panel = prompt(openEditor());
        EXPECT_EQ(panel.downloadButton.getButtonText(), "DOWNLOAD");
        EXPECT_TRUE(panel.getLines()[0].contains("will download")) << panel.getLines()[0];
    }
}

TEST_F(FactoryPrompt, LayoutFollowsTheShares)
{
    auto& e = openEditor();
    auto& panel = prompt(e);
    panel.setSize(1022, 766);
    EXPECT_EQ(panel.downloadButton.getBounds(), juce::Rectangle<int>(437, 412, 148, 31));
    EXPECT_EQ(panel.getProgressBar().getBounds(), juce::Rectangle<int>(182, 497, 658, 3));
    EXPECT_EQ(panel.skipButton.getBounds(), juce::Rectangle<int>(0, 681, 1022, 38));
    panel.setSize(10, 3);
    for (auto* c : panel.getChildren())
        EXPECT_GE(c->getHeight(), 0);
}

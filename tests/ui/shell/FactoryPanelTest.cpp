// The first-run factory prompt: the download's progress, one download at a time, success hiding the
// prompt, skip stopping the download and the offer, the library's row bringing it back, a completion
// that arrives after the prompt is gone, and the layout shares. The install is a stand-in that the
// test drives; skipping through the content library is checked through the editor.
#include "testing/EditorFixture.h"

using testing_support::runMessagesFor;

namespace
{
// A factory install whose progress and end the test decides; it reports like the library does:
// posted to the message thread through the preset manager's completion callback.
struct FakeInstall
{
    explicit FakeInstall(KXPresetManager& p) : presets(p) {}

    KXFactoryInstall make()
    {
        return {[this](std::atomic<double>* p)
                {
                    ++starts;
                    if (running)
                        return false;
                    running = true;
                    progress = p;
                    return true;
                },
                [this](bool user)
                {
                    cancelledByUser = user;
                    running = false;
                    finish(false);
                },
                [this] { return running; }};
    }

    void finish(bool ok)
    {
        running = false;
        juce::MessageManager::callAsync(
            [p = &presets, ok]
            {
                if (p->onFactoryImportFinished)
                    p->onFactoryImportFinished(ok);
            });
    }

    KXPresetManager& presets;
    std::atomic<double>* progress = nullptr;
    bool running = false;
    bool cancelledByUser = false;
    int starts = 0;
};

class FactoryPrompt : public testing_support::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        editorWindow = &openEditor();
        fake = std::make_unique<FakeInstall>(model().getPresetManager());
        panel = std::make_unique<KXFactoryPanel>(model().getPresetManager(), *editorWindow->libraryPanel, gradient,
                                                 fake->make());
        panel->setSize(1022, 766);
    }

    void TearDown() override
    {
        panel.reset();
        EditorFixture::TearDown();
    }

    juce::ColourGradient gradient{juce::Colour(0xff5a5c7c), 0.0f, 0.0f, juce::Colour(0xff4e506c), 0.0f, 200.0f, false};
    KXEditor* editorWindow = nullptr;
    std::unique_ptr<FakeInstall> fake;
    std::unique_ptr<KXFactoryPanel> panel;
};
} // namespace

TEST_F(FactoryPrompt, ProgressMovesAndSuccessHidesThePrompt)
{
    panel->setVisible(true);
    editorWindow->libraryPanel->showBrowser(true);
    click(panel->downloadButton);
    ASSERT_EQ(fake->starts, 1);
    EXPECT_FALSE(panel->downloadButton.isEnabled());
    EXPECT_EQ(panel->downloadButton.getButtonText(), "DOWNLOADING...");
    EXPECT_TRUE(panel->getProgressBar().isVisible());

    for (const double step : {0.2, 0.55, 0.8})
    {
        fake->progress->store(step);
        EXPECT_TRUE(testing_support::runMessagesUntil([&] { return panel->getShownProgress() == step; }, 2000))
            << "the bar follows the download to " << step;
    }
    click(panel->downloadButton);
    EXPECT_EQ(fake->starts, 1) << "a disabled button starts nothing";

    fake->progress->store(1.0);
    fake->finish(true);
    runMessagesFor(20);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(editorWindow->libraryPanel->isShowingSamples()) << "the presets browser shows the new content";
    EXPECT_TRUE(panel->downloadButton.isEnabled());
}

TEST_F(FactoryPrompt, SkipStopsTheDownloadAndTheOffer)
{
    panel->setVisible(true);
    click(panel->downloadButton);
    click(panel->skipButton);
    EXPECT_TRUE(fake->cancelledByUser);
    EXPECT_FALSE(fake->running);
    EXPECT_FALSE(panel->isVisible());
    runMessagesFor(20);
    EXPECT_TRUE(panel->downloadButton.isEnabled()) << "the completion restores the offer for next time";
    EXPECT_EQ(panel->downloadButton.getButtonText(), "DOWNLOAD");
    EXPECT_FALSE(panel->getProgressBar().isVisible());
}

TEST_F(FactoryPrompt, TheLibraryRowBringsThePromptBackWithoutASecondDownload)
{
    panel->offerDownload();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->skipButton.getButtonText(), "Cancel");
    EXPECT_TRUE(panel->downloadButton.isEnabled());

    click(panel->downloadButton);
    panel->offerDownload();
    EXPECT_FALSE(panel->downloadButton.isEnabled()) << "the running download is shown, not offered again";
    EXPECT_TRUE(panel->getProgressBar().isVisible());
    click(panel->downloadButton);
    EXPECT_EQ(fake->starts, 1);
}

TEST_F(FactoryPrompt, ACompletionAfterThePromptIsGoneReachesNothing)
{
    auto& presets = model().getPresetManager();
    click(panel->downloadButton);
    const auto callback = presets.onFactoryImportFinished;
    ASSERT_TRUE((bool)callback);
    panel.reset();
    EXPECT_FALSE((bool)presets.onFactoryImportFinished) << "the prompt took its callback with it";
    callback(true); // a copy still queued somewhere: it finds no prompt
    fake->finish(false);
    runMessagesFor(20);
}

TEST_F(FactoryPrompt, LayoutFollowsTheShares)
{
    EXPECT_EQ(panel->downloadButton.getBounds(), juce::Rectangle<int>(437, 412, 148, 31));
    EXPECT_EQ(panel->getProgressBar().getBounds(), juce::Rectangle<int>(182, 497, 658, 3));
    EXPECT_EQ(panel->skipButton.getBounds(), juce::Rectangle<int>(0, 681, 1022, 38));
    panel->setSize(10, 3);
    for (auto* c : panel->getChildren())
        EXPECT_GE(c->getHeight(), 0);
}

TEST_F(FactoryPrompt, SkippingInTheEditorStopsTheOfferForTheNextEditor)
{
    panel.reset();
    editor.reset();
    model().getPresetManager().shouldDownloadFactory = true;
    auto& e = openEditor();
    ASSERT_NE(e.factoryPanel, nullptr);
    EXPECT_TRUE(e.factoryPanel->isVisible());
    click(e.factoryPanel->skipButton);
    EXPECT_FALSE(e.factoryPanel->isVisible());
    EXPECT_FALSE(model().getPresetManager().shouldDownloadFactory);
    editor.reset();
    auto& next = openEditor();
    ASSERT_NE(next.factoryPanel, nullptr);
    EXPECT_FALSE(next.factoryPanel->isVisible());
}

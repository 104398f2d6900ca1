// What every click of the editor does first (the sample preview stops), and the export page asking
// for itself to be closed through its close trigger.
#include <gtest/gtest.h>

#include "../../engine/SampleTestAudio.h"
#include "testing/EditorFixture.h"
#include "ui/sequencer/KXLaneHeader.h"

using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;

namespace
{
class EditorClicks : public testing_support::EditorFixture
{
protected:
    // Starts a preview that lasts: without an audio device nothing plays it to its end.
    void startPreview()
    {
        const auto file =
            sample_test::writeWav(home.getChildFile("preview.wav"), sample_test::constant(44100 * 5, 0.3f));
        model().getSamplePlayer().play(vek::File(file), "preview");
        ASSERT_TRUE(
            runMessagesUntil([this] { return model().getSamplePlayer().getCurrentName() == "preview"; }));
    }
};
} // namespace

TEST_F(EditorClicks, EveryButtonTheEditorListensToStopsThePreviewFirst)
{
    auto& e = openEditor();
    struct Case
    {
        const char* what;
        juce::Button* button;
    };
    // Page buttons, a button that opens no page, and a close trigger.
    const Case cases[] = {
        {"info", &e.headerPanel->infoButton},
        {"info page", e.infoPanel.get()},
        {"settings", &e.headerPanel->settingsButton},
        {"export", &e.controlPanel->exportButton},
        {"export close trigger", e.exportPanel->closeTrigger.get()},
        {"scale", e.sequencerPanel->pitchScaleComponent->scaleButton.get()},
        {"scale again", e.sequencerPanel->pitchScaleComponent->scaleButton.get()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        startPreview();
        click(*c.button);
        EXPECT_TRUE(model().getSamplePlayer().getCurrentName().isEmpty());
    }
}

TEST_F(EditorClicks, TheExportPageClosesThroughItsCloseTrigger)
{
    auto& e = openEditor();
    auto& exportButton = e.controlPanel->exportButton;
    struct Case
    {
        const char* what;
        std::function<void()> askToClose;
    };
    const Case cases[] = {
        {"the panel asks", [&] { e.exportPanel->requestClose(); }},
        {"Escape on the page",
         [&] { EXPECT_TRUE(e.exportPanel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        click(exportButton);
        ASSERT_EQ(e.getCurrentPage(), KXEditorPage::Export);
        ASSERT_TRUE(e.exportPanel->isVisible());
        c.askToClose();
        runMessagesFor(10);
        EXPECT_EQ(e.getCurrentPage(), KXEditorPage::None);
        EXPECT_FALSE(e.exportPanel->isVisible());
        EXPECT_FALSE(exportButton.getToggleState());
    }

    // Other keys are not the page's: they go on to the editor.
    EXPECT_FALSE(e.exportPanel->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(e.exportPanel->closeTrigger->isVisible()) << "a trigger, not a control";
}

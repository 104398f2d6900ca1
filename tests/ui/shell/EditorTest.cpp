// The editor window: its size limits on displays of every size, opening size, the size toggle, and
// the pages opened and closed by clicks on the real buttons.
#include "testing/EditorFixture.h"

using testing_support::runMessagesFor;

namespace
{
class Editor : public testing_support::EditorFixture
{
protected:
    // Waits out the page slides.
    static void settle() { runMessagesFor(300); }
};
} // namespace

// Widths come from the display height itself, not from the height already cut to whole pixels. For
// 768 the maximum is 729.6 by 972.8, cut to 729 and 972. For 1 the maximum height of 0.95 becomes
// 0 while the width of 1.27 becomes 1, which a width taken from the cut height could not give.
TEST(EditorSize, LimitsAreFourToThreeBetweenThirtyAndNinetyFivePercentOfTheDisplay)
{
    struct Case
    {
        int displayHeight;
        KXEditor::SizeLimits expected;
    };
    const Case cases[] = {
        {600, {240, 180, 760, 570}},     {768, {307, 230, 972, 729}},     {900, {360, 270, 1140, 855}},
        {1080, {432, 324, 1368, 1026}},  {1200, {480, 360, 1520, 1140}},  {1440, {576, 432, 1824, 1368}},
        {2160, {864, 648, 2736, 2052}},  {1, {0, 0, 1, 0}},               {0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        const auto l = KXEditor::computeSizeLimits(c.displayHeight);
        EXPECT_EQ(l.minWidth, c.expected.minWidth) << c.displayHeight;
        EXPECT_EQ(l.minHeight, c.expected.minHeight) << c.displayHeight;
        EXPECT_EQ(l.maxWidth, c.expected.maxWidth) << c.displayHeight;
        EXPECT_EQ(l.maxHeight, c.expected.maxHeight) << c.displayHeight;
        // Holds for heights 0 and 1 as well, where cutting to whole pixels leaves next to nothing:
        // a minimum above the maximum would be a range no size can meet.
        EXPECT_GE(l.maxWidth, l.minWidth);
        EXPECT_GE(l.maxHeight, l.minHeight);
    }
}

TEST_F(Editor, OpensAtTheRememberedSizeCappedToTheDisplay)
{
    // Set before the editor opens, since the opening size is what is tested. The pair is itself
    // 4:3 and meant to exceed the display; on a display that allows more, jmin makes the
    // remembered size the expected one.
    model().editorWidth = 4000;
    model().editorHeight = 3000;
    auto& e = openEditor();
    const auto max = e.getMaximumSize();
    ASSERT_GT(max.x, 0) << "a display is needed (run under xvfb)";
    EXPECT_EQ(e.getWidth(), juce::jmin(4000, max.x));
    EXPECT_EQ(e.getHeight(), juce::jmin(3000, max.y));
    auto* constrainer = e.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ(constrainer->getMaximumWidth(), max.x);
}

// The smaller size, 820 by 615, is exactly 4:3, like 1024 by 768. The first toggle goes through
// the model and the later ones call the editor directly, and both ways must resize the window
// without moving its corner from (30, 40).
TEST_F(Editor, TheSizeToggleSwitchesBetweenTwoSizesKeepingTheCorner)
{
    auto& e = openEditor();
    e.setBounds(30, 40, 1024, 768);
    model().toggleEditorSize();
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(30, 40, 820, 615));
    EXPECT_EQ(model().editorWidth.load(), 820) << "the model keeps the size";
    e.editorSizeToggled();
    EXPECT_EQ(e.getBounds(), juce::Rectangle<int>(30, 40, 1024, 768));
    // A size that is neither of the two, as after dragging the window's corner: the toggle then
    // goes to the large one.
    e.setSize(900, 675);
    e.editorSizeToggled();
    EXPECT_EQ(e.getBounds().getWidth(), 1024);
}

TEST_F(Editor, PagesOpenAtOnceAndSlideAwayOnTheSameButton)
{
    auto& e = openEditor();
    e.setSize(1024, 768);
    auto& header = *e.headerPanel;

    click(header.infoButton);
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::Info);
    // Checked with no wait after the click: a page is in place at once, and only its departure
    // slides. Hence settle() stands before the checks on parked pages.
    EXPECT_EQ(e.infoPanel->getBounds(), e.getPageBounds(KXEditorPage::Info));
    EXPECT_TRUE(header.infoButton.getToggleState());

    click(header.infoButton);
    settle();
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::None);
    EXPECT_EQ(e.infoPanel->getBottom(), -1) << "parked above the window";
    EXPECT_FALSE(header.infoButton.getToggleState());

    // One page replaces another.
    click(header.infoButton);
    // Clicked while the info page is still open, so this one click has to bring in settings, send
    // info away and clear the info button's toggle state.
    click(header.settingsButton);
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::Settings);
    EXPECT_EQ(e.settingsPanel->getBounds(), e.getPageBounds(KXEditorPage::Settings));
    settle();
    EXPECT_LT(e.infoPanel->getBottom(), 0);
    EXPECT_FALSE(header.infoButton.getToggleState());

    // A resize keeps the open page open and the parked ones parked.
    e.setSize(1200, 900);
    EXPECT_EQ(e.settingsPanel->getBounds(), e.getPageBounds(KXEditorPage::Settings));
    EXPECT_LT(e.libraryPanel->getBottom(), 0);
    click(header.settingsButton);
    settle();
    // Settings parks one pixel beyond the right edge, x = 1201 in the 1200-wide window, whereas
    // the info page parks above the top. The resize came while it was open, so the parking place
    // must follow the new width.
    EXPECT_EQ(e.settingsPanel->getX(), e.getWidth() + 1);
}

TEST_F(Editor, LibraryButtonsChooseTheBrowserAndTheSaveButtonOnlyTogglesItsPanel)
{
    auto& e = openEditor();
    auto& presetController = e.headerPanel->presetController;

    click(*e.sequencerPanel->sampleButtons[2]); // "s3"
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::Library);
    EXPECT_TRUE(e.libraryPanel->isShowingSamples());
    EXPECT_TRUE(presetController.libraryButton.getToggleState());

    // The save panel belongs to the library page, so both clicks leave the current page alone. The
    // page is already open here; the click does not have to open it.
    click(presetController.saveButton);
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::Library);
    EXPECT_TRUE(e.libraryPanel->isSavePresetPanelVisible());
    click(presetController.saveButton);
    EXPECT_FALSE(e.libraryPanel->isSavePresetPanelVisible());

    // Closed first, so that the next click is one that opens the page. It must then choose the
    // presets browser, although the page was last opened on the samples.
    click(e.libraryPanel->closeTrigger);
    settle();
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::None);
    EXPECT_LT(e.libraryPanel->getBottom(), 0);

    click(presetController.libraryButton);
    EXPECT_FALSE(e.libraryPanel->isShowingSamples());
    EXPECT_EQ(e.libraryPanel->getBounds(), e.getPageBounds(KXEditorPage::Library));
}

TEST_F(Editor, OverlayPagesAppearAndDisappearWithoutSliding)
{
    auto& e = openEditor();
    click(e.headerPanel->midiLearnButton);
    EXPECT_TRUE(e.midiMappingPanel->isVisible());
    EXPECT_TRUE(model().getMidiLearnManager().isActive());
    // Export is clicked while MIDI learn is still on. Both the panel and the manager's active
    // state have to end, or the learn mode would stay on with nothing on screen to show it.
    click(e.controlPanel->exportButton);
    EXPECT_FALSE(e.midiMappingPanel->isVisible()) << "opening export closed MIDI learn";
    EXPECT_FALSE(model().getMidiLearnManager().isActive());
    EXPECT_TRUE(e.exportPanel->isVisible());
    EXPECT_TRUE(e.controlPanel->exportButton.getToggleState());
    click(e.exportPanel->closeTrigger);
    EXPECT_FALSE(e.exportPanel->isVisible());
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::None);

    // The genre page is left open on purpose: the scale popup must appear over it without changing
    // the current page.
    click(e.headerPanel->genreComponent.menuButton);
    settle();
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::Genre);
    EXPECT_EQ(e.genrePanel->getBounds(), e.getPageBounds(KXEditorPage::Genre));
    EXPECT_TRUE(e.genrePanel->isVisible());

    click(e.sequencerPanel->scaleButton);
    EXPECT_TRUE(e.scalePopup->isVisible());
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::Genre) << "the scale button opens no page";
    click(e.scalePopup->closeButton);
    EXPECT_FALSE(e.scalePopup->isVisible());
}

// A click on a panel button is checked at both ends, in the model's currentEditorPanel and in the
// visible panel and the button's state. Choosing the sample editor must also hide the mixer.
TEST_F(Editor, TheBottomPanelFollowsTheModel)
{
    auto& e = openEditor();
    click(e.controlPanel->mixerButton);
    EXPECT_EQ(model().currentEditorPanel.load(), KXEditorPanel::VolumeMixer);
    EXPECT_TRUE(e.volumeMixerPanel->isVisible());
    EXPECT_TRUE(e.controlPanel->mixerButton.getToggleState());

    click(e.sequencerPanel->sampleEditorButton);
    EXPECT_FALSE(e.volumeMixerPanel->isVisible());
    EXPECT_TRUE(e.sampleEditorPanel->isVisible());
    // Track views are placed relative to the sequencer panel, so its y is added to compare them
    // with a panel placed in the editor. The sample editor must reach exactly from the top of the
    // first track to the bottom of the last.
    EXPECT_EQ(e.sampleEditorPanel->getY(),
              e.sequencerPanel->getY() + e.sequencerPanel->getTrackView(0).getY());
    EXPECT_EQ(e.sampleEditorPanel->getBottom(),
              e.sequencerPanel->getY() + e.sequencerPanel->getTrackView(NumTracks - 1).getBottom());
}

TEST_F(Editor, TheLayoutSharesTheHeightInItsProportions)
{
    auto& e = openEditor();
    e.setSize(1024, 768);
    // Margin 1 (0.1 % of 1024), header 39, control strip 210, keyboard 103 - 1 at the bottom.
    EXPECT_EQ(e.headerPanel->getBounds(), juce::Rectangle<int>(1, 1, 1022, 39));
    EXPECT_EQ(e.controlPanel->getBounds(), juce::Rectangle<int>(1, 40, 1022, 210));
    EXPECT_EQ(e.keyboardPanel->getBounds(), juce::Rectangle<int>(1, 664, 1022, 102));
    // Fills the gap between the control strip, which ends at 40 + 210 = 250, and the keyboard,
    // which starts at 664: 664 - 250 = 414.
    EXPECT_EQ(e.sequencerPanel->getBounds(), juce::Rectangle<int>(1, 250, 1022, 414));
    // The whole window less the margin on each side: 1024 - 2 by 768 - 2. It ends at 767, one
    // pixel below the keyboard's bottom at 766.
    EXPECT_EQ(e.getPopupView().getBounds(), juce::Rectangle<int>(1, 1, 1022, 766));
}

TEST_F(Editor, AnIncompleteFactoryFolderBringsThePrompt)
{
    // Set before openEditor(), so that the editor finds the flag already up when it decides
    // whether to show the prompt.
    model().getPresetManager().shouldDownloadFactory = true;
    auto& e = openEditor();
    ASSERT_NE(e.factoryPanel, nullptr);
    EXPECT_TRUE(e.factoryPanel->isVisible());
    click(e.factoryPanel->skipButton);
    EXPECT_FALSE(e.factoryPanel->isVisible());
}

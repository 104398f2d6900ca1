/*
 * Drives the control panel against a model and checks both directions: a click must change the
 * model, and a change in the model must show on the buttons. A test typically prepares the model,
 * builds the panel with makePanel(), acts on it and reads both sides. Changes made on the model
 * directly may reach the panel through the message loop, so many tests run it briefly before they
 * look. Selected tracks count from 1, with 0 meaning all of them, while getTrack() counts from 0.
 */
#include "testing/Pixels.h"
#include "testing/VariedPattern.h"
#include "ui/controls/ControlTestSupport.h"

using testing_support::ControlPanelFixture;
using testing_support::pressOn;
using testing_support::runMessagesFor;

namespace
{
using Rect = juce::Rectangle<int>;

// Compares the track's present steps with the copy in a, by what is played: active, pitch, volume,
// pan and density. Step locks are left out, so a changed lock alone still counts as the same
// pattern.
bool samePatterns(const std::array<KXTrackBase::Steps, NumTracks>& a, KXManager& m, int track)
{
    const auto& now = m.getTrack(track)->getSteps();
    return std::equal(now.begin(), now.end(), a[(size_t)track].begin(),
                      [](const auto& x, const auto& y)
                      {
                          return x.active == y.active && x.pitch == y.pitch && x.volume == y.volume &&
                                 x.pan == y.pan && x.density == y.density;
                      });
}

// Copies the steps of all tracks, so the result keeps the old state while the model goes on
// changing. Take it before the action and hand it to samePatterns() afterwards.
std::array<KXTrackBase::Steps, NumTracks> patterns(KXManager& m)
{
    std::array<KXTrackBase::Steps, NumTracks> all;
    for (int t = 0; t < NumTracks; ++t)
        all[(size_t)t] = m.getTrack(t)->getSteps();
    return all;
}
} // namespace

class ControlPanel : public ControlPanelFixture
{
};

TEST_F(ControlPanel, LaysOutTheThreeBandsAtTheDefaultSize)
{
    auto& p = makePanel(1024, 210);
    // The bands are parted by gaps of one pixel: the top one ends at row 122, row 123 is free, the
    // middle one covers 124 to 170, row 171 is free and the lane tabs start at 172. The painting
    // tests below rely on these rows.
    EXPECT_EQ(p.mainArea, Rect(0, 0, 1024, 123));
    EXPECT_EQ(p.optionsArea, Rect(0, 124, 1024, 47));
    EXPECT_EQ(p.modeArea, Rect(0, 172, 995, 37));

    const struct
    {
        const char* name;
        juce::Component* child;
        Rect bounds;
    } cases[] = {
        {"generate", &p.generateButton, {468, 18, 87, 87}},
        {"RANDOM", &p.randomButton, {305, 50, 73, 22}},
        {"REMIX", &p.remixButton, {386, 50, 73, 22}},
        {"SMART", &p.smartButton, {562, 50, 73, 22}},
        {"INSTANT", &p.instantButton, {642, 50, 73, 22}},
        {"playback mode", &p.playbackModeButton, {32, 46, 30, 31}},
        {"performance mode", &p.performanceModeButton, {62, 46, 30, 31}},
        {"EXPORT", &p.exportButton, {909, 49, 83, 25}},
        {"PATTERN", &p.patternButton, {5, 136, 83, 23}},
        {"SOUNDS", &p.soundsButton, {93, 136, 83, 23}},
        {"ALL", &p.allButton, {181, 136, 83, 23}},
        {"complexity", p.complexitySlider.get(), {291, 136, 457, 23}},
        {"MIXER", &p.mixerButton, {757, 136, 75, 23}},
        {"lock", &p.lockButton, {839, 136, 39, 23}},
        {"RST.", &p.resetLockButton, {878, 136, 19, 23}},
        {"infinity", &p.infinityComponent, {923, 129, 91, 37}},
        {"lane tabs", &p.modeSwitch, {0, 172, 995, 37}},
        {"reset all", &p.resetAllButton, {995, 172, 29, 37}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.child->getBounds(), c.bounds) << c.name;
}

TEST_F(ControlPanel, TheLaneTabsTakeAMultipleOfFiveAndResetAllTheRestAtAnySize)
{
    auto& p = makePanel();
    // The widths include ones too small for any sensible layout, where sizes must still not go
    // negative. At 1024 the tabs take 995, which is 5 times 199, and reset all gets the remaining
    // 29.
    for (const int width : {0, 3, 40, 333, 820, 1000, 1024, 1599, 1600, 2048})
    {
        for (const int height : {0, 7, 168, 210, 328})
        {
            p.setSize(width, height);
            const auto tabs = p.modeSwitch.getBounds();
            EXPECT_EQ(tabs.getWidth() % 5, 0) << width;
            EXPECT_EQ(p.resetAllButton.getX(), tabs.getRight()) << width;
            EXPECT_EQ(p.resetAllButton.getRight(), width) << width;
            EXPECT_EQ(p.modeArea, tabs);
            for (auto* child : p.getChildren())
            {
                EXPECT_GE(child->getWidth(), 0) << width << "x" << height;
                EXPECT_GE(child->getHeight(), 0) << width << "x" << height;
                // Below 100 pixels either way the children may stick out of the panel. The shadow
                // of the generate button is exempt at every size.
                if (height >= 100 && width >= 100 && child != &p.generateShadow)
                    EXPECT_TRUE(p.getLocalBounds().contains(child->getBounds()))
                        << child->getComponentID() << " " << width << "x" << height;
            }
        }
    }
}

TEST_F(ControlPanel, ShowsTheModelsStatesWhenItOpens)
{
    struct Case
    {
        KXDiceMode mode;
        KXGenerationSelection selection;
        bool manualTrigger;
    };
    // Between them the cases use each dice mode and each selection once, and the trigger both
    // ways, so a button stuck on or off fails in at least one.
    for (const auto c : {Case{KXDiceMode::Smart, KXGenerationSelection::Sounds, true},
                         Case{KXDiceMode::Remix, KXGenerationSelection::Pattern, false},
                         Case{KXDiceMode::Random, KXGenerationSelection::All, false}})
    {
        model().setDiceMode(c.mode);
        model().setGenerationSelection(c.selection);
        model().getTransport().setManualTrigger(c.manualTrigger);
        // The model is set before the panel is built and no messages are run here, so the toggles
        // must be right from the start.
        auto& p = makePanel();
        EXPECT_EQ(p.randomButton.getToggleState(), c.mode == KXDiceMode::Random);
        EXPECT_EQ(p.remixButton.getToggleState(), c.mode == KXDiceMode::Remix);
        EXPECT_EQ(p.smartButton.getToggleState(), c.mode == KXDiceMode::Smart);
        EXPECT_EQ(p.allButton.getToggleState(), c.selection == KXGenerationSelection::All);
        EXPECT_EQ(p.patternButton.getToggleState(), c.selection == KXGenerationSelection::Pattern);
        EXPECT_EQ(p.soundsButton.getToggleState(), c.selection == KXGenerationSelection::Sounds);
        EXPECT_EQ(p.performanceModeButton.getToggleState(), c.manualTrigger);
        EXPECT_EQ(p.playbackModeButton.getToggleState(), !c.manualTrigger);
    }
}

TEST_F(ControlPanel, ThePlaybackAndPerformanceButtonsHaveTheirOwnIdentifiers)
{
    auto& p = makePanel();
    EXPECT_EQ(p.performanceModeButton.getComponentID(), "Change performance mode");
    EXPECT_NE(p.playbackModeButton.getComponentID(), p.performanceModeButton.getComponentID());
    juce::StringArray ids;
    std::function<void(juce::Component&)> collect = [&](juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // Components without an identifier are skipped, as they would all count as duplicates
            // of one another.
            if (child->getComponentID().isNotEmpty())
                ids.add(child->getComponentID());
            collect(*child);
        }
    };
    collect(p);
    auto unique = ids;
    // The false makes the comparison case-sensitive, so identifiers that differ only in case count
    // as different.
    unique.removeDuplicates(false);
    EXPECT_EQ(unique.size(), ids.size()) << ids.joinIntoString(", ");
}

TEST_F(ControlPanel, GeneratesTheSelectedTrackOrAllInOneUndoStep)
{
    model().setDiceMode(KXDiceMode::Remix);
    for (int t = 0; t < NumTracks; ++t)
    {
        testing_support::setVariedSteps(*model().getTrack(t), t);
        // A remix may by chance give a track its own pattern back: seeded, so the run is repeatable.
        model().getTrack(t)->random.setSeed(1000 + t);
    }
    auto& p = makePanel();

    // Selection 3 means the track at index 2 alone; selection 0 means all tracks.
    for (const uint8_t selected : {(uint8_t)3, (uint8_t)0})
    {
        model().setSelectedTrack(selected);
        const auto before = patterns(model());
        click(p.generateButton);
        int changed = 0;
        for (int t = 0; t < NumTracks; ++t)
        {
            const bool target = selected == 0 || t == selected - 1;
            const bool same = samePatterns(before, model(), t);
            changed += same ? 0 : 1;
            // Tracks outside the selection are held to exact equality, while the targets are only
            // counted, since a target may come out unchanged by chance.
            if (!target)
                EXPECT_TRUE(same) << "track " << t + 1 << " is not generated";
        }
        // A variation may by chance give one track its old pattern again.
        EXPECT_GE(changed, selected == 0 ? NumTracks - 2 : 1) << "selection " << (int)selected;
        // A single undo() has to restore all tracks, which shows that generating them was recorded
        // as one step and not one per track.
        model().getActionManager().undo();
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_TRUE(samePatterns(before, model(), t)) << "one undo brings track " << t + 1 << " back";
    }
}

TEST_F(ControlPanel, ModeAndSelectionButtonsFollowTheModelsRules)
{
    auto& p = makePanel();
    struct Case
    {
        const char* what;
        KXDiceMode modeBefore;
        KXGenerationSelection selectionBefore;
        juce::Button* clicked;
        KXDiceMode mode;
        KXGenerationSelection selection;
    };
    // Remix goes only with Pattern, and the button clicked last wins. Choosing SOUNDS or ALL in
    // Remix therefore drops the mode to Random, and choosing REMIX with Sounds moves the selection
    // to Pattern. Random and Smart leave the selection alone.
    const Case cases[] = {
        {"SOUNDS in Remix", KXDiceMode::Remix, KXGenerationSelection::Pattern, &p.soundsButton,
         KXDiceMode::Random, KXGenerationSelection::Sounds},
        {"REMIX with SOUNDS", KXDiceMode::Random, KXGenerationSelection::Sounds, &p.remixButton,
         KXDiceMode::Remix, KXGenerationSelection::Pattern},
        {"RANDOM again", KXDiceMode::Random, KXGenerationSelection::All, &p.randomButton, KXDiceMode::Random,
         KXGenerationSelection::All},
        {"SMART", KXDiceMode::Random, KXGenerationSelection::All, &p.smartButton, KXDiceMode::Smart,
         KXGenerationSelection::All},
        {"ALL in Remix", KXDiceMode::Remix, KXGenerationSelection::Pattern, &p.allButton, KXDiceMode::Random,
         KXGenerationSelection::All},
    };
    for (const auto& c : cases)
    {
        model().setDiceMode(c.modeBefore);
        model().setGenerationSelection(c.selectionBefore);
        // Lets the panel take in the starting state first, so that what is checked below comes
        // from the click.
        runMessagesFor(5);
        click(*c.clicked);
        EXPECT_EQ(model().diceMode.load(), c.mode) << c.what;
        EXPECT_EQ(model().generationSelection.load(), c.selection) << c.what;
        EXPECT_EQ(p.randomButton.getToggleState(), c.mode == KXDiceMode::Random) << c.what;
        EXPECT_EQ(p.remixButton.getToggleState(), c.mode == KXDiceMode::Remix) << c.what;
        EXPECT_EQ(p.smartButton.getToggleState(), c.mode == KXDiceMode::Smart) << c.what;
        EXPECT_EQ(p.allButton.getToggleState(), c.selection == KXGenerationSelection::All) << c.what;
        EXPECT_EQ(p.patternButton.getToggleState(), c.selection == KXGenerationSelection::Pattern) << c.what;
        EXPECT_EQ(p.soundsButton.getToggleState(), c.selection == KXGenerationSelection::Sounds) << c.what;
    }
}

TEST_F(ControlPanel, InstantGeneratesWhileHeldAndRestoresThePatternOnRelease)
{
    model().setDiceMode(KXDiceMode::Remix);
    for (int t = 0; t < NumTracks; ++t)
    {
        testing_support::setVariedSteps(*model().getTrack(t), t);
        // A remix may by chance give a track its own pattern back: seeded, every unlocked one moves.
        model().getTrack(t)->random.setSeed(1000 + t);
    }
    // The locked track at index 4 is the counter-check: it alone must keep its pattern while
    // INSTANT is held.
    model().getTrack(4)->setLockTrack(true);
    auto& p = makePanel();
    const auto before = patterns(model());

    // The event is handed to the panel's own handler with the button as the component pressed; the
    // panel goes by that to tell INSTANT from a press elsewhere, as the press on p further down
    // shows.
    p.mouseDown(pressOn(p.instantButton));
    runMessagesFor(5);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(samePatterns(before, model(), t), t == 4) << "track " << t + 1 << " while held";

    p.mouseUp(pressOn(p.instantButton));
    runMessagesFor(5);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_TRUE(samePatterns(before, model(), t)) << "track " << t + 1 << " after the release";

    // A press on the panel itself is not a press on INSTANT.
    p.mouseDown(pressOn(p));
    EXPECT_FALSE(model().getTrack(0)->isTemporarilyRandom());

    // The button shows the shown track's state, whoever started it.
    model().setSelectedTrack(2);
    // Selected track 2 is index 1. The state is started on the model and not through the button,
    // so the button can only show it by following the track.
    model().getTrack(1)->setTemporarilyRandom(true, true);
    runMessagesFor(5);
    EXPECT_EQ(p.instantButton.getState(), juce::Button::buttonDown);
    // The track at index 1 is still in its temporary state here, but index 2 is now the one shown,
    // so the button must come up at once.
    model().setSelectedTrack(3);
    EXPECT_EQ(p.instantButton.getState(), juce::Button::buttonNormal);
    model().getTrack(1)->setTemporarilyRandom(false, true);
}

TEST_F(ControlPanel, ResetsAndLocksActOnTheRightTracksAndUndoAsOneStep)
{
    for (int t = 0; t < NumTracks; ++t)
    {
        testing_support::setVariedSteps(*model().getTrack(t), t);
        // Gives RST. a lock to clear on each track, and undo one to bring back.
        model().getTrack(t)->setStepLock(3, true);
    }
    auto& p = makePanel();

    click(p.resetLockButton);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_FALSE(model().getTrack(t)->getSteps()[3].lock) << "RST. clears track " << t + 1;
    model().getActionManager().undo();
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_TRUE(model().getTrack(t)->getSteps()[3].lock) << "undo brings back track " << t + 1;

    click(p.lockButton);
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_TRUE(model().getTrack(t)->isLockStepsMode());
    EXPECT_TRUE(p.lockButton.getToggleState());
    // Only one track leaves the mode and the others stay in it, yet the toggle goes off: it shows
    // the latest report, not a sum over the tracks.
    model().getTrack(5)->setLockStepsModeActive(false);
    runMessagesFor(5);
    EXPECT_FALSE(p.lockButton.getToggleState()) << "the toggle follows whichever track reports";

    model().setSelectedTrack(2);
    const auto before = patterns(model());
    click(p.resetAllButton);
    // Selected track 2 is index 1, so equality is expected everywhere but there.
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(samePatterns(before, model(), t), t != 1) << "reset all acts on the selected track only";
    model().getActionManager().undo();
    EXPECT_TRUE(samePatterns(before, model(), 1));
}

TEST_F(ControlPanel, PerformanceModeReleasesTheKeysAndStopsPlayback)
{
    auto& p = makePanel();
    auto& transport = model().getTransport();
    // Playback has to be running first, or the check that the click stops it would pass by itself.
    transport.setPlaying(true, false, false);
    click(p.performanceModeButton);
    EXPECT_TRUE(transport.manualTrigger);
    EXPECT_FALSE(transport.playing);
    EXPECT_TRUE(p.performanceModeButton.getToggleState());
    EXPECT_FALSE(p.playbackModeButton.getToggleState());

    click(p.playbackModeButton);
    EXPECT_FALSE(transport.manualTrigger);
    EXPECT_FALSE(p.performanceModeButton.getToggleState());
    EXPECT_TRUE(p.playbackModeButton.getToggleState());

    // Changed on the model and not by a click, so messages are run before the toggles are read.
    transport.setManualTrigger(true);
    runMessagesFor(5);
    EXPECT_TRUE(p.performanceModeButton.getToggleState()) << "the toggles follow the model";
}

TEST_F(ControlPanel, APressOnTheLaneTabsClosesTheMixerAndChangesTheLane)
{
    auto& p = makePanel();
    model().setCurrentEditorPanel(KXEditorPanel::VolumeMixer);
    p.mixerButton.setToggleState(true, juce::dontSendNotification); // the editor's part
    // Half the tabs' width falls in the middle lane, Pitch. The same press must also put the
    // editor panel back to None.
    p.modeSwitch.mouseDown(testing_support::mouseAt(p.modeSwitch, {p.modeSwitch.getWidth() * 0.5f, 10.0f}));
    runMessagesFor(20);
    EXPECT_EQ(model().sequencerMode.load(), KXSequencerMode::Pitch);
    EXPECT_EQ(model().currentEditorPanel.load(), KXEditorPanel::None);
}

TEST_F(ControlPanel, PaintsItsBandsOverTheDarkBackground)
{
    auto& p = makePanel();
    const auto image = testing_support::paintToImage(p);
    const juce::Colour background(0xff252533);
    // Rows 123 and 171 are the one-pixel gaps of the default layout. The point (1010, 190) lies
    // right of column 995, under the reset all button.
    EXPECT_EQ(image.getPixelAt(500, 123), background) << "the gap under the top band";
    EXPECT_EQ(image.getPixelAt(500, 171), background) << "the gap under the middle band";
    EXPECT_NE(image.getPixelAt(100, 10), background) << "the top band";
    EXPECT_NE(image.getPixelAt(600, 126), background) << "the middle band";
    EXPECT_NE(image.getPixelAt(1010, 190), background) << "behind reset all";
}

TEST_F(ControlPanel, ItsBandsFollowAResizeAChangedGradientAndAScaledDisplay)
{
    auto& p = makePanel(1024, 210);
    const juce::Colour background(0xff252533);
    // Painting once at the old size matters: a picture of the bands kept from this paint would
    // show up as stale in the checks after the resize.
    auto image = testing_support::paintToImage(p);
    ASSERT_EQ(image.getPixelAt(500, 123), background);

    // Larger: the gap under the top band moves from row 123 to row 192.
    p.setSize(1600, 328);
    image = testing_support::paintToImage(p);
    EXPECT_EQ(image.getPixelAt(500, 192), background) << "the gap under the top band";
    EXPECT_NE(image.getPixelAt(500, 123), background) << "the top band, not the old gap";
    EXPECT_EQ(image.getPixelAt(500, 266), background) << "the gap under the middle band";

    // The editor's shared gradient changes: the bands take its new colours at the next paint.
    const auto before = image.getPixelAt(500, 10);
    // Both ends get the same colour, so the band has one known value at any height and can be
    // compared exactly. The panel is not told of the change; it has to notice it when it paints.
    gradient.clearColours();
    gradient.addColour(0.0, juce::Colour(0xff20a040));
    gradient.addColour(1.0, juce::Colour(0xff20a040));
    image = testing_support::paintToImage(p);
    EXPECT_NE(image.getPixelAt(500, 10), before);
    EXPECT_EQ(image.getPixelAt(500, 10), juce::Colour(0xff20a040));

    // On a display of twice the density the one-pixel gap covers two whole rows of its own colour:
    // the bands are drawn at the display's scale, not enlarged from a smaller picture.
    juce::Image doubled(juce::Image::ARGB, 3200, 656, true);
    {
        juce::Graphics g(doubled);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        p.paintEntireComponent(g, true);
    }
    for (const int row : {384, 385})
        EXPECT_EQ(doubled.getPixelAt(1000, row), background) << "row " << row;
    EXPECT_EQ(doubled.getPixelAt(1000, 383), juce::Colour(0xff20a040));
    EXPECT_EQ(doubled.getPixelAt(1000, 386), juce::Colour(0xff20a040));
}

TEST_F(ControlPanel, TheComplexitySliderDrivesTheModelAndFollowsIt)
{
    // Set before the panel exists, so the slider has to fetch the value and can't rely on hearing
    // of a change.
    model().setGlobalComplexityPercentage(40, true, false);
    auto& p = makePanel();
    auto& complexity = *p.complexitySlider;
    EXPECT_EQ(complexity.getComponentID(), "Complexity") << "the name MIDI learn finds it by";
    EXPECT_EQ(complexity.getParentComponent(), &p);
    runMessagesFor(10);
    EXPECT_EQ(complexity.getSlider().getValue(), 40.0) << "the model's value arrives after building";
    EXPECT_EQ(complexity.getValueLabel().getText(), "40%");

    // The steps run in order and each moves to a new value, 40 to 73, 12, 100 and 0. That matters
    // because a slider set to the value it already has sends no notification.
    const struct
    {
        const char* what;
        std::function<void()> change;
        int expected;
    } steps[] = {
        {"the slider writes the model",
         [&] { complexity.getSlider().setValue(73.0, juce::sendNotificationSync); }, 73},
        {"a change elsewhere reaches the slider",
         [&] { model().setGlobalComplexityPercentage(12, true, false); }, 12},
        {"the far right", [&] { complexity.getSlider().setValue(100.0, juce::sendNotificationSync); }, 100},
        {"a loaded or automated value", [&] { model().setGlobalComplexityPercentage(0, true, true); }, 0},
    };
    for (const auto& s : steps)
    {
        s.change();
        runMessagesFor(10);
        EXPECT_EQ(model().getGlobalComplexityPercentage(), s.expected) << s.what;
        EXPECT_EQ(complexity.getSlider().getValue(), (double)s.expected) << s.what;
        EXPECT_EQ(complexity.getValueLabel().getText(), juce::String(s.expected) + "%") << s.what;
    }
    EXPECT_FALSE(model().getActionManager().isActionOpen()) << "complexity makes no undo step";
}

// SMART draws from the presets marked SMART that hold a step. Without one, GENERATE changes nothing,
// and it says why: once, however often it is pressed while the word is showing, and again after it
// was answered.
TEST_F(ControlPanel, SmartWithoutAPresetWithStepsSaysWhyOnce)
{
    auto& presets = model().getPresetManager();
    // A preset is saved from the tracks as they stand, so the order counts: the two silent presets
    // are saved while the tracks are empty, and "UBusy" only after they have been given steps.
    for (int t = 0; t < NumTracks; ++t)
        model().getTrack(t)->reset();
    ASSERT_TRUE(presets.savePreset("USilence A", {}, true));
    ASSERT_TRUE(presets.savePreset("USilence B", {}, true));
    for (int t = 0; t < NumTracks; ++t)
        testing_support::setVariedSteps(*model().getTrack(t), t);
    ASSERT_TRUE(presets.savePreset("UBusy", {}, true));

    auto& p = makePanel();
    click(p.smartButton);
    ASSERT_EQ(model().diceMode.load(), KXDiceMode::Smart);
    auto& popups = model().getPopupController();
    // Counts the popups still waiting that contain the message, so one that has been answered no
    // longer counts.
    const auto said = [&]
    {
        int n = 0;
        for (const auto& popup : popups.getPendingPopups())
            n += popup->message.contains(KXControlsManager::noSmartSourceMessage) ? 1 : 0;
        return n;
    };
    // Answers from the newest popup back until none is left. The loop ends because an answered
    // popup leaves the queue.
    const auto answerAll = [&]
    {
        while (auto* newest = popups.getNewestPopup())
            popups.answer(newest->id, KXPopupResult::ok);
    };

    struct Case
    {
        const char* marked;
        std::vector<const char*> smart;
    };
    // The cases build on each other: the silent presets marked in the second stay marked to the
    // end, so the last part also shows that they don't get in the way of one with steps.
    for (const auto& c : {Case{"none marked", {}}, Case{"only presets without steps", {"USilence A", "USilence B"}}})
    {
        SCOPED_TRACE(c.marked);
        for (const auto* key : c.smart)
            presets.setSmart(key, true);
        const auto before = patterns(model());
        // Two presses with the first message still unanswered must leave one popup, not two.
        click(p.generateButton);
        click(p.generateButton);
        EXPECT_EQ(said(), 1);
        EXPECT_EQ(popups.getNewestPopup()->type, KXPopupType::emptyWarning);
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_TRUE(samePatterns(before, model(), t)) << "track " << t + 1;
        answerAll();
        click(p.generateButton);
        EXPECT_EQ(said(), 1) << "said again after it was answered";
        answerAll();
    }

    // A SMART preset with steps generates without a word.
    presets.setSmart("UBusy", true);
    click(p.generateButton);
    EXPECT_EQ(said(), 0);
}

// The library page's sample lanes: what may be dropped on them, where it lands, which lanes light up
// and how many undo steps a drop makes; the lane buttons and the library sample button's click and drag.
#include "BrowserTestSupport.h"

#include "engine/SampleTestAudio.h"
#include "engine/track/KXTrack.h"
#include "state/KXActionManager.h"
#include "testing/MessageLoop.h"
#include "ui/browser/KXLibraryPanel.h"
#include "support/tables/KXColourTables.h"
#include "ui/browser/KXLibrarySampleLane.h"
#include "ui/browser/KXSampleDrag.h"

using namespace browser_testing;

namespace
{
// Counts the action manager's undo notifications. The tests compare the count before and after an
// action to see how many undo steps it made.
struct UndoSteps : KXActionManager::Listener
{
    void undoStepsChanged() override { ++closed; }
    int closed = 0;
};

// Builds the whole library panel and calls the handlers of its sample lanes directly, in place of
// real drags and clicks. Lanes and tracks share an index from 0 to 7. A drop closes its undo step
// at once but the sample arrives later through the message loop, so the tests check the count
// right after the drop and wait for the file with loaded().
class SampleLaneTest : public BrowserFixture
{
protected:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        panel = std::make_unique<KXLibraryPanel>(*manager, gradient, &tagSelector);
        panel->setSize(1000, 700);
        manager->getActionManager().addListener(&steps);
        // Lets messages posted while the panel was being built run out before a test starts.
        pump();
    }

    void TearDown() override
    {
        // The listener is a member of the fixture and the panel was built on the manager, so both
        // are detached before the base fixture takes its state down.
        manager->getActionManager().removeListener(&steps);
        panel.reset();
        BrowserFixture::TearDown();
    }

    // Writes real audio, since the tracks have to load it and not just see its name.
    juce::File writeSample(const juce::String& name)
    {
        const auto f = home.getChildFile("Drops").getChildFile(name);
        f.getParentDirectory().createDirectory();
        return sample_test::writeWav(f, sample_test::impulse(64));
    }

    KXLibraryPanel::SampleLane& lane(int i) { return *panel->lanes[(size_t)i]; }

    // One flag for each lane in track order, so an expected list shows at a glance which tracks a
    // drop would change.
    std::vector<bool> lit()
    {
        std::vector<bool> on;
        for (auto& l : panel->lanes)
            on.push_back(l->isHighlighted());
        return on;
    }

    // Runs messages while it waits: without them a load would never be seen to finish.
    bool loaded(int t, const juce::File& f)
    {
        return testing_support::runMessagesUntil([&] { return track(t).getSample().getFile().file == f; });
    }

    // Fills in just the description, with no source component and a position of zero, so a lane
    // can judge the drag by its description alone.
    juce::DragAndDropTarget::SourceDetails drag(const juce::var& description)
    {
        return {description, nullptr, {}};
    }

    juce::ColourGradient gradient{juce::Colour(0xff5a5c7c), 0, 0, juce::Colour(0xff4e506c), 0, 700, false};
    std::unique_ptr<KXLibraryPanel> panel;
    UndoSteps steps;
};
} // namespace

TEST_F(SampleLaneTest, ASampleDropLoadsTheLanesTrackAsOneUndoStepAndABareSfIsRefused)
{
    const auto kick = writeSample("kick.wav");
    auto& target = lane(2);
    // A dragged sample is a string of "sf" followed by a full path; a relative path after it is
    // refused further down.
    const auto sample = drag("sf" + kick.getFullPathName());
    ASSERT_TRUE(target.isInterestedInDragSource(sample));
    target.itemDragEnter(sample);
    EXPECT_EQ(lit(), (std::vector<bool>{false, false, true, false, false, false, false, false}));
    target.itemDropped(sample);
    EXPECT_EQ(steps.closed, 1);
    EXPECT_TRUE(loaded(2, kick));
    EXPECT_FALSE(target.isHighlighted());
    EXPECT_EQ(samples().userSamples.size(), 0u) << "a library drop adds no user sample";

    // A lane without a sample drags "sf" alone; so does garbage after it.
    for (const auto* refused : {"sf", "sfrelative/kick.wav", "x/tmp/kick.wav"})
        EXPECT_FALSE(target.isInterestedInDragSource(drag(juce::String(refused)))) << refused;
    // An array is the form of a preset drag, so an empty one or one with a sample-like text in it
    // must be refused.
    EXPECT_FALSE(target.isInterestedInDragSource(drag(juce::var(juce::Array<juce::var>{}))));
    EXPECT_FALSE(target.isInterestedInDragSource(drag(juce::var(juce::Array<juce::var>{"sfx"}))));
    // Drops without asking for interest first: itemDropped has to check the description itself.
    // The pump gives a late popup or load the time to show up.
    target.itemDropped(drag(juce::String("sf")));
    pump();
    EXPECT_EQ(steps.closed, 1) << "no empty undo step";
    EXPECT_TRUE(popupTypes().empty()) << "no missing-sample popup";
}

TEST_F(SampleLaneTest, APresetDropLightsEveryLaneAndLoadsTheWholePreset)
{
    savePresets({"UGroove"});
    // Dragged presets come as an array of "p" plus key. The first one is loaded, here UGroove; the
    // second names a preset that was never saved and must not get in the way.
    const juce::Array<juce::var> keys{"pUGroove", "pUOther"};
    const auto preset = drag(juce::var(keys));
    auto& target = lane(5);
    ASSERT_TRUE(target.isInterestedInDragSource(preset));
    target.itemDragEnter(preset);
    // A preset replaces the samples of all tracks, so each lane lights up and not just the one
    // under the mouse.
    EXPECT_EQ(lit(), std::vector<bool>(NumTracks, true));
    target.itemDropped(preset);
    EXPECT_EQ(lit(), std::vector<bool>(NumTracks, false));
    EXPECT_TRUE(testing_support::runMessagesUntil([&] { return presets().getCurrentPresetKey() == "UGroove"; }));
    EXPECT_EQ(steps.closed, 1) << "a preset drop is one undo step";
}

TEST_F(SampleLaneTest, DesktopFilesLandOnConsecutiveTracksWrappingAfterTheEighth)
{
    const juce::StringArray files{writeSample("a.WAV").getFullPathName(), writeSample("b.wav").getFullPathName(),
                                  writeSample("c.wav").getFullPathName()};
    auto& target = lane(6);
    ASSERT_TRUE(target.isInterestedInFileDrag(files)) << "WAV in capitals";
    target.fileDragEnter(files, 1, 1);
    // Moving within the lane must leave the highlight as the enter set it.
    target.fileDragMove(files, 2, 2);
    // Three files dropped on lane 6 go to 6, 7 and, as 8 wraps round, 0; the lit lanes announce
    // the same tracks that the drop then fills.
    EXPECT_EQ(lit(), (std::vector<bool>{true, false, false, false, false, false, true, true}));
    target.filesDropped(files, 2, 2);
    EXPECT_EQ(lit(), std::vector<bool>(NumTracks, false));
    EXPECT_EQ(steps.closed, 1);
    EXPECT_TRUE(loaded(6, juce::File(files[0])));
    EXPECT_TRUE(loaded(7, juce::File(files[1])));
    EXPECT_TRUE(loaded(0, juce::File(files[2])));

    // The files under /x don't exist, so the answer rests on the extension alone, in any letter
    // case. An empty list has no first file and is refused.
    struct Case
    {
        juce::StringArray paths;
        bool accepted;
    };
    const Case cases[] = {
        {{"/x/notes.txt", files[0]}, false}, // only the first file decides
        {{"/x/x.av"}, false},                // a piece of an extension is not one
        {{"/x/x.wa"}, false},
        {{"/x/noextension"}, false},
        {{}, false},
        {{"/x/hat.Flac"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(target.isInterestedInFileDrag(c.paths), c.accepted) << c.paths.joinIntoString(",");
}

TEST_F(SampleLaneTest, LaneButtons)
{
    auto& target = lane(1);
    // A real click flips the toggle before it calls onClick. Both are done by hand here, so the
    // callback runs at once and finds the new state.
    target.soloButton.setToggleState(true, juce::dontSendNotification);
    target.soloButton.onClick();
    EXPECT_TRUE(track(1).isSolo());
    target.muteButton.setToggleState(true, juce::dontSendNotification);
    target.muteButton.onClick();
    EXPECT_TRUE(track(1).isMute());
    EXPECT_EQ(steps.closed, 2);

    // The model's own changes come back to the buttons.
    track(1).setSolo(false, true, false, false);
    // The button learns of the track's change through a message, so it still shows the old state
    // until messages have run.
    pump();
    EXPECT_FALSE(target.soloButton.getToggleState());

    // The lock is a switch only: no undo step.
    target.lockButton.setToggleState(true, juce::dontSendNotification);
    target.lockButton.onClick();
    EXPECT_TRUE(track(1).sampleLock);
    EXPECT_EQ(steps.closed, 2);

    // Clear does nothing without a sample, and is one step with one.
    target.clearButton.onClick();
    EXPECT_EQ(steps.closed, 2);
    target.itemDropped(drag("sf" + writeSample("k.wav").getFullPathName()));
    ASSERT_TRUE(testing_support::runMessagesUntil([&] { return track(1).getSample().isLoaded(); }));
    // Taken after the drop, which made a step of its own, so the difference belongs to the clear
    // button alone.
    const int before = steps.closed;
    target.clearButton.onClick();
    EXPECT_EQ(steps.closed, before + 1);
}

TEST_F(SampleLaneTest, TheSampleButtonTellsAClickFromADrag)
{
    auto& button = *lane(0).sampleButton;
    button.setBounds(0, 0, 200, 30);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Makes an event from the current point and the point of the press. The last argument, whether
    // the mouse was dragged, stays false, so the button can't learn of a drag from that flag.
    const auto event = [&](juce::Point<float> at, juce::Point<float> down)
    {
        return juce::MouseEvent(mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                &button, &button, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(),
                                1, false);
    };
    // The two points lie about 20 px apart, far enough to count as a drag.
    const juce::Point<float> p(50.0f, 10.0f), q(70.0f, 12.0f);

    button.mouseDown(event(p, p));
    button.mouseUp(event(p, p));
    EXPECT_EQ(clicks, 1);

    button.mouseDown(event(p, p));
    button.mouseDrag(event(q, p));
    // halfOpacity marks a drag in progress and keeps further moves from starting another; the
    // release clears it.
    EXPECT_TRUE(button.halfOpacity) << "one drag per press";
    button.mouseUp(event(q, p));
    EXPECT_EQ(clicks, 1) << "a moved press is no click";
    EXPECT_FALSE(button.halfOpacity);

    // A second press while the first is held blocks the drag until the release.
    button.mouseDown(event(p, p));
    button.mouseDown(event(p, p));
    EXPECT_TRUE(button.halfOpacity);
    button.mouseUp(event(p, p));
    // Two presses and a single release must still bring the count to 0, or the next press would be
    // taken for a second one.
    EXPECT_EQ(button.pressCount, 0);
}

TEST_F(SampleLaneTest, HoldingTheTrackButtonPreviewsTheSampleUntilItIsLetGo)
{
    const auto kick = writeSample("kick.wav");
    auto& target = lane(3);
    target.itemDropped(drag("sf" + kick.getFullPathName()));
    ASSERT_TRUE(loaded(3, kick));
    auto& player = manager->getSamplePlayer();

    // The preview follows the button's state and not its click, so it can last for as long as the
    // button is held.
    target.trackButton.setState(juce::Button::buttonDown);
    EXPECT_TRUE(testing_support::runMessagesUntil([&] { return player.getCurrentName() == kick.getFullPathName(); }));
    // Let go with the mouse still over the button. The player is checked without running messages,
    // so the stop can't be a posted one.
    target.trackButton.setState(juce::Button::buttonOver);
    EXPECT_TRUE(player.getCurrentName().isEmpty()) << "stopped at once";

    // Let go before the preview had started: it never starts.
    target.trackButton.setState(juce::Button::buttonDown);
    // No messages run between press and release, so the start is still waiting when it is
    // cancelled; the pump that follows would give it time to begin.
    target.trackButton.setState(juce::Button::buttonNormal);
    pump(200);
    EXPECT_TRUE(player.getCurrentName().isEmpty());
}

TEST_F(SampleLaneTest, TheDiceKeepsALockedSample)
{
    const auto a = writeSample("a.wav");
    // Never loaded by name: these two just give the dice something other than a.wav to pick.
    writeSample("b.wav");
    writeSample("c.wav");
    auto& target = lane(0);
    target.itemDropped(drag("sf" + a.getFullPathName()));
    ASSERT_TRUE(loaded(0, a));
    target.lockButton.setToggleState(true, juce::dontSendNotification);
    target.lockButton.onClick();
    target.diceButton.onClick();
    // A new sample would arrive through messages, so the locked track is checked after they had
    // time to run.
    pump(100);
    EXPECT_EQ(track(0).getSample().getFile().file, a);

    target.lockButton.setToggleState(false, juce::dontSendNotification);
    target.lockButton.onClick();
    target.diceButton.onClick();
    // Which file the dice picks isn't fixed, so the test asks only for one that isn't a.wav.
    EXPECT_TRUE(testing_support::runMessagesUntil([&] { return track(0).getSample().getFile().file != a; }));
}

TEST_F(SampleLaneTest, TheSelectedTracksLaneIsTintedAndADragHoverWins)
{
    auto& target = lane(2);
    const auto colourIndex = (size_t)track(2).getColourIndex();
    // Paints the lane into an image and reads a pixel near its corner, where the background shows.
    const auto cornerColour = [&]
    { return target.createComponentSnapshot(target.getLocalBounds(), true, 1.0f).getPixelAt(1, 1); };
    EXPECT_EQ(cornerColour(), juce::Colour(0xff1c1c26));
    // Selected tracks are counted from 1, so 3 is the track of lane 2.
    manager->setSelectedTrack(3);
    EXPECT_EQ(cornerColour(), kx::trackColoursTab[colourIndex]);
    target.setHighlighted(true);
    // The lane is still selected here; the hover colour comes from a second table and takes the
    // place of the tint.
    EXPECT_EQ(cornerColour(), kx::trackColours[colourIndex]);
}

TEST(SampleDragImage, LongNamesAreCutAfterFiftyCharacters)
{
    // 51 characters still fit as they are; one more and the text becomes the first 50 and two
    // dots.
    const auto n51 = juce::String::repeatedString("s", 51);
    EXPECT_EQ(kxsampledrag::imageText(n51), n51);
    EXPECT_EQ(kxsampledrag::imageText(n51 + "t"), juce::String::repeatedString("s", 50) + "..");
}

// Track swap: what moves with a track, what stays with its row, the selection, the notifications.
#include <gtest/gtest.h>

#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "state/KXProcessor.h"

#include <atomic>
#include <thread>

namespace
{
// Both callbacks append to the same list as text, so a test can compare the order of the two kinds
// of notification as well as their arguments.
struct SwapRecorder : KXManager::Listener
{
    void selectedTrackChanged(uint8_t t) override { calls.push_back("selected " + std::to_string(t)); }
    void tracksSwapped(uint8_t a, uint8_t b) override
    {
        calls.push_back("swapped " + std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> calls;
};

class TrackSwap : public ::testing::Test
{
protected:
    TrackSwap() { model.addListener(&recorder); }
    // The recorder is declared after the model and so is destroyed before it. It has to be removed
    // here, while both still exist, or the model would keep a pointer to a dead listener.
    ~TrackSwap() override { model.removeListener(&recorder); }

    // Declared before the model, which is constructed from it.
    KXPlayhead playhead;
    KXManager model{playhead};
    SwapRecorder recorder;
};
} // namespace

TEST_F(TrackSwap, PatternAndSoundMoveColourAndIconStay)
{
    auto* first = model.getTrack(0);
    auto* fourth = model.getTrack(3);
    first->setStepActive(2, true);
    first->setMute(true, true, false, false);
    fourth->setSolo(true, true, false, false);
    fourth->getDice().setLockDensity(true);
    const auto colour0 = first->getColourIndex();
    const auto colour3 = fourth->getColourIndex();
    const auto icon0 = first->getIconName();
    const auto icon3 = fourth->getIconName();
    // If the two colours were equal, the colour checks below would pass even if colours travelled
    // with the tracks.
    ASSERT_NE(colour0, colour3);

    model.swapTracks(0, 3);
    // The track objects themselves change slots, so pointers taken before the swap stay valid but
    // now answer to another index. The sample and dice parts keep a track index too, and it has to
    // follow.
    EXPECT_EQ(model.getTrack(0), fourth);
    EXPECT_EQ(model.getTrack(3), first);
    EXPECT_EQ(fourth->getIndex(), 0);
    EXPECT_EQ(fourth->getSample().getTrackIndex(), 0);
    EXPECT_EQ(fourth->getDice().getTrackIndex(), 0);
    EXPECT_EQ(first->getIndex(), 3);
    EXPECT_TRUE(model.getTrack(3)->getStep(2).active);
    EXPECT_TRUE(model.getTrack(3)->isMute());
    EXPECT_TRUE(model.getTrack(0)->isSolo());
    EXPECT_TRUE(model.getTrack(0)->getDice().isLaneLocked(KXSequencerMode::Density));
    EXPECT_EQ(model.getTrack(0)->getColourIndex(), colour0);
    EXPECT_EQ(model.getTrack(3)->getColourIndex(), colour3);
    EXPECT_EQ(model.getTrack(0)->getIconName(), icon0);
    EXPECT_EQ(model.getTrack(3)->getIconName(), icon3);

    // Swapping the same pair again is its own inverse.
    model.swapTracks(0, 3);
    EXPECT_EQ(model.getTrack(0), first);
    EXPECT_EQ(model.getTrack(0)->getColourIndex(), colour0);
    EXPECT_EQ(model.getTrack(3)->getIconName(), icon3);
}

TEST_F(TrackSwap, SelectionFollowsTheMovedTrack)
{
    struct Case
    {
        uint8_t selected, a, b;
        std::vector<std::string> calls;
    };
    // Selection numbers are one above slot indices: selected 1 is slot 0, which moves to slot 5
    // and is announced as 6. Selection 3 is slot 2, untouched by the swap, so no selection call
    // follows. Selection 0 matches no slot and keeps its value, yet it is announced again when
    // slot 0 takes part.
    const std::vector<Case> cases{
        {1, 0, 5, {"swapped 0 5", "selected 6"}},
        {6, 0, 5, {"swapped 0 5", "selected 1"}},
        {3, 0, 5, {"swapped 0 5"}},
        {0, 0, 5, {"swapped 0 5", "selected 0"}},
        {0, 2, 5, {"swapped 2 5"}},
    };
    for (const auto& c : cases)
    {
        model.setSelectedTrack(c.selected);
        // Drops whatever selecting the track recorded, so that only the swap's own calls are
        // compared.
        recorder.calls.clear();
        model.swapTracks(c.a, c.b);
        EXPECT_EQ(recorder.calls, c.calls) << "selected " << (int)c.selected;
    }
}

TEST_F(TrackSwap, OneUndoStepBringsEverySlotBack)
{
    auto& actions = model.getActionManager();
    model.getTrack(1)->setStepActive(7, true);
    model.getTrack(6)->setVolume(0.2f, true, false);
    // The edits above come before the action, so the undo takes back the swap and leaves them:
    // step 7 is active in slot 1 again and volume 0.2 is back in slot 6.
    actions.startAction();
    model.swapTracks(1, 6);
    actions.endAction();
    EXPECT_TRUE(model.getTrack(6)->getStep(7).active);

    actions.undo();
    EXPECT_TRUE(model.getTrack(1)->getStep(7).active);
    EXPECT_FALSE(model.getTrack(6)->getStep(7).active);
    EXPECT_FLOAT_EQ(model.getTrack(6)->getVolume(), 0.2f);
    EXPECT_FLOAT_EQ(model.getTrack(1)->getVolume(), 0.9f);
}

TEST(TrackSwapLocking, WaitsForTheAudioBlockToFinish)
{
    // JUCE's AudioProcessor constructor reads this setting, so it is set just before the processor
    // is built and reset right after.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    KXProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    auto& model = processor.getManager();
    auto* moved = model.getTrack(2);

    std::atomic<bool> holding{false}, released{false};
    std::thread audio(
        [&]
        {
            const juce::ScopedLock sl(processor.getCallbackLock());
            holding = true;
            juce::Thread::sleep(50);
            // Set while the lock is still held, so a swap that takes the lock can't return before
            // this is true. One that ignored the lock would normally return within the 50 ms and
            // find it false.
            released = true;
        });
    // Without this wait the swap could take the lock before the thread does.
    while (!holding)
        juce::Thread::yield();
    model.swapTracks(2, 4);
    EXPECT_TRUE(released.load()) << "the exchange waited for the lock";
    EXPECT_EQ(model.getTrack(4), moved);
    // The checks above are EXPECTs, so a failure still reaches this join; destroying a joinable
    // std::thread would terminate the program.
    audio.join();
}

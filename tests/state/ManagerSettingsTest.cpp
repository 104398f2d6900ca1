// The instrument model after construction and its instrument-wide settings: coupling rules,
// notification order, host pushes and delivery from other threads.
#include <gtest/gtest.h>

#include <thread>

#include "engine/track/KXPlayhead.h"
#include "engine/track/TrackTestSupport.h"
#include "state/KXManager.h"

using namespace track_testing;

namespace
{
// Turns each callback into a short "name value" string in arrival order, so one comparison checks
// which notifications came, with what values and in what sequence. Enums are written as their
// integer values.
struct ModelRecorder : KXManager::Listener
{
    void add(const juce::String& s) { calls.push_back(s.toStdString()); }
    void generationSelectionChanged(KXGenerationSelection s) override
    {
        add("selection " + juce::String((int)s));
    }
    void sequencerModeChanged(KXSequencerMode m) override { add("mode " + juce::String((int)m)); }
    void flamViewActiveChanged(bool on) override { add("flam " + juce::String((int)on)); }
    void selectedTrackChanged(uint8_t t) override { add("track " + juce::String(t)); }
    void currentEditorPanelChanged(KXEditorPanel p) override { add("panel " + juce::String((int)p)); }
    void masterVolumeChanged(float v) override { add("volume " + juce::String(v)); }
    void diceModeChanged(KXDiceMode m) override { add("dice " + juce::String((int)m)); }
    void aiActiveChanged(bool on) override { add("ai " + juce::String((int)on)); }
    void lockMidiOutputNotesChanged(bool on) override { add("lockNotes " + juce::String((int)on)); }
    void globalComplexityChanged(uint8_t p) override { add("complexity " + juce::String(p)); }

    std::vector<std::string> calls;
};

class ManagerSettings : public ::testing::Test
{
protected:
    ManagerSettings() { manager.addListener(&recorder); }
    // The recorder is declared after the model and so is destroyed before it; it has to be
    // unregistered here, while both still exist.
    ~ManagerSettings() override { manager.removeListener(&recorder); }

    // Hands over the calls recorded so far and leaves the list empty, so every check sees just
    // what happened since the previous take().
    Calls take() { return std::exchange(recorder.calls, {}); }

    TestModel model;
    // Bound to a member of `model`, so `model` must stay declared above it.
    KXManager& manager = model.manager;
    ModelRecorder recorder;
};
} // namespace

TEST(ManagerConstruction, StartsWithEightIndexedTracksAndDefaultSettings)
{
    KXPlayhead playhead;
    KXManager manager(playhead);
    for (int i = 0; i < NumTracks; ++i)
    {
        ASSERT_NE(manager.getTrack(i), nullptr);
        EXPECT_EQ(manager.getTrack(i)->getIndex(), i);
    }
    // Valid indices run from 0 to 7; the first one past the end gives null.
    EXPECT_EQ(manager.getTrack(8), nullptr);
    EXPECT_EQ(manager.selectedTrack.load(), 0);
    EXPECT_EQ(manager.sequencerMode.load(), KXSequencerMode::Steps);
    EXPECT_FLOAT_EQ(manager.masterVolume.load(), 0.9f);
    EXPECT_EQ(manager.globalComplexityPercentage.load(), 40);
    EXPECT_EQ(manager.diceMode.load(), KXDiceMode::Random);
    EXPECT_EQ(manager.generationSelection.load(), KXGenerationSelection::All);
    EXPECT_FALSE(manager.aiActive.load());
    EXPECT_EQ(manager.editorWidth.load(), 1024);
    EXPECT_EQ(manager.editorHeight.load(), 768);
    EXPECT_EQ(manager.currentEditorPanel.load(), KXEditorPanel::None);
    EXPECT_FALSE(manager.hostReceivesTrackMidi());
}

TEST(ManagerConstruction, TwoModelsHaveTheirOwnPools)
{
    KXPlayhead a, b;
    auto first = std::make_unique<KXManager>(a);
    KXManager second(b);
    EXPECT_NE(&first->getPool(), &second.getPool());
    // Destroying one model before the other's pool is used would expose a pool shared between
    // them.
    first.reset();
    // The second model's pool still runs jobs.
    std::atomic<bool> ran{false};
    second.getPool().addJob([&ran] { ran = true; });
    // Polls for at most about a second (200 times 5 ms), and stops as soon as the job has run.
    for (int i = 0; i < 200 && !ran; ++i)
        juce::Thread::sleep(5);
    EXPECT_TRUE(ran);
}

TEST(ManagerConstruction, TeardownWaitsForRunningJobs)
{
    // Both flags live outside the inner block because the job writes them while the manager is
    // being destroyed.
    std::atomic<bool> finished{false};
    std::atomic<bool> started{false};
    {
        KXPlayhead playhead;
        KXManager manager(playhead);
        manager.getPool().addJob(
            [&]
            {
                started = true;
                juce::Thread::sleep(100);
                finished = true;
            });
        // Without this wait the manager could be torn down while the job is still queued, and the
        // test would not cover a running one.
        while (!started)
            juce::Thread::yield();
    }
    EXPECT_TRUE(finished);
}

TEST_F(ManagerSettings, RemixSwitchesToPatternFirstAndTheAiSwitchOff)
{
    manager.setGenerationSelection(KXGenerationSelection::Sounds);
    manager.setAiActive(true);
    take();
    manager.setDiceMode(KXDiceMode::Remix);
    // The coupled settings are announced before the dice mode itself, and each has really changed:
    // the selection from Sounds to Pattern (1), the switch from on to off.
    EXPECT_EQ(take(), (Calls{"selection 1", "ai 0", "dice 1"}));
    EXPECT_EQ(manager.generationSelection.load(), KXGenerationSelection::Pattern);
    EXPECT_FALSE(manager.aiActive.load());
}

TEST_F(ManagerSettings, ASelectionOtherThanPatternLeavesRemix)
{
    manager.setDiceMode(KXDiceMode::Remix);
    take();
    manager.setGenerationSelection(KXGenerationSelection::Sounds);
    // Leaving Remix falls back to dice mode 0, announced ahead of the new selection. Setting the
    // same selection again is silent.
    EXPECT_EQ(take(), (Calls{"dice 0", "selection 2"}));
    manager.setGenerationSelection(KXGenerationSelection::Sounds);
    EXPECT_TRUE(take().empty());
}

TEST_F(ManagerSettings, TheAiSwitchBelongsToRandom)
{
    manager.setDiceMode(KXDiceMode::Smart);
    take();
    manager.setAiActive(true);
    // The rule works both ways: switching AI on in Smart first returns the dice to Random (0), and
    // choosing Smart again first switches AI off.
    EXPECT_EQ(take(), (Calls{"dice 0", "ai 1"}));
    manager.setDiceMode(KXDiceMode::Smart);
    EXPECT_EQ(take(), (Calls{"ai 0", "dice 2"}));
}

TEST_F(ManagerSettings, SequencerModeAlwaysNotifiesAndClosesFlamViewAndPanel)
{
    manager.setFlamViewActive(true);
    manager.setCurrentEditorPanel(KXEditorPanel::SampleEditor);
    take();
    // Steps is already the current mode, yet listeners are still told, after the flam view and
    // panel have closed. The second call finds both closed and reports the mode alone.
    manager.setSequencerMode(KXSequencerMode::Steps);
    EXPECT_EQ(take(), (Calls{"flam 0", "panel 0", "mode 0"}));
    manager.setSequencerMode(KXSequencerMode::Steps);
    EXPECT_EQ(take(), (Calls{"mode 0"}));
}

TEST_F(ManagerSettings, ValuesGoToTheHostUnlessTheyCameFromIt)
{
    take();
    model.pushed.clear();
    manager.setMasterVolume(0.5f, false);
    manager.setMasterVolume(0.5f, false);
    // The last argument marks a value that came from the host: listeners hear of it, but it is not
    // pushed back. The repeated 0.5 above produces neither a second notification nor a second
    // push.
    manager.setMasterVolume(0.25f, true);
    EXPECT_EQ(take(), (Calls{"volume 0.5", "volume 0.25"}));
    EXPECT_EQ(model.pushed, (Calls{"param 0 0.500000"}));

    model.pushed.clear();
    manager.setGlobalComplexityPercentage(70, false, false);
    EXPECT_TRUE(take().empty()) << "the slider asks for no notification";
    EXPECT_EQ(manager.globalComplexityPercentage.load(), 70);
    // The host gets the percentage as a fraction, so 70 becomes 0.7.
    EXPECT_EQ(model.pushed, (Calls{"param 83 0.700000"}));
    manager.setGlobalComplexityPercentage(20, true, true);
    EXPECT_EQ(take(), (Calls{"complexity 20"}));
    // Still just the push of 70: the 20 came from the host.
    EXPECT_EQ(model.pushed.size(), 1u);
}

TEST_F(ManagerSettings, QueuedNotificationsDeliverTheValueHeldAtDelivery)
{
    std::thread audio(
        [this]
        {
            manager.setMasterVolume(0.3f, true);
            manager.setMasterVolume(0.6f, true);
            manager.setSelectedTrack(4);
        });
    audio.join();
    // Calls made off the message thread are only queued, so nothing arrives until the dispatch
    // loop runs.
    EXPECT_TRUE(take().empty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Both volume messages are delivered, not merged, but each reads the value at delivery: the
    // first reports 0.6 although it was queued for 0.3.
    EXPECT_EQ(take(), (Calls{"volume 0.6", "volume 0.6", "track 4"}));
}

TEST_F(ManagerSettings, ResetTouchesOnlyTheSelectedTrack)
{
    for (int t : {1, 2})
        manager.getTrack(t)->setStepActive(5, true);
    // The selection counts from 1 while getTrack() counts from 0, so selecting 3 resets index 2
    // and leaves index 1 alone.
    manager.setSelectedTrack(3);
    manager.resetDiceAndTracks();
    EXPECT_TRUE(manager.getTrack(1)->getStep(5).active);
    EXPECT_FALSE(manager.getTrack(2)->getStep(5).active);

    // Selection 0 stands for no single track: the reset now reaches index 1, which the previous
    // one spared.
    manager.setSelectedTrack(0);
    manager.resetDiceAndTracks();
    EXPECT_FALSE(manager.getTrack(1)->getStep(5).active);
}

/*
 * Checks how a track's mix settings (volume, pan, filter, mute, solo, preview and others) reach
 * listeners and the host. The table test runs one edit per fresh model and compares two records:
 * the listener calls and the parameters pushed to the host. The later tests follow the same
 * settings into the filter, through the message queue when an edit comes from another thread, and
 * into the preview gain. They also pin down that listeners run outside the track's lock, so a
 * callback may edit the track again.
 */
#include "TrackTestSupport.h"
#include "testing/MessageLoop.h"

#include <atomic>
#include <chrono>

using namespace track_testing;

class KXTrackMix : public TrackFixture
{
};

// In most rows the trailing flags are "notify listeners" and "came from the host"; a value that
// came from the host is recorded by listeners but not echoed as a parameter. The first number in a
// recorded call is the track index, 2 here.
TEST_F(KXTrackMix, SettersStorePushAndNotifyOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(KXTrack&)> operation;
        Calls calls;
        Calls pushed;
    };
    // Pushed values are normalised to 0..1. Pan -50..50 gives (pan + 50) / 100, so -50 becomes 0
    // and 50 becomes 1. Filter frequency 1010 gives (1010 - 20) / (20000 - 20) = 0.04955. An empty
    // list is a claim too: that record must stay empty.
    const std::vector<Case> cases = {
        {"equal volume", [](KXTrack& t) { t.setVolume(0.9f, true, false); }, {}, {}},
        {"volume",
         [](KXTrack& t) { t.setVolume(0.5f, true, false); },
         {"volumeChanged 2 0.5"},
         {"param 3 0.500000"}},
        {"volume from host", [](KXTrack& t) { t.setVolume(0.5f, true, true); }, {"volumeChanged 2 0.5"}, {}},
        {"volume without notify",
         [](KXTrack& t) { t.setVolume(0.5f, false, false); },
         {},
         {"param 3 0.500000"}},
        {"pan", [](KXTrack& t) { t.setPan(-50, true, false); }, {"panChanged 2 -50"}, {"param 11 0.000000"}},
        {"pan right",
         [](KXTrack& t) { t.setPan(50, true, false); },
         {"panChanged 2 50"},
         {"param 11 1.000000"}},
        {"filter frequency",
         [](KXTrack& t) { t.setFilterFrequency(1010.0f, true, false); },
         {"filterFrequencyChanged 2 1010"},
         {"param 27 0.049550"}},
        {"filter resonance",
         [](KXTrack& t) { t.setFilterResonance(8.0f, true, false); },
         {"filterResonanceChanged 2 8"},
         {"param 35 0.500000"}},
        {"filter type, no host parameter",
         [](KXTrack& t) { t.setFilterType(FilterHighPass, true); },
         {"filterTypeChanged 2 2"},
         {}},
        {"filter type silently", [](KXTrack& t) { t.setFilterType(FilterHighPass, false); }, {}, {}},
        {"filter active",
         [](KXTrack& t) { t.setFilterActive(true, true, false); },
         {"filterActiveChanged 2 true"},
         {"param 77 1.000000"}},
        {"lock track always notifies",
         [](KXTrack& t) { t.setLockTrack(true, false, false); },
         {"lockTrackChanged 2 true"},
         {}},
        {"infinity", [](KXTrack& t) { t.setInfinity(true, true); }, {"infinityChanged 2 true"}, {}},
        {"infinity times, even when equal",
         [](KXTrack& t) { t.setInfinityTimes(1, true); },
         {"infinityTimesChanged 2 1"},
         {}},
        {"colour", [](KXTrack& t) { t.setColourIndex(5); }, {"colourChanged 2 5 4"}, {}},
        {"equal colour", [](KXTrack& t) { t.setColourIndex(4); }, {}, {}},
        {"icon", [](KXTrack& t) { t.setIconName("Kick"); }, {"iconChanged 2 Kick"}, {}},
        {"bypass of a lane without a flag",
         [](KXTrack& t) { t.setBypass(KXSequencerMode::Steps, true); },
         {"bypassChanged 2 0 true"},
         {}},
        {"bypass pan, even when equal",
         [](KXTrack& t) { t.setBypass(KXSequencerMode::Pan, false); },
         {"bypassChanged 2 4 false"},
         {}},
        {"linear group, even when equal",
         [](KXTrack& t) { t.setLinearGroupActive(false); },
         {"linearGroupChanged 2 false"},
         {}},
        {"choke group silently", [](KXTrack& t) { t.setChokeGroup(3, false); }, {}, {}},
        {"choke group", [](KXTrack& t) { t.setChokeGroup(3, true); }, {"chokeGroupChanged 2 3"}, {}},
        {"solo on a muted track unmutes it",
         [](KXTrack& t)
         {
             // This mute is silent and marked as coming from the host, so it leaves nothing in
             // either record. What the row sees comes from the solo alone: it reports itself
             // first, then the unmute it causes, and pushes both to the host in that order.
             t.setMute(true, false, false, true);
             t.setSolo(true, true, false, false);
         },
         {"soloChanged 2 true", "muteChanged 2 false"},
         {"param 51 1.000000", "param 43 0.000000"}},
        {"mute from the host is not pushed back",
         [](KXTrack& t) { t.setMute(true, true, false, true); },
         {"muteChanged 2 true"},
         {}},
        {"solo from the host is not pushed back",
         [](KXTrack& t) { t.setSolo(true, true, false, true); },
         {"soloChanged 2 true"},
         {}},
        {"mute from the editor reaches the host",
         [](KXTrack& t) { t.setMute(true, true, false, false); },
         {"muteChanged 2 true"},
         {"param 43 1.000000"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rows about equal values need untouched defaults (volume 0.9, colour 4 for track 2),
        // so no row may inherit the edits of the one before it.
        TestModel m;
        c.operation(*m.manager.getTrack(2));
        // The edit runs on the message thread, so the calls are already recorded when it returns
        // and no queue has to be delivered first.
        EXPECT_EQ(m.listener.calls, c.calls);
        EXPECT_EQ(m.pushed, c.pushed);
    }
}

TEST_F(KXTrackMix, FilterSettingsReachTheFilter)
{
    auto& t = track();
    // The rate has to be in place before preparing, because the highest cutoff checked below
    // follows from it.
    playhead.sampleRate = 44100.0;
    t.prepareToPlay(512);

    // The track keeps the requested value while the filter gets a limited one: 30000 stays
    // readable from the track, but the filter target stops at 44100 / 2 - 1 = 22049. At the low
    // end, 10 becomes 20.
    t.setFilterFrequency(30000.0f, true, true);
    EXPECT_EQ(t.getFilterFrequency(), 30000.0f);
    EXPECT_EQ(t.getFilter().getCutoffTarget(), 22049.0f);
    t.setFilterFrequency(10.0f, true, true);
    EXPECT_EQ(t.getFilter().getCutoffTarget(), 20.0f);

    // Resonance splits the same way: the track reports 0.5, the filter works with its minimum of
    // 1.
    t.setFilterResonance(0.5f, true, true);
    EXPECT_EQ(t.getFilterResonance(), 0.5f);
    EXPECT_EQ(t.getFilter().getResonanceTarget(), 1.0f);

    // Switching the filter on shows up as a mix target of 1, and the type is passed on even when
    // listeners are not told.
    t.setFilterActive(true, true, true);
    EXPECT_EQ(t.getFilter().getMixTarget(), 1.0f);
    t.setFilterType(FilterBandPass, false);
    EXPECT_EQ(t.getFilter().getType(), FilterBandPass);
}

TEST_F(KXTrackMix, InfinityRestartsItsCount)
{
    auto& t = track();
    // A leftover count makes the restart visible. Turning infinity on sets it to 0, while turning
    // it off or changing the number of times leaves a running count alone.
    t.infinityCount = 3;
    t.setInfinity(true, false);
    EXPECT_EQ(t.infinityCount, 0);
    t.infinityCount = 2;
    t.setInfinity(false, false);
    EXPECT_EQ(t.infinityCount, 2);
    t.setInfinityTimes(4, false);
    EXPECT_EQ(t.infinityCount, 2);
}

TEST_F(KXTrackMix, NotificationsFromOtherThreadsAreQueuedInOrder)
{
    auto& t = track();

    // Edits made here are off the message thread, so the setters may only queue their
    // notifications. The expectation after this block relies on the message loop not having run
    // yet.
    onOtherThread(
        [&]
        {
            t.setVolume(0.1f, true, false);
            t.setVolume(0.2f, true, false);
            t.setVolume(0.3f, true, false);
            t.setPan(-20, true, false);
            t.setPan(30, true, false);
        });
    EXPECT_EQ(takeCalls(), Calls{});

    // Under load one short pass of the message loop may deliver only part of the queue.
    testing_support::runMessagesUntil(
        [&] { return model.listener.calls.size() >= 5 && model.pushed.size() >= 2; });
    // The wait above ends as soon as enough has arrived, so this further pass is what would reveal
    // a surplus call or push.
    deliverQueued(); // nothing more may follow
    // Volume is read at delivery; pan is the value given.
    EXPECT_EQ(takeCalls(), (Calls{"volumeChanged 2 0.3", "volumeChanged 2 0.3", "volumeChanged 2 0.3",
                                  "panChanged 2 -20", "panChanged 2 30"}));
    // Listeners get a call per edit, but the host gets one push per parameter with the last value:
    // three volume edits end as 0.3, and two pan edits end as (30 + 50) / 100 = 0.8.
    EXPECT_EQ(takePushed(), (Calls{"param 3 0.300000", "param 11 0.800000"}));
}

TEST_F(KXTrackMix, ListenersRunWithTheTrackUnlocked)
{
    // A listener that takes a lock another thread holds while that thread waits for the track
    // would deadlock if it ran inside the track's lock.
    struct Probe : KXTrack::Listener
    {
        KXTrack* track = nullptr;
        int calls = 0;
        int lockedDuringCall = 0;

        // Tries the track's mutex from a second thread, since a try from the thread that may
        // already own it would prove nothing for a recursive mutex and is undefined for a plain
        // one. Success means the callback runs with the track unlocked. The join comes before the
        // result is read, so a plain bool is enough.
        void check()
        {
            ++calls;
            bool free = false;
            std::thread other(
                [&]
                {
                    free = track->getMutex().try_lock();
                    if (free)
                        track->getMutex().unlock();
                });
            other.join();
            if (!free)
                ++lockedDuringCall;
        }

        void volumeChanged(uint8_t, double) override { check(); }
        void muteChanged(uint8_t, bool) override { check(); }
        void soloChanged(uint8_t, bool) override { check(); }
        void patternChanged(bool) override { check(); }
        void rangeChanged(uint8_t, const KXTrackRange&) override { check(); }
        void quantizationChanged(uint8_t, KXNoteLength) override { check(); }
        void tripletModeChanged(uint8_t, bool) override { check(); }
        void stepChanged(uint8_t, uint8_t) override { check(); }
        void delayChanged(uint8_t, double) override { check(); }
    } probe;
    // These edits come from the message thread, so the callbacks run inside the setters, which is
    // where a lock still held would be noticed. Soloing the track just muted adds an unmute
    // callback to the mix.
    auto& t = track();
    probe.track = &t;
    t.addListener(&probe);

    t.setVolume(0.4f, true, false);
    t.setMute(true, true, false, false);
    t.setSolo(true, true, false, false);
    t.setStepActive(3, true);
    t.setQuantization(NoteLength1_16T, true, false);
    t.copyFromOther(&track(4), 0, 0, 8, true);
    t.setDelay(20);

    // Without a minimum number of callbacks the next check could pass simply because the probe was
    // hardly called.
    EXPECT_GT(probe.calls, 10);
    EXPECT_EQ(probe.lockedDuringCall, 0);
    // The probe lives on this stack frame, so it has to be unregistered before the test returns.
    t.removeListener(&probe);
}

TEST_F(KXTrackMix, ListenerMayEditTheTrackAgain)
{
    // Edits the track from inside a callback. It answers a volume change with a pan change, which
    // does not call volumeChanged again, so the nesting ends after one level.
    struct Echo : KXTrack::Listener
    {
        KXTrack* track = nullptr;
        void volumeChanged(uint8_t, double v) override
        {
            if (v > 0.5)
                track->setPan(7, true, true);
        }
    } echo;
    auto& t = track();
    echo.track = &t;
    t.addListener(&echo);
    t.setVolume(0.8f, true, true);
    EXPECT_EQ(t.getPan(), 7);
    // The fixture's listener was registered before the echo, so it has the volume call on record
    // before the nested pan edit adds its own.
    EXPECT_EQ(takeCalls(), (Calls{"volumeChanged 2 0.8", "panChanged 2 7"}));
    t.removeListener(&echo);
}

TEST_F(KXTrackMix, PreviewFlagsAreHandedToTheAudioThread)
{
    auto& t = track();
    playhead.sampleRate = 44100.0;
    t.prepareToPlay(512);

    // The atomics take the request at once from whichever thread calls, whereas the listener call
    // made off the message thread waits in the queue.
    onOtherThread([&] { t.setPreviewed(true, 64, 0.7f); });
    EXPECT_TRUE(t.previewRequest.load());
    EXPECT_EQ(t.previewNote.load(), 64);
    EXPECT_EQ(t.previewVelocity.load(), 0.7f);
    // Applying the request is a separate step from making it. A start jumps straight to gain 1
    // with no ramp, while the stop below only sets a target of 0 and fades towards it.
    t.applyPendingPreviewGain();
    EXPECT_EQ(t.previewGain.getCurrentValue(), 1.0f);
    EXPECT_FALSE(t.previewGain.isSmoothing());

    // Stopping stores velocity 0 whatever is passed in, here 100.
    t.setPreviewed(false, 60, 100.0f);
    EXPECT_FALSE(t.previewRequest.load());
    EXPECT_EQ(t.previewVelocity.load(), 0.0f);
    t.applyPendingPreviewGain();
    EXPECT_EQ(t.previewGain.getTargetValue(), 0.0f);
    EXPECT_TRUE(t.previewGain.isSmoothing());

    // Stopping again fades a gain that is already heading to 0: nothing more to do.
    t.setPreviewed(false, 60, 1.0f);
    t.applyPendingPreviewGain();
    EXPECT_EQ(t.previewGain.getTargetValue(), 0.0f);

    // The two stops ran on the message thread and were reported at once. The start was made first
    // but queued, so it arrives last, still carrying its own value of true.
    deliverQueued();
    EXPECT_EQ(takeCalls(),
              (Calls{"previewedChanged 2 false", "previewedChanged 2 false", "previewedChanged 2 true"}));
}

TEST_F(KXTrackMix, MissingSampleFileIsReported)
{
    auto& t = track();
    // Two loads, one popup: an empty file object does not add a popup of its own, a path that does
    // not exist does.
    t.loadSampleFile(vek::File());
    t.loadSampleFile(vek::File(juce::File("/no/such/folder/kick.wav")));
    deliverQueued();

    const auto& popups = manager.getPopupController().getPendingPopups();
    // Must be an assertion that stops the test, because calling front() on an empty list is
    // undefined.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups.front()->type, KXPopupType::missingSamples);
    EXPECT_TRUE(popups.front()->fileList.contains("/no/such/folder/kick.wav"));
}

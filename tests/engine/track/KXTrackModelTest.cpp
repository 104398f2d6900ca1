/*
 * Checks the state a new track starts with, what preparing and releasing do to its gains and
 * buffers, and how edits become notifications. An edit on the message thread calls listeners
 * before the setter returns; the same edit elsewhere queues the same calls, in the same order,
 * until the message loop runs. The last tests cover that queue: a listener removed in time gets
 * nothing, each queued call keeps the value of its edit, and setters on one thread can overlap
 * with delivery on another.
 */
#include "TrackTestSupport.h"

using namespace track_testing;

class KXTrackModel : public TrackFixture
{
};

TEST_F(KXTrackModel, NewTracksHaveTheirDefaults)
{
    for (int n = 0; n < NumTracks; ++n)
    {
        SCOPED_TRACE(n);
        const auto& t = track(n);
        EXPECT_EQ(t.getIndex(), n);
        // The default colour depends on the index, so track 2 starts at 4. Other tests rely on
        // this when they expect 4 as the old colour in a colourChanged call.
        EXPECT_EQ(t.getColourIndex(), n + 2);
        EXPECT_EQ(t.getIconName(), kx::DefaultTrackIcons[(size_t)n]);
        EXPECT_EQ(t.getRange(), (KXTrackRange{0, 31}));
        EXPECT_EQ(t.getQuantization(), NoteLength1_16);
        EXPECT_EQ(t.getVolume(), 0.9f);
        EXPECT_EQ(t.getSwing(), 0.5);
        EXPECT_FALSE(t.isInfinity());
        EXPECT_EQ(t.getInfinityTimes(), 1);
        EXPECT_EQ(t.getBeatGroups(), KXTrack::defaultBeatGroups());
        EXPECT_EQ(t.getFilterFrequency(), 150.0f);
        EXPECT_EQ(t.getFilterResonance(), 1.0f);
        EXPECT_FALSE(t.isFilterActive());
        EXPECT_EQ(t.lastVolume, 0.0f); // the first block fades in
        // The base sample is the track's own sample object, compared by address and not by
        // content.
        EXPECT_EQ(t.sampleBase, &track(n).getSample());
        EXPECT_EQ(manager.getMidiManager().getTrackChannel(n), n + 1);
        for (int k = 0; k < NumSteps; ++k)
        {
            const auto& s = t.getStep(k);
            EXPECT_FALSE(s.active);
            EXPECT_EQ(s.pitch, 60);
            EXPECT_EQ(s.volume, 100);
            // A step that is not joined is a group of one: it starts and ends at its own index.
            EXPECT_EQ(s.joinStart, k);
            EXPECT_EQ(s.joinEnd, k);
            // The backup steps begin differently from the live ones: their joinStart is 0 at each
            // index, not the index itself.
            EXPECT_EQ(t.backupSteps[(size_t)k].joinStart, 0);
        }
    }
}

TEST_F(KXTrackModel, PrepareSetsFiftyMillisecondRamps)
{
    auto& t = track();
    playhead.sampleRate = 44100.0;
    t.prepareToPlay(256);
    EXPECT_EQ(t.blockSize, 256);
    // The declick position starts level with the buffer's 16 samples, that is, at its end.
    EXPECT_EQ(t.declickPosition, 16);
    EXPECT_EQ(t.declickBuffer.getNumChannels(), 2);
    EXPECT_EQ(t.declickBuffer.getNumSamples(), 16);
    // The filter's ramp is much shorter than the gains': 220 samples at 44.1 kHz is just under 5
    // ms.
    EXPECT_EQ(t.getFilter().getRampLength(), 220);

    // A 50 ms ramp: 2205 samples at 44.1 kHz.
    t.chokeGain.setTargetValue(0.0f);
    // Stops one sample short of the ramp's end: after 2204 of 2205 samples the gain must still be
    // above 0, and the last sample brings it there. This fixes the length exactly, not just
    // roughly.
    t.chokeGain.skip(2204);
    EXPECT_GT(t.chokeGain.getCurrentValue(), 0.0f);
    t.chokeGain.skip(1);
    EXPECT_EQ(t.chokeGain.getCurrentValue(), 0.0f);

    // Leaves a fade pending on purpose, so that the second prepare has something to cut short.
    t.outputGain.setTargetValue(0.0f);
    t.prepareToPlay(256); // preparing again snaps the gains to their targets
    EXPECT_FALSE(t.outputGain.isSmoothing());
    EXPECT_EQ(t.outputGain.getCurrentValue(), 0.0f);

    t.releaseResources();
    EXPECT_EQ(t.declickBuffer.getNumChannels(), 0);
}

TEST_F(KXTrackModel, EditsNotifyAtOnceOnTheMessageThreadAndQueuedElsewhere)
{
    struct Case
    {
        const char* name;
        std::function<void(KXTrack&)> operation;
        Calls calls;
    };
    // In the triplet row the range end 31 becomes 31 × 3 / 4 = 23.25, rounded to 23. The reset row
    // has no rangeChanged because the range was already the whole pattern. Order matters in each
    // list, as the queued pass must reproduce it.
    const std::vector<Case> cases = {
        {"step", [](KXTrack& t) { t.setStepActive(9, true); }, {"stepChanged 2 9"}},
        {"join", [](KXTrack& t) { t.setJoined(0, 1); }, {"patternChanged true"}},
        {"range", [](KXTrack& t) { t.setRangeEnd(15, true); }, {"rangeChanged 2 0..15"}},
        {"reset", [](KXTrack& t) { t.reset(); }, {"lockStepsModeChanged 2 false", "patternChanged true"}},
        {"triplet switch",
         [](KXTrack& t) { t.setQuantization(NoteLength1_8T, true, true); },
         {"rangeChanged 2 0..23", "patternChanged true", "tripletModeChanged 2 true",
          "quantizationChanged 2 6", "patternChanged true"}},
        {"solo", [](KXTrack& t) { t.setSolo(true, true, false, true); }, {"soloChanged 2 true"}},
        {"choke and linear groups",
         [](KXTrack& t)
         {
             t.setChokeGroup(2, true);
             t.setLinearGroupActive(true);
         },
         {"chokeGroupChanged 2 2", "linearGroupChanged 2 true"}},
        {"colour", [](KXTrack& t) { t.setColourIndex(7); }, {"colourChanged 2 7 4"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            // Each pass gets its own model; on a shared one the second edit would find the value
            // already set and some setters would stay silent.
            TestModel m;
            c.operation(*m.manager.getTrack(2));
            EXPECT_EQ(m.listener.calls, c.calls) << "at once";
        }
        {
            TestModel m;
            std::thread other([&] { c.operation(*m.manager.getTrack(2)); });
            // Once the thread has finished, an empty record shows that the setter queued its calls
            // and did not make them from the wrong thread.
            other.join();
            EXPECT_TRUE(m.listener.calls.empty()) << "nothing before delivery";
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
            EXPECT_EQ(m.listener.calls, c.calls) << "queued";
        }
    }
}

TEST_F(KXTrackModel, RemovedListenerGetsNoQueuedCall)
{
    auto& t = track();
    onOtherThread([&] { t.setVolume(0.3f, true, true); });
    // The removal falls between queueing and delivery, so listeners have to be looked up when the
    // call is delivered, not when it is queued.
    t.removeListener(&model.listener);
    deliverQueued();
    EXPECT_EQ(takeCalls(), Calls{});
    t.addListener(&model.listener);
}

// Edits made off the message thread are delivered later; each notification must carry the value of
// its own edit, not whatever the field holds by the time it is delivered.
TEST_F(KXTrackModel, QueuedNotificationsCarryTheValueOfTheirOwnEdit)
{
    auto& t = track();
    // Both edits of each kind are done before anything is delivered, so reading the field at
    // delivery would report 20 twice.
    onOtherThread(
        [&]
        {
            t.setShuffle(10.0);
            t.setShuffle(20.0);
            t.setQuantization(NoteLength1_8T, true, true);
            t.setQuantization(NoteLength1_16, true, true);
        });
    deliverQueued();

    // Each triplet switch also sends range and pattern calls, which are left out here. Calling
    // rfind with position 0 tests whether the text starts with the prefix.
    Calls relevant;
    for (const auto& call : takeCalls())
        if (call.rfind("shuffle", 0) == 0 || call.rfind("quantization", 0) == 0 ||
            call.rfind("triplet", 0) == 0)
            relevant.push_back(call);
    EXPECT_EQ(relevant,
              (Calls{"shuffleChanged 2 10", "shuffleChanged 2 20", "tripletModeChanged 2 true",
                     "quantizationChanged 2 6", "tripletModeChanged 2 false", "quantizationChanged 2 7"}));
}

// Under ThreadSanitizer: the audio thread (MIDI learn, host automation) sets these while the message
// thread delivers the notifications of earlier edits.
TEST_F(KXTrackModel, SettersOnTheAudioThreadRaceNoDelivery)
{
    auto& t = track();
    std::atomic<bool> done{false};
    // Setting shuffle and quantization in a loop gives the deliveries on the other thread
    // something to overlap with. The first pass sets the default quantization and changes nothing;
    // from the second on, each pass switches between triplet and straight.
    std::thread audio(
        [&]
        {
            for (int i = 1; i <= 300; ++i)
            {
                t.setShuffle((double)i);
                t.setQuantization(i % 2 == 0 ? NoteLength1_8T : NoteLength1_16, true, true);
            }
            done = true;
        });
    // Short passes of the message loop keep delivery going for as long as edits are being made.
    // The final delivery after the join collects what was queued late.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    audio.join();
    deliverQueued();

    std::vector<double> shuffles;
    // The prefix "shuffleChanged 2 " is 17 characters long, so the number starts at position 17.
    for (const auto& call : takeCalls())
        if (call.rfind("shuffleChanged 2 ", 0) == 0)
            shuffles.push_back(std::stod(call.substr(17)));
    // No shuffle edit may be merged or lost: 300 different values must arrive as 300 calls, in the
    // order 1 to 300.
    ASSERT_EQ(shuffles.size(), 300u);
    for (size_t i = 0; i < shuffles.size(); ++i)
        EXPECT_EQ(shuffles[i], (double)(i + 1)) << i;
}

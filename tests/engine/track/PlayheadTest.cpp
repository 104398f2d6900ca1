// The transport: step-length tables, tempo and play-state changes, following the host, running by
// itself and the manual trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/track/KXPlayhead.h"
#include "testing/AllocationCounter.h"
#include "testing/MessageLoop.h"

namespace
{
// Turns each callback into one string in a shared list, so a test can compare both the order and
// the values of notifications with a single vector. Tempos are cut to whole numbers: 100.9 would
// be recorded as "tempo 100".
struct Recorder : KXPlayhead::Listener
{
    void syncToHostChanged(bool b) override { events.push_back("sync " + std::to_string(b)); }
    void manualTriggerChanged(bool b) override { events.push_back("manual " + std::to_string(b)); }
    void playingChanged(bool b) override { events.push_back("playing " + std::to_string(b)); }
    void tempoChanged(double t) override { events.push_back("tempo " + std::to_string((int)t)); }
    int count(const std::string& e) const { return (int)std::count(events.begin(), events.end(), e); }
    std::vector<std::string> events;
};

class PlayheadTest : public ::testing::Test
{
protected:
    PlayheadTest() { transport.listeners.add(&recorder); }
    // Members are destroyed in reverse order, the recorder before the transport, so it is taken
    // off the list here while both still exist.
    ~PlayheadTest() override { transport.listeners.remove(&recorder); }

    // Runs the message loop for 20 ms, which delivers what other threads have queued. It has to be
    // called on the message thread.
    static void deliverQueued() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    KXPlayhead transport;
    Recorder recorder;
};

// An empty optional leaves its field unset in the PositionInfo, which is how a test plays a host
// that reports no tempo or no time.
juce::AudioPlayHead::PositionInfo hostAt(bool playing, std::optional<double> bpm,
                                         std::optional<int64_t> samples)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying(playing);
    if (bpm)
        info.setBpm(*bpm);
    if (samples)
        info.setTimeInSamples(*samples);
    return info;
}
} // namespace

TEST_F(PlayheadTest, StartsAsAPlugInTransportWithoutDerivedLengths)
{
    EXPECT_TRUE(transport.syncToHost); // no application instance: a plug-in
    EXPECT_DOUBLE_EQ(transport.sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(transport.tempo, 120.0);
    EXPECT_DOUBLE_EQ(transport.beatsPerBar, 4.0);
    EXPECT_EQ(transport.blockSize, 512);
    EXPECT_FALSE(transport.playing);
    EXPECT_EQ(transport.stepLength[7], 0.0);
}

TEST_F(PlayheadTest, StepLengthsAt120BpmAnd48kHz)
{
    transport.sampleRate = 48000.0;
    transport.updateStepLengths();
    // At 120 bpm a beat is 24000 samples and a bar of four beats 96000. The entries are that bar
    // divided by 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48 and 64, so index 7 is the 1/16 step.
    const double expected[NumNoteLengths] = {96000, 48000, 32000, 24000, 16000, 12000,
                                             8000,  6000,  4000,  3000,  2000,  1500};
    EXPECT_DOUBLE_EQ(transport.samplesPerBar, 96000.0);
    for (size_t i = 0; i < (size_t)NumNoteLengths; ++i)
    {
        EXPECT_NEAR(transport.stepLength[i], expected[i], 1e-9) << i;
        EXPECT_NEAR(transport.stepPairLength[i], 2 * expected[i], 1e-9) << i;
    }
}

TEST_F(PlayheadTest, TempoChangeRescalesTheOwnPositionAndTheTables)
{
    transport.setSyncToHost(false, false);
    transport.position = 44100;
    transport.setTempo(60.0, true);
    // The position keeps its musical place: 44100 samples are two beats at 120 bpm, and two beats
    // at 60 bpm are 88200.
    EXPECT_EQ(transport.position, 88200);
    EXPECT_DOUBLE_EQ(transport.stepLength[7], 44100.0 * 4 / 16);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"tempo 60"});

    recorder.events.clear();
    transport.setTempo(60.0, true); // unchanged
    transport.setTempo(0.0, true);  // no tempo at all: the last one stays
    // NaN fails every ordered comparison, so a check for tempo <= 0 would not catch it by itself.
    transport.setTempo(std::numeric_limits<double>::quiet_NaN(), true);
    EXPECT_DOUBLE_EQ(transport.tempo, 60.0);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(PlayheadTest, HostDrivenTempoChangeLeavesThePosition)
{
    transport.position = 44100;
    transport.setTempo(60.0, false);
    // While the host drives the transport, the position is the host's to set, so it is not
    // rescaled as in the test above.
    EXPECT_EQ(transport.position, 44100);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(PlayheadTest, StartingTheOwnTransportRestartsItEvenWhilePlaying)
{
    transport.setSyncToHost(false, true);
    transport.setPlaying(true, false, false);
    // Moved by hand so that the restart shows as a jump back to 0.
    transport.position = 5000;
    recorder.events.clear();
    transport.setPlaying(true, false, false);
    EXPECT_EQ(transport.position, 0);
    // The play state was already true, so the restart changes the position without a notification.
    EXPECT_TRUE(recorder.events.empty());

    transport.setPlaying(false, false, false);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"playing 0"});
}

TEST_F(PlayheadTest, ManualTriggerStopsPlaybackFirst)
{
    transport.setPlaying(true, false, false);
    recorder.events.clear();
    transport.setManualTrigger(true);
    EXPECT_FALSE(transport.playing);
    // The order matters: listeners hear of the stop before they hear of the new mode.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"playing 0", "manual 1"}));

    // Under the manual trigger a start always begins at 0.
    transport.position = 300;
    transport.setPlaying(true, false, false);
    EXPECT_EQ(transport.position, 0);
}

TEST_F(PlayheadTest, FollowsTheHostUnlessPreviewingOrTriggeredByHand)
{
    transport.followHost(hostAt(true, 100.0, 1234), false);
    EXPECT_TRUE(transport.playing);
    EXPECT_DOUBLE_EQ(transport.tempo, 100.0);
    EXPECT_EQ(transport.position, 1234);

    // A preview keeps play state and position but still takes the host's tempo.
    transport.followHost(hostAt(false, 90.0, 99), true);
    EXPECT_TRUE(transport.playing);
    EXPECT_EQ(transport.position, 1234);
    EXPECT_DOUBLE_EQ(transport.tempo, 90.0);

    transport.setManualTrigger(true);
    transport.followHost(hostAt(true, 80.0, 7), false);
    // The host reports playing, yet the manual trigger keeps the transport stopped; the tempo is
    // still taken over.
    EXPECT_FALSE(transport.playing);
    EXPECT_DOUBLE_EQ(transport.tempo, 80.0);
    transport.setManualTrigger(false);

    // Without a time the position goes to 0; without a tempo the tempo stays.
    transport.followHost(hostAt(true, std::nullopt, std::nullopt), false);
    EXPECT_EQ(transport.position, 0);
    EXPECT_DOUBLE_EQ(transport.tempo, 80.0);

    transport.setSyncToHost(false, false);
    transport.followHost(hostAt(false, 70.0, 55), false);
    // With sync off, nothing is taken from the host: neither its stop nor its 70 bpm arrives.
    EXPECT_TRUE(transport.playing);
    EXPECT_DOUBLE_EQ(transport.tempo, 80.0);
}

TEST_F(PlayheadTest, PositionAdvancesByItselfOnlyWhenNoHostDrivesIt)
{
    transport.advance(512, false);
    // The host supplies the position for each block, so advancing here as well would count the
    // block twice.
    EXPECT_EQ(transport.position, 0);
    transport.advance(512, true); // preview
    EXPECT_EQ(transport.position, 512);
    transport.setSyncToHost(false, false);
    transport.advance(100, false); // runs while stopped too
    EXPECT_EQ(transport.position, 612);
}

TEST_F(PlayheadTest, NotificationsFromOtherThreadsArriveLaterWithTheirValues)
{
    std::thread audio(
        [this]
        {
            transport.setTempo(100.0, true);
            transport.setTempo(140.0, true);
            transport.setPlaying(true, false, false);
            transport.setPlaying(false, false, false);
        });
    // Joining first means all four notifications are queued, yet none has arrived, because this
    // thread has not run its message loop.
    audio.join();
    EXPECT_TRUE(recorder.events.empty());
    deliverQueued();
    // Tempo is read when delivered; the play state is the value passed.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"tempo 140", "tempo 140", "playing 1", "playing 0"}));
}

// The audio block copies the host transport every block; the notifications it raises are queued
// without touching the heap.
TEST_F(PlayheadTest, FollowingTheHostDoesNotAllocate)
{
    // Starts at 1 so that the check for 0 can pass only if the audio thread has stored its count.
    size_t allocations = 1;
    std::thread audio(
        [&]
        {
            testing_support::ScopedAllocationCount count;
            for (int block = 0; block < 64; ++block)
            {
                // The tempo differs in every block, from 100 to 163, so each of the 64 calls
                // raises a tempo notification. The play state flips every four blocks.
                transport.followHost(hostAt(block % 8 < 4, 100.0 + block, block * 512), false);
                transport.advance(512, block % 3 == 0);
            }
            allocations = count.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    // 64 queued notifications: a loaded machine may need more than one short turn of the loop.
    testing_support::runMessagesUntil([this] { return recorder.count("tempo 163") >= 64; });
    // Delivery starts after the thread has ended, so each queued notification reads the final
    // tempo, 100 + 63.
    EXPECT_EQ(recorder.count("tempo 163"), 64);
}

TEST(PlayheadLock, SettersWaitForTheAudioBlock)
{
    // Declared before the transport that is given its address, so it outlives it.
    juce::CriticalSection callbackLock;
    KXPlayhead transport(&callbackLock);
    std::atomic<bool> done{false};

    callbackLock.enter(); // an audio block in progress
    // The lock is re-entrant: a setter called on this thread would pass straight through, so the
    // wait needs a second thread.
    std::thread setter(
        [&]
        {
            transport.setTempo(90.0, false);
            done = true;
        });
    juce::Thread::sleep(50);
    EXPECT_FALSE(done);
    // Must come before the join, or the setter would wait for the lock and this thread for the
    // setter, forever.
    callbackLock.exit();
    setter.join();
    EXPECT_TRUE(done);
    EXPECT_DOUBLE_EQ(transport.tempo, 90.0);
}

/*
 * Plays small generated files through a SamplePlayer and checks both what it reports and what it
 * renders. AudioThread pulls blocks the way a device would and measures them, while the test body
 * calls play and stop and waits for start and stop events in an EventLog. Opening a file happens
 * in the background, so a request can be replaced, stopped or outlived by its player before any
 * sound; several tests aim at that gap.
 */
#include "support/SamplePlayer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/SampleTestAudio.h"
#include "support/DecodedAudio.h"

namespace
{
using sample_test::waitUntil;

constexpr float previewGain = 0.708f;
constexpr int blockSize = 512;

// Keeps starts and stops in one list, so that tests can compare their order across previews.
struct EventLog : vek::SamplePlayer::Listener
{
    void playbackStarted(juce::String name) override { events.push_back("start:" + name.toStdString()); }
    void playbackStopped(juce::String name) override { events.push_back("stop:" + name.toStdString()); }

    std::vector<std::string> events;
};

// Drives a player from its own thread the way an audio device does, and keeps what came out.
class AudioThread
{
public:
    explicit AudioThread(vek::SamplePlayer& p) : player(p)
    {
        player.prepareToPlay(blockSize, 44100.0);
        // The transport ramps from unity towards its gain in the first block it renders; a device
        // has long been running when a preview starts.
        juce::AudioBuffer<float> first(2, blockSize);
        player.getNextAudioBlock(juce::AudioSourceChannelInfo(&first, 0, blockSize));
        // Started in the body rather than the initialiser list, because quit and the measurements
        // are declared after thread and would not exist yet.
        thread = std::thread(
            [this]
            {
                juce::AudioBuffer<float> buffer(2, blockSize);
                while (!quit)
                {
                    buffer.clear();
                    player.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, blockSize));
                    note(buffer);
                    // A block of 512 samples lasts about 11.6 ms at 44.1 kHz, so this plays up to
                    // some 38 times faster than real time: a file of 4 s needs at least about 0.1
                    // s.
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                }
            });
    }

    ~AudioThread() { halt(); }

    // May be called twice, as the destructor calls it again: after the join the thread is no
    // longer joinable. It must be done before the player goes, since the thread uses it by
    // reference.
    void halt()
    {
        if (thread.joinable())
        {
            quit = true;
            thread.join();
        }
    }

    int soundingSamples() const { return sounding.load(); }
    float peak() const { return maxMagnitude.load(); }
    bool allFinite() const { return !nonFinite.load(); }

private:
    void note(const juce::AudioBuffer<float>& buffer)
    {
        // Index of the last non-zero sample in the block over all channels. A block with sound up
        // to index 272 adds 273, and a silent one adds -1 + 1 = 0. Silence ahead of the sound is
        // counted too, hence the tolerance of one block in the tests.
        int last = -1;
        // A plain load and store is enough, as only the audio thread writes the peak.
        float m = maxMagnitude.load();
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = buffer.getSample(ch, i);
                // Kept out of the peak, where an infinity would hide the real maximum.
                if (!std::isfinite(x))
                    nonFinite = true;
                else if (x != 0.0f)
                {
                    m = std::max(m, std::abs(x));
                    last = std::max(last, i);
                }
            }
        maxMagnitude = m;
        sounding += last + 1;
    }

    vek::SamplePlayer& player;
    std::thread thread;
    std::atomic<bool> quit{false};
    std::atomic<int> sounding{0};
    std::atomic<float> maxMagnitude{0.0f};
    std::atomic<bool> nonFinite{false};
};

struct SamplePlayerTest : ::testing::Test
{
    SamplePlayerTest() { player.listeners.add(&log); }
    ~SamplePlayerTest() override { player.listeners.remove(&log); }

    juce::File wav(const juce::String& name, int length, float value, double rate = 44100.0, int channels = 2)
    {
        return sample_test::writeWav(folder.file(name), sample_test::constant(length, value, channels), rate);
    }

    bool waitForEvents(size_t n, int timeoutMs = 5000)
    {
        return waitUntil([&] { return log.events.size() >= n; }, timeoutMs);
    }

    // Destroyed in reverse order: the player goes first, then the log it reported to, then the
    // folder with the files.
    sample_test::TempFolder folder;
    EventLog log;
    vek::SamplePlayer player{previewGain};
};

TEST_F(SamplePlayerTest, PlaysAFileToItsEndAtItsGainAndReportsOneStop)
{
    const auto f = wav("quarter.wav", 11025, 0.5f);
    AudioThread audio(player);

    // With an empty name the player reports the file's full path instead.
    player.play(vek::File(f), {});
    ASSERT_TRUE(waitForEvents(2));
    // Leaves time for a second stop to show up; waitForEvents returns as soon as two events are
    // there.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    const auto path = f.getFullPathName().toStdString();
    EXPECT_EQ(log.events, (std::vector<std::string>{"start:" + path, "stop:" + path}));
    EXPECT_TRUE(player.getCurrentName().isEmpty());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(audio.peak(), 0.5f * previewGain, 1e-3f);
    EXPECT_NEAR(audio.soundingSamples(), 11025, blockSize);
}

TEST_F(SamplePlayerTest, AFileAtAnotherRateKeepsItsDuration)
{
    // 0.1 s at 48 kHz lasts 4410 samples at 44.1 kHz.
    const auto f = wav("48k.wav", 4800, 0.25f, 48000.0, 1);
    AudioThread audio(player);

    player.play(vek::File(f), "hat");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start:hat", "stop:hat"}));
    EXPECT_NEAR(audio.soundingSamples(), 4410, blockSize);
}

TEST_F(SamplePlayerTest, ANewPreviewStopsThePlayingOneFirst)
{
    const auto a = wav("a.wav", 44100 * 4, 0.1f);
    const auto b = wav("b.wav", 44100 * 4, 0.2f);
    AudioThread audio(player);

    player.play(vek::File(a), "A");
    ASSERT_TRUE(waitForEvents(1));
    player.play(vek::File(b), "B");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(log.events, (std::vector<std::string>{"start:A", "stop:A", "start:B"}));
    EXPECT_EQ(player.getCurrentName(), "B");

    player.stop();
    // Checked without waiting, so stop() has to report before it returns.
    EXPECT_EQ(log.events.back(), "stop:B");
    EXPECT_TRUE(player.getCurrentName().isEmpty());
}

TEST_F(SamplePlayerTest, OnlyTheLastOfQuickRequestsIsHeard)
{
    const auto a = wav("a.wav", 44100 * 4, 0.1f);
    const auto b = wav("b.wav", 4410, 0.2f);
    AudioThread audio(player);

    player.play(vek::File(a), "A");
    player.play(vek::File(b), "B");
    ASSERT_TRUE(waitUntil([&] { return !log.events.empty() && log.events.back() == "stop:B"; }, 5000));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    // A can only start when the machine stalls between the two requests; it is then stopped before
    // B starts (reported in that order, or not at all when its start had not reached anyone yet).
    const std::vector<std::string> onlyB{"start:B", "stop:B"},
        bothInTurn{"start:A", "stop:A", "start:B", "stop:B"};
    EXPECT_TRUE(log.events == onlyB || log.events == bothInTurn) << ::testing::PrintToString(log.events);
}

TEST_F(SamplePlayerTest, AStopBeforeThePreviewOpenedMeansItNeverPlays)
{
    // A held button let go at once: the file is still being opened when the stop comes.
    const auto long4s = wav("long.wav", 44100 * 4, 0.3f);
    AudioThread audio(player);

    player.play(vek::File(long4s), "L");
    player.stop();
    const auto pool = vek::ThreadPool::getSharedInstance();
    // The file is opened by a job on the shared pool. Only when no job is left can a late start be
    // ruled out, and the loop then delivers whatever the job still posted.
    ASSERT_TRUE(waitUntil([&] { return pool->getNumJobs() == 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.getCurrentName().isEmpty());
    EXPECT_TRUE(log.events.empty() || log.events == (std::vector<std::string>{"start:L", "stop:L"}))
        << ::testing::PrintToString(log.events);
}

TEST_F(SamplePlayerTest, WhatCannotBePlayedIsSilentAndUnreported)
{
    const auto text = folder.file("notes.wav");
    text.replaceWithText("not audio at all");
    const auto pipe = folder.file("pipe.wav");
    // Opening a named pipe for reading normally blocks until someone writes to it, so a player
    // that simply opened it would hang.
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const juce::File cases[] = {folder.file("missing.wav"), text, pipe, folder.dir, juce::File()};
    AudioThread audio(player);

    for (const auto& f : cases)
    {
        SCOPED_TRACE(f.getFullPathName().toStdString());
        player.play(vek::File(f), {});
        // A fixed wait, as there is no event to wait for when nothing plays.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
        EXPECT_TRUE(log.events.empty());
    }
    EXPECT_EQ(audio.peak(), 0.0f);
}

TEST_F(SamplePlayerTest, NonFiniteAndHugeSamplesAreTamed)
{
    juce::AudioBuffer<float> audioData(1, 4096);
    for (int i = 0; i < 4096; ++i)
    {
        // Infinity, NaN and finite values close to the float limit, repeated every five samples.
        // The ordinary 0.5 among them keeps the file from being entirely extreme; the last check
        // wants some sound left.
        const float values[] = {std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), 3.0e38f, -3.0e38f, 0.5f};
        audioData.setSample(0, i, values[i % 5]);
    }
    const auto f = sample_test::writeWav(folder.file("wild.wav"), audioData, 44100.0, 32);
    AudioThread audio(player);

    player.play(vek::File(f), {});
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_TRUE(audio.allFinite());
    EXPECT_LE(audio.peak(), vek::maxDecodedPeak * previewGain * 1.001f);
    EXPECT_GT(audio.peak(), 0.0f);
}

TEST(SamplePlayerLifetime, DestroyingAPlayerMidPlayOrWhileItsFileOpensIsSafe)
{
    sample_test::TempFolder folder;
    const auto big =
        sample_test::writeWav(folder.file("big.wav"), sample_test::constant(44100 * 20, 0.3f, 2));
    EventLog log;

    for (int round = 0; round < 12; ++round)
    {
        auto player = std::make_unique<vek::SamplePlayer>(previewGain);
        player->listeners.add(&log);
        {
            AudioThread audio(*player);
            player->play(vek::File(big), "big");
            // Spreads the moment of destruction: rounds 0, 3, 6, 9 wait until it plays, rounds 1,
            // 4, 7, 10 sleep that many milliseconds, and the rest go on at once.
            if (round % 3 == 0)
                waitUntil([&] { return player->isPlaying(); });
            else if (round % 3 == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(round));
            // The audio thread must have stopped calling the player before the reset below.
            audio.halt();
        }
        player.reset(); // the job may still be decoding: it must drop its work quietly
    }
    // Lets anything the destroyed players had posted arrive while none of them exists.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);

    // A new player still works on the shared pool.
    vek::SamplePlayer fresh(previewGain);
    EventLog after;
    fresh.listeners.add(&after);
    AudioThread audio(fresh);
    fresh.play(vek::File(sample_test::writeWav(folder.file("short.wav"), sample_test::constant(2205, 0.3f))),
               "s");
    EXPECT_TRUE(waitUntil([&] { return after.events.size() == 2; }));
    audio.halt();
    // Declared after the player and so destroyed before it; it has to be unregistered by hand.
    fresh.listeners.remove(&after);
}
} // namespace

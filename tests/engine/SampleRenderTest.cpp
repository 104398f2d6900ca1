// The offline copy of a track: render length, hits on the render clock, chokes between copies, and
// a filter that stays stable at any stored cutoff.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

#include "engine/SampleTestAudio.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXRenderTrack.h"
#include "engine/track/KXTrack.h"
#include "state/KXManager.h"
#include "support/DecodedAudio.h"

using namespace sample_test;

namespace
{
class SampleRenderTest : public ::testing::Test
{
protected:
    SampleRenderTest()
    {
        transport.sampleRate = 44100.0;
        // Step lengths are worked out from the sample rate, so the rate is set first. At 44.1 kHz
        // a step then lasts 5512.5 samples, the figure behind the sample positions expected below.
        transport.updateStepLengths();
    }

    // Loading finishes while the message loop runs, so the wait has to pump it until the sample
    // reports loaded. EXPECT is used because a gtest ASSERT cannot return from a function that
    // returns a value; after a timeout the test goes on with an unloaded track.
    KXTrack& liveTrack(int n, const juce::File& file)
    {
        auto& track = *manager.getTrack(n);
        track.getSample().loadFile(vek::File(file), false);
        EXPECT_TRUE(waitUntil([&] { return track.getSample().isLoaded(); }));
        return track;
    }

    // Renders the copies side by side in blocks of 128, as the offline processor does.
    std::vector<juce::AudioBuffer<float>> render(std::vector<KXRenderTrack*> tracks, int64_t length)
    {
        std::vector<juce::AudioBuffer<float>> outs;
        for (auto* t : tracks)
        {
            // The peer list holds every copy, this one included. All copies are linked, opened and
            // prepared before the first block, so a hit in that block already finds its peers
            // ready.
            t->setChokePeers(tracks);
            t->openSample();
            t->prepareToPlay(128);
            outs.emplace_back(2, (int)length);
            outs.back().clear();
        }
        transport.renderPosition = 0;
        juce::AudioBuffer<float> block(2, 128);
        while (transport.renderPosition < length)
        {
            // The last block is cut to what is left: 5512 samples make 43 blocks of 128 and one of
            // 8.
            const int n = (int)std::min<int64_t>(128, length - transport.renderPosition);
            for (size_t t = 0; t < tracks.size(); ++t)
            {
                // One block buffer serves all the tracks, so it is cleared before each of them;
                // otherwise the audio of the track before could end up in this one's output.
                block.clear();
                tracks[t]->renderNextBlock(juce::AudioSourceChannelInfo(&block, 0, n));
                for (int ch = 0; ch < 2; ++ch)
                    outs[t].copyFrom(ch, (int)transport.renderPosition, block, ch, 0, n);
            }
            // The clock moves on only after every track has rendered the same span. Advancing it
            // inside the track loop would give each copy a different time and upset chokes between
            // them.
            transport.renderPosition += n;
        }
        return outs;
    }

    TempFolder temp;
    // Members are destroyed in reverse order: the manager goes before the transport it was given,
    // and the temporary folder is deleted last.
    KXPlayhead transport;
    KXManager manager{transport};
};
} // namespace

TEST_F(SampleRenderTest, RenderLengthCoversOnePassOrTheTail)
{
    auto& live = liveTrack(0, writeWav(temp.file("two-seconds.wav"), constant(88200, 0.5f)));
    // Step 15 stays active in all cases, and step 31 is switched on or off in the loop, so the
    // last active step is one of the two.
    live.setStepActive(15, true);
    struct Case
    {
        bool keepTails;
        int lastStep;
        int delayMs;
        int64_t expected;
    };
    // The pattern is 32 * 5512.5 = 176400 samples. A hit on step 15 starts at 82687 and ends at
    // 170887, inside the pattern, so keeping tails adds nothing. A hit on step 31 starts at 170887
    // and its 88200 samples run past the end, which lengthens the render. A delay of 100 ms adds
    // 4410 samples, with or without tails.
    for (auto c : {Case{true, 15, 0, 176400}, Case{true, 31, 0, 170887 + 88200},
                   Case{false, 31, 100, 176400 + 4410}, Case{true, 15, 100, 176400 + 4410}})
    {
        live.setStepActive(31, c.lastStep == 31);
        live.setDelay(c.delayMs);
        KXRenderTrack copy(&transport, live, 32, c.keepTails);
        EXPECT_EQ(copy.getRenderLength(), c.expected) << c.keepTails << " " << c.lastStep << " " << c.delayMs;
    }
}

TEST_F(SampleRenderTest, HitsStartOnTheirStepsAndTakeTheTrackMix)
{
    auto& live = liveTrack(1, writeWav(temp.file("short.wav"), constant(1000, 0.5f)));
    live.setStepActive(0, true);
    live.setStepActive(8, true);
    live.setStepVolume(8, 127);
    live.setVolume(0.5f, false, true);
    live.setPan(25, false, true);

    // The copy is made after the live track has its steps, volume and pan, as those are the
    // settings the render is expected to show.
    KXRenderTrack copy(&transport, live, 32, false);
    // The auto without a reference copies the buffer out of the temporary vector, which is gone at
    // the end of this statement.
    const auto out = render({&copy}, copy.getRenderLength())[0];

    // Step 8 of 1/16 notes at 120 bpm lies 8 * 5512.5 = 44100 samples in; each hit fades in over 16.
    EXPECT_EQ(out.getSample(1, 44099), 0.0f);
    // The fade-in starts at gain 0, so the first sample of the hit is still silent and the next is
    // the first that can be heard.
    EXPECT_EQ(out.getSample(1, 44100), 0.0f);
    EXPECT_GT(out.getSample(1, 44101), 0.0f);
    EXPECT_NEAR(out.getSample(1, 44100 + 100), 0.5f * 0.5f, 1e-5f); // unity step volume, track volume 0.5
    EXPECT_NEAR(out.getSample(0, 44100 + 100), 0.5f * 0.5f * 0.5f, 1e-5f); // pan 25 halves the left side
    EXPECT_EQ(out.getSample(1, 44100 + 1100), 0.0f);                       // the short sample has ended
    // The hit on step 0 begins at sample 0. Its step volume is not set here, so the test asks only
    // that it sounds.
    EXPECT_GT(out.getSample(1, 1), 0.0f);
}

TEST_F(SampleRenderTest, AHitChokesTheOtherCopiesOfItsGroup)
{
    // At 200000 samples the file outlasts the 30000 rendered, so silence in the choked copy can
    // only come from the choke and not from the end of the sample.
    const auto longSample = writeWav(temp.file("long.wav"), constant(200000, 0.5f));
    auto& chokingLive = liveTrack(2, longSample);
    auto& chokedLive = liveTrack(3, longSample);
    chokingLive.setStepActive(4, true); // 22050 samples in
    chokedLive.setStepActive(0, true);
    for (auto* t : {&chokingLive, &chokedLive})
    {
        t->setStepVolume(0, 127);
        t->setStepVolume(4, 127);
        t->setChokeGroup(1, false);
    }

    KXRenderTrack choking(&transport, chokingLive, 32, false);
    KXRenderTrack choked(&transport, chokedLive, 32, false);
    // The choking copy comes first in the list and so renders each block before the choked one.
    // Its hit at 22050 falls inside the block that starts at 22016, not on a block edge.
    const auto outs = render({&choking, &choked}, 30000);
    const auto& out = outs[1];
    EXPECT_GT(out.getSample(0, 22000), 0.4f);
    EXPECT_LT(out.getSample(0, 22050 + 1200), out.getSample(0, 22050)); // fading over 50 ms
    // The 50 ms fade is 2205 samples long, and one block of 128 is allowed on top before silence
    // is required.
    EXPECT_EQ(out.getMagnitude(0, 22050 + 2205 + 128, 2000), 0.0f);     // then stopped
}

TEST_F(SampleRenderTest, FilterStaysStableAtAnyStoredCutoff)
{
    // The fixed seed gives the same noise on each run, with values from -0.5 up to 0.5.
    juce::Random random(7);
    juce::AudioBuffer<float> noise(1, 20000);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample(0, i, random.nextFloat() - 0.5f);
    auto& live = liveTrack(4, writeWav(temp.file("noise.wav"), noise));
    live.setStepActive(0, true);

    // The setters refuse such values; a document or an older preset can still bring them.
    struct Case
    {
        float frequency, resonance;
    };
    // At 44.1 kHz the highest frequency that can be represented is 22050 Hz. The cases lie above
    // it, exactly on it with a high resonance, very low, and absurdly high.
    for (auto c : {Case{30000.0f, 0.5f}, Case{22050.0f, 15.0f}, Case{5.0f, 1.0f}, Case{1e9f, 0.0f}})
    {
        // A new copy for each case keeps one case's filter state from reaching the next. The
        // fields are written directly on the copy, which bypasses the setters.
        KXRenderTrack copy(&transport, live, 32, false);
        copy.filterActive = true;
        copy.filterFrequency = c.frequency;
        copy.filterResonance = c.resonance;
        const auto out = render({&copy}, 20000)[0];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(out.getSample(ch, i)) && std::abs(out.getSample(ch, i)) < 8.0f)
                    << c.frequency << " at " << i;
    }
}

TEST_F(SampleRenderTest, CopyOfAFileThatIsGoneRendersSilence)
{
    const auto file = writeWav(temp.file("vanishing.wav"), constant(1000, 0.5f));
    auto& live = liveTrack(5, file);
    live.setStepActive(0, true);
    // The file has to go after the live track has loaded it and before the copy is made, so that
    // the copy alone meets the missing file.
    ASSERT_TRUE(file.deleteFile());
    KXRenderTrack copy(&transport, live, 32, false);
    // The copy reports a loaded sample before render() calls openSample(), so this state does not
    // prove that the file can be read.
    EXPECT_TRUE(copy.sample.isLoaded());
    const auto out = render({&copy}, 4000)[0];
    EXPECT_EQ(out.getMagnitude(0, 4000), 0.0f);
}

TEST_F(SampleRenderTest, SubHitsAndFlamsFollowTheRenderClock)
{
    auto& live = liveTrack(6, writeWav(temp.file("tick.wav"), constant(200, 0.5f)));
    live.setStepActive(0, true);
    live.setStepVolume(0, 127);
    // Each call makes a new copy, so it picks up step edits made on the live track since the last
    // call. A hit's first sample is silent, so an onset is the zero just before the first positive
    // sample. This needs silence between hits, which the 200-sample file leaves.
    auto onsets = [this, &live]
    {
        KXRenderTrack copy(&transport, live, 32, false);
        const auto out = render({&copy}, 5512)[0];
        std::vector<int> found;
        for (int i = 0; i + 1 < out.getNumSamples(); ++i)
            if (out.getSample(0, i) == 0.0f && out.getSample(0, i + 1) > 0.0f)
                found.push_back(i);
        return std::make_pair(found, out);
    };

    // A quarter of the step is 1378.125 samples, and each hit starts on the next whole sample:
    // 1378.125 gives 1379, 2756.25 gives 2757 and 4134.375 gives 4135.
    live.setStepDensity(0, 3); // four hits over the 5512.5-sample step
    EXPECT_EQ(onsets().first, (std::vector<int>{0, 1379, 2757, 4135}));

    live.setStepDensity(0, 0);
    live.setStepFlam(0, 30); // the grace hit at half velocity, the main hit 30 ms later
    const auto [found, out] = onsets();
    EXPECT_EQ(found, (std::vector<int>{0, 1323}));
    // The main hit reaches 0.5 * 0.9 = 0.45, and the grace hit must stay below 60 percent of that,
    // 0.27. The track volume is not set here, so the factor 0.9 belongs to the track as it comes.
    EXPECT_LT(out.getSample(0, 100), 0.5f * 0.9f * 0.6f);
    EXPECT_NEAR(out.getSample(0, 1323 + 100), 0.5f * 0.9f, 1e-5f);
}

// A copy of a long file streams it from disk instead of decoding it whole: the streamed audio gets
// the same clean-up as the live voice's, so no NaN, infinity or blast reaches an exported loop.
TEST_F(SampleRenderTest, AStreamedCopyTamesWildSamplesAsTheLiveVoiceDoes)
{
    // A stereo float WAV too long to be decoded whole by a copy; sparse beyond its first frames.
    const auto file = temp.file("wild-long.wav");
    constexpr uint32_t frames = 9 * 1024 * 1024;
    constexpr int wildFrames = 4096;
    {
        // Two channels of 4 bytes make 8 bytes per frame, 75497472 in all, which still fits the
        // signed 32-bit writes below.
        const uint32_t dataBytes = frames * 8;
        juce::MemoryOutputStream out;
        out.write("RIFF", 4);
        out.writeInt((int)(36 + dataBytes));
        out.write("WAVEfmt ", 8);
        out.writeInt(16);
        out.writeShort(3); // IEEE float
        out.writeShort(2);
        out.writeInt(44100);
        out.writeInt(44100 * 8);
        out.writeShort(8);
        out.writeShort(32);
        out.write("data", 4);
        out.writeInt((int)dataBytes);
        const float values[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), 3.0e38f, -3.0e38f, 0.25f};
        // The samples are interleaved, so even entries go to the left channel and odd ones to the
        // right. The ordinary value 0.25 therefore occurs only on the right.
        for (int i = 0; i < wildFrames * 2; ++i)
            out.writeFloat(values[i % 6]);
        ASSERT_TRUE(file.replaceWithData(out.getData(), out.getDataSize()));
        // Truncating to a larger size extends the file with zeros up to the length the header
        // promises, so only the header and the first 4096 frames are built in memory.
        ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), (off_t)(44 + (int64_t)dataBytes)), 0);
    }

    auto& live = liveTrack(7, file);
    live.setStepActive(0, true);
    live.setStepVolume(0, 127);
    KXRenderTrack copy(&transport, live, 32, false);
    const auto out = render({&copy}, 8192)[0];

    // Without this check, a render that muted everything would pass the limits below.
    bool sawSound = false;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float x = out.getSample(ch, i);
            ASSERT_TRUE(std::isfinite(x)) << "channel " << ch << " sample " << i;
            ASSERT_LE(std::abs(x), vek::maxDecodedPeak);
            sawSound = sawSound || x != 0.0f;
        }
    EXPECT_TRUE(sawSound);
}

// The region, reverse, fades and declick of the playing voice, rendered straight from the voice so
// that output sample j is sample j of the hit and blocks are exactly those given.
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/SampleVoiceTestSupport.h"

using namespace sample_test;

namespace
{
float fileValue(int i)
{
    return (float)(i + 1) / 4096.0f;
}
} // namespace

using SampleVoiceTest = VoiceFixture;

TEST_F(SampleVoiceTest, RegionPlaysItsSamplesAndFadesTheLastSixteen)
{
    loadAudio(indexRamp(1000));
    voice.setRegion(0.25, 0.75);
    hit();
    const auto out = renderVoice(1024, 100);

    for (int j = 0; j < 500 - 16; ++j)
        ASSERT_FLOAT_EQ(out.getSample(0, j), fileValue(250 + j)) << j;
    for (int j = 0; j < 16; ++j) // 1, 15/16, ..., 1/16
        EXPECT_NEAR(out.getSample(0, 484 + j), fileValue(734 + j) * (1.0f - j / 16.0f), 1e-7f) << j;
    for (int j = 500; j < 1024; ++j)
        ASSERT_EQ(out.getSample(0, j), 0.0f) << j;
    EXPECT_FALSE(voice.isSounding());
}

TEST_F(SampleVoiceTest, MonoFilePlaysOnBothChannels)
{
    loadAudio(indexRamp(1000));
    hit();
    const auto out = renderVoice(512);
    for (int j = 0; j < 512; ++j)
        ASSERT_EQ(out.getSample(1, j), out.getSample(0, j));
}

TEST_F(SampleVoiceTest, ReversePlaysBackwardsFromTheRegionMeasuredFromTheEnd)
{
    struct Case
    {
        double start;
        int firstFileSample;
    };
    for (auto c : {Case{0.0, 999}, Case{0.2, 799}})
    {
        loadAudio(indexRamp(1000));
        voice.setRegion(c.start, 1.0);
        voice.setReversed(true);
        hit();
        const auto out = renderVoice(1024, 128);
        const int length = 1000 - (int)(c.start * 1000);
        for (int j = 0; j < length - 16; ++j)
            ASSERT_FLOAT_EQ(out.getSample(0, j), fileValue(c.firstFileSample - j)) << c.start << " " << j;
        // Both channels of a mono file are reversed.
        for (int j = 0; j < length; ++j)
            ASSERT_EQ(out.getSample(1, j), out.getSample(0, j));
        EXPECT_EQ(out.getSample(0, length), 0.0f);
    }
}

TEST_F(SampleVoiceTest, FadeInRisesFromSilenceOverItsShareOfTheRegion)
{
    loadAudio(constant(1000, 1.0f));
    voice.setFades(0.5, 0.0);
    hit();
    const auto out = renderVoice(600, 100);
    EXPECT_EQ(out.getSample(0, 0), 0.0f);
    for (int j = 0; j < 500; ++j)
        ASSERT_NEAR(out.getSample(0, j), j / 500.0f, 1e-5f) << j;
    for (int j = 500; j < 600; ++j)
        ASSERT_FLOAT_EQ(out.getSample(0, j), 1.0f) << j;
}

TEST_F(SampleVoiceTest, FadeOutStartsAtTheFirstBlockInsideItAndEndsSilent)
{
    loadAudio(constant(1000, 1.0f));
    voice.setFades(0.0, 0.3); // the last 300 samples; blocks of 100 enter it at 800
    hit();
    const auto out = renderVoice(1000, 100);
    for (int j = 0; j <= 800; ++j)
        ASSERT_FLOAT_EQ(out.getSample(0, j), 1.0f) << j;
    for (int j = 801; j < 1000; ++j)
    {
        ASSERT_LT(out.getSample(0, j), out.getSample(0, j - 1)) << j;
        ASSERT_GE(out.getSample(0, j), 0.0f);
    }
    EXPECT_LT(out.getSample(0, 999), 0.01f);
}

TEST_F(SampleVoiceTest, EmptyRegionIsSilent)
{
    loadAudio(constant(1000, 1.0f));
    voice.setRegion(0.5, 0.5);
    hit();
    const auto out = renderVoice(512);
    EXPECT_EQ(out.getMagnitude(0, 512), 0.0f);
    EXPECT_FALSE(voice.isSounding());
}

// Out-of-range values may come from documents or automation; none may read outside the file,
// divide by zero or produce anything but finite samples.
TEST_F(SampleVoiceTest, OutOfRangeParametersStayInsideTheFile)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double start, end, fadeIn, fadeOut;
        bool reverse;
    };
    for (auto c :
         {Case{nan, nan, nan, nan, false}, Case{-1.0, 2.0, -0.5, -3.0, true}, Case{0.9, 0.1, 2.0, 2.0, false},
          Case{-inf, inf, inf, -inf, true}, Case{0.0, 1.0, -1.0, 0.0, false}})
    {
        loadAudio(indexRamp(1000));
        voice.setRegion(c.start, c.end);
        voice.setFades(c.fadeIn, c.fadeOut);
        voice.setReversed(c.reverse);
        hit();
        const auto out = renderVoice(2048, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 2048; ++j)
                ASSERT_TRUE(std::isfinite(out.getSample(ch, j)) && std::abs(out.getSample(ch, j)) <= 1.0f);
    }
}

TEST_F(SampleVoiceTest, StoppedVoiceIsSilentUntilTheNextHit)
{
    loadAudio(constant(1000, 0.5f));
    hit();
    renderVoice(100);
    voice.stopHit();
    source.stopHit();
    EXPECT_EQ(renderVoice(512).getMagnitude(0, 512), 0.0f);
    hit();
    EXPECT_FLOAT_EQ(renderVoice(1).getSample(0, 0), 0.5f);
}

TEST_F(SampleVoiceTest, TruncatedFileLoadsWhatItHolds)
{
    // A header that promises far more data than the file holds.
    const auto f = writeWav(temp.file("cut.wav"), constant(4000, 0.25f), hostRate, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(f.loadFileAsData(bytes));
    bytes.setSize(bytes.getSize() - 6000);
    ASSERT_TRUE(f.replaceWithData(bytes.getData(), bytes.getSize()));

    ASSERT_TRUE(voice.load(f));
    EXPECT_LE(voice.getLengthInSamples(), 1100);
    source.prepareToPlay(512, hostRate);
    hit();
    const auto out = renderVoice(4096);
    EXPECT_NEAR(out.getSample(0, 0), 0.25f, 1e-3f);
}

// A header's sample rate is not trusted: a file that claims a rate outside what audio uses is
// refused with the rate named, while the edges of the range load.
TEST_F(SampleVoiceTest, ASampleRateOutsideTheUsableRangeIsRefused)
{
    struct Case
    {
        double rate;
        const char* problem; // empty when the file loads
    };
    for (auto c : {Case{200.0e6, "sample rate 200000000 Hz is outside 1000 to 384000 Hz"},
                   Case{400000.0, "sample rate 400000 Hz is outside 1000 to 384000 Hz"},
                   Case{500.0, "sample rate 500 Hz is outside 1000 to 384000 Hz"}, Case{384000.0, ""},
                   Case{1000.0, ""}})
    {
        const auto f = writeWav(temp.file("rate.wav"), constant(1000, 0.25f), c.rate, 16);
        EXPECT_EQ(voice.load(f), juce::String(c.problem).isEmpty()) << c.rate;
        EXPECT_EQ(voice.lastProblem, juce::String(c.problem)) << c.rate;
    }
}

// Playback holds the voice lock across a block and re-enters it; every other thread stays out until
// the last release.
TEST(VoiceLock, ReentersOnItsOwnThreadAndKeepsOthersOutUntilTheLastRelease)
{
    KXSampleBase::VoiceLock lock;
    const auto otherThreadGetsIt = [&lock]
    {
        bool got = false;
        std::thread other(
            [&]
            {
                got = lock.try_lock();
                if (got)
                    lock.unlock();
            });
        other.join();
        return got;
    };

    lock.lock();
    ASSERT_TRUE(lock.try_lock());
    lock.lock();
    EXPECT_FALSE(otherThreadGetsIt());
    lock.unlock();
    lock.unlock();
    EXPECT_FALSE(otherThreadGetsIt());

    // A thread waiting in lock() gets it once the holder has released it.
    std::atomic<bool> entered{false};
    std::thread waiter(
        [&]
        {
            const std::lock_guard<KXSampleBase::VoiceLock> guard(lock);
            entered = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(entered.load());
    EXPECT_TRUE(otherThreadGetsIt());
}

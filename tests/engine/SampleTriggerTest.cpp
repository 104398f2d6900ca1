// The start of a hit on a track: onset, declick of the previous hit, the hit's pitch, gain and pan.
#include <cmath>

#include "engine/SampleVoiceTestSupport.h"
#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrackBase.h"
#include "testing/AllocationCounter.h"

using namespace sample_test;

namespace
{
class TestTrack : public KXTrackBase
{
public:
    // The track only points at the sample, so the fixture declares the voice before the track to
    // make it outlive it.
    TestTrack(KXPlayhead* t, KXSampleBase& s) : KXTrackBase(t) { sampleBase = &s; }
};

class SampleTriggerTest : public ::testing::Test
{
protected:
    static constexpr int block = 512;

    void SetUp() override { formats.registerBasicFormats(); }

    void load(const juce::AudioBuffer<float>& audio, double fileRate = 44100.0)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The voice is loaded
        // before the track is prepared and its source set up, since renderBlockWithHitAt() goes
        // through voiceSource.
        ASSERT_TRUE(voice.load(writeWav(temp.file("hit.wav"), audio, fileRate)));
        track.prepareToPlay(block);
        KXAudioSource::ensure(track.voiceSource, voice, block, transport.sampleRate);
    }

    void setStep(uint8_t volume, int8_t pan = 0, uint8_t pitch = 60)
    {
        track.steps[0].volume = volume;
        track.steps[0].pan = pan;
        track.steps[0].pitch = pitch;
        // The trigger takes volume, pan and pitch from the current step, so this points it at the
        // step just filled.
        track.currentStep = 0;
    }

    // As playback does: the sounding hit renders the whole block, then the new hit starts at offset.
    void renderBlockWithHitAt(int offset, uint8_t shift = 0)
    {
        out.clear();
        const juce::AudioSourceChannelInfo info(&out, 0, block);
        if (voice.isLoaded())
            track.voiceSource->getNextAudioBlock(info);
        // The last three arguments are the manual flag, velocity and pitch. With the flag off, the
        // step's own values count.
        track.voiceTrigger(info, offset, shift, false, 1.0f, 60);
    }

    TempFolder temp;
    juce::AudioFormatManager formats;
    TestVoice voice{formats};
    KXPlayhead transport;
    TestTrack track{&transport, voice};
    juce::AudioBuffer<float> out{2, block};
};
} // namespace

TEST_F(SampleTriggerTest, NewHitFadesInFromTheTriggeredSample)
{
    load(constant(4000, 0.5f));
    setStep(127);
    renderBlockWithHitAt(10);
    for (int j = 0; j < 10; ++j)
        ASSERT_EQ(out.getSample(0, j), 0.0f);
    for (int j = 0; j < 16; ++j)
        EXPECT_NEAR(out.getSample(0, 10 + j), 0.5f * j / 16.0f, 1e-6f) << j;
    EXPECT_FLOAT_EQ(out.getSample(1, 100), 0.5f);
    // All 16 declick samples fitted into this block, so none are left for the next one.
    EXPECT_EQ(track.declickPosition, 16);
}

TEST_F(SampleTriggerTest, PreviousHitFadesOutUnderTheNewOne)
{
    load(constant(20000, 0.5f));
    setStep(127);
    renderBlockWithHitAt(0);
    // Volume 127 is unity and the scale spans 24 dB, so 64 gives about -11.9 dB, a gain of 0.254.
    // Halfway through the crossfade, at j = 8, the output is 0.25 from the old hit plus 0.0635
    // from the new one.
    setStep(64); // gain 10^((64 - 127) * 24 / 127 / 20)
    const float newGain = std::pow(10.0f, (64.0f - 127.0f) * 24.0f / 127.0f / 20.0f);
    ASSERT_NEAR(newGain, 0.254f, 1e-3f);
    renderBlockWithHitAt(10);
    for (int j = 0; j < 16; ++j)
        EXPECT_NEAR(out.getSample(0, 10 + j), 0.5f * (1.0f - j / 16.0f) + 0.5f * newGain * j / 16.0f, 1e-5f)
            << j;
    // Sample 26 is the first after the 16-sample crossfade from offset 10, so only the new hit is
    // left.
    EXPECT_NEAR(out.getSample(0, 26), 0.5f * newGain, 1e-6f);
}

TEST_F(SampleTriggerTest, HitNearTheBlockEndLeavesTheRestOfTheDeclickForTheNextBlock)
{
    load(constant(20000, 0.5f));
    setStep(127);
    renderBlockWithHitAt(0);
    setStep(0); // the new hit is silent, so only the old one's tail is heard
    renderBlockWithHitAt(505);
    for (int j = 0; j < 7; ++j)
        EXPECT_NEAR(out.getSample(0, 505 + j), 0.5f * (1.0f - j / 16.0f), 1e-6f) << j;
    // From offset 505 just 7 of the 16 samples fit into the block of 512. The position marks where
    // the next block has to resume, and entries 7 to 15 wait in the buffer with their fade already
    // applied.
    EXPECT_EQ(track.declickPosition, 7);
    for (int j = 7; j < 16; ++j)
        EXPECT_NEAR(track.declickBuffer.getSample(1, j), 0.5f * (1.0f - j / 16.0f), 1e-6f) << j;
}

TEST_F(SampleTriggerTest, StepVolumeShiftAndPanWeighTheHit)
{
    struct Case
    {
        uint8_t volume;
        int8_t pan;
        uint8_t shift;
        bool bypassPan;
        float left, right;
    };
    // This is half the velocity, not half the gain: a shift of 1 turns 127 into 63, which gives
    // about 0.249.
    const float half = std::pow(10.0f, (63.0f - 127.0f) * 24.0f / 127.0f / 20.0f);
    // Volume 0 is true silence rather than the -24 dB the formula would give. Pan runs to 50 each
    // way and lowers only the opposite side, so 25 leaves the left at 1 - 25/50 = 0.5.
    for (auto c : {Case{127, 0, 0, false, 1.0f, 1.0f}, Case{0, 0, 0, false, 0.0f, 0.0f},
                   Case{127, 0, 1, false, half, half}, Case{127, 25, 0, false, 0.5f, 1.0f},
                   Case{127, -50, 0, false, 1.0f, 0.0f}, Case{127, -50, 0, true, 1.0f, 1.0f}})
    {
        load(constant(4000, 0.5f));
        setStep(c.volume, c.pan);
        track.bypassPan = c.bypassPan;
        // Ends the hit of the case before, so that sample 100 holds the new hit alone.
        voice.stopHit();
        renderBlockWithHitAt(0, c.shift);
        EXPECT_NEAR(out.getSample(0, 100), 0.5f * c.left, 1e-6f) << (int)c.volume << " " << (int)c.pan;
        EXPECT_NEAR(out.getSample(1, 100), 0.5f * c.right, 1e-6f) << (int)c.volume << " " << (int)c.pan;
    }
}

TEST_F(SampleTriggerTest, PitchTuneAndFileRateSetTheRatio)
{
    struct Case
    {
        double fileRate;
        uint8_t pitch;
        int tune;
        double ratio;
    };
    // The ratio is the file rate over 44100, times 2^((pitch + tune - 60) / 12). Pitch 72 with
    // tune -12 cancels out to 1, and 72 alone doubles the ratio of the 48 kHz file to about 2.177.
    for (auto c :
         {Case{44100, 72, -12, 1.0}, Case{48000, 72, 0, 48000.0 / 44100.0 * 2.0}, Case{44100, 48, 0, 0.5}})
    {
        load(constant(4000, 0.5f), c.fileRate);
        setStep(127, 0, c.pitch);
        track.tune = c.tune;
        renderBlockWithHitAt(0);
        EXPECT_NEAR(track.voiceSource->getResamplingRatio(), c.ratio, 1e-9);
    }
}

TEST_F(SampleTriggerTest, ManualHitTakesVelocityAndPitchAndPlaysCentred)
{
    load(constant(4000, 0.5f));
    // These step values must be ignored: the expected results follow from the trigger's own
    // arguments. Velocity 0.5 is a plain factor here, 0.5 * 0.5 = 0.25, and does not go through
    // the step volume's decibel curve.
    setStep(10, 50, 90);
    out.clear();
    track.voiceTrigger(juce::AudioSourceChannelInfo(&out, 0, block), 0, 0, true, 0.5f, 72);
    EXPECT_NEAR(track.voiceSource->getResamplingRatio(), 2.0, 1e-9);
    EXPECT_NEAR(out.getSample(0, 100), 0.25f, 1e-3f);
    EXPECT_NEAR(out.getSample(1, 100), 0.25f, 1e-3f);
}

TEST_F(SampleTriggerTest, WithoutALoadedSampleNothingHappens)
{
    track.prepareToPlay(block);
    setStep(127);
    out.clear();
    track.voiceTrigger(juce::AudioSourceChannelInfo(&out, 0, block), 0, 0, false, 1.0f, 60);
    // JUCE drops this flag as soon as the buffer is opened for writing, so the check is stricter
    // than looking for zeros.
    EXPECT_TRUE(out.hasBeenCleared());
    EXPECT_FALSE(voice.isPlaying());
}

TEST_F(SampleTriggerTest, HitsDoNotAllocate)
{
    load(constant(44100, 0.5f, 2));
    // Counting starts after load(), which may allocate freely; only the triggers and block renders
    // are measured.
    testing_support::ScopedAllocationCount count;
    for (int b = 0; b < 32; ++b)
    {
        setStep((uint8_t)(b * 4), (int8_t)(b - 16), (uint8_t)(b * 4));
        // Offsets advance by 37 and wrap at 512, so hits land at varied places while the previous
        // one may still sound.
        renderBlockWithHitAt((b * 37) % block, (uint8_t)(b % 2));
    }
    EXPECT_EQ(count.count(), 0u);
}

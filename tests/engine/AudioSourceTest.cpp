// The resampling voice: onset, pitch, per-hit gain and pan, and no allocation while it renders.
#include <cmath>

#include "engine/SampleVoiceTestSupport.h"
#include "engine/track/KXSampleLevels.h"
#include "testing/AllocationCounter.h"

using namespace sample_test;

using AudioSourceTest = VoiceFixture;

namespace
{
int firstNonZero(const juce::AudioBuffer<float>& b, int ch = 0)
{
    for (int j = 0; j < b.getNumSamples(); ++j)
        if (b.getSample(ch, j) != 0.0f)
            return j;
    return -1;
}

int lastAbove(const juce::AudioBuffer<float>& b, float threshold)
{
    for (int j = b.getNumSamples(); --j >= 0;)
        if (std::abs(b.getSample(0, j)) > threshold)
            return j;
    return -1;
}

// Keeps the voice on its wide or its narrow paths while it lives.
struct WidePath
{
    explicit WidePath(bool wide) { KXAudioSource::allowWideRegisters(wide); }
    ~WidePath() { KXAudioSource::allowWideRegisters(true); }
};
} // namespace

TEST_F(AudioSourceTest, HitStartsExactlyAtTheTriggeredSample)
{
    loadAudio(impulse(2000));
    for (double ratio : {1.0, 2.0, 0.5, 3.7})
        for (int offset : {0, 1, 10, 505})
        {
            hit(ratio);
            juce::AudioBuffer<float> block(2, 512);
            block.clear();
            source.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, offset, 512 - offset));
            EXPECT_EQ(firstNonZero(block), offset) << "ratio " << ratio << " offset " << offset;
            EXPECT_EQ(firstNonZero(block, 1), offset);
        }
}

TEST_F(AudioSourceTest, PitchScalesTheLengthOfTheHit)
{
    loadAudio(constant(4000, 0.5f));
    for (int semitones : {-12, 0, 7, 12, 24})
    {
        const double ratio = KXAudioSource::hitRatio(hostRate, hostRate, semitones);
        hit(ratio);
        const auto out = render(16384);
        const double expected = 4000.0 / ratio;
        EXPECT_NEAR(lastAbove(out, 1e-3f) + 1, expected, 24.0) << semitones;
    }
}

TEST_F(AudioSourceTest, RatioFollowsFileRateHostRateAndPitch)
{
    struct Case
    {
        double file, host;
        int semitones;
        double ratio;
    };
    for (auto c : {Case{48000, 44100, 12, 48000.0 / 44100 * 2}, Case{44100, 44100, 0, 1.0},
                   Case{44100, 44100, -12, 0.5}, Case{44100, 0, 0, 1.0}})
        EXPECT_NEAR(KXAudioSource::hitRatio(c.file, c.host, c.semitones), c.ratio, 1e-9);
}

TEST_F(AudioSourceTest, GainAndPanWeighTheChannels)
{
    struct Case
    {
        float gain, pan, left, right;
    };
    for (auto c : {Case{1.0f, 0.0f, 1.0f, 1.0f}, Case{1.0f, 0.5f, 0.5f, 1.0f}, Case{1.0f, -1.0f, 1.0f, 0.0f},
                   Case{0.254f, -0.5f, 0.254f, 0.127f}, Case{0.0f, 0.0f, 0.0f, 0.0f}})
    {
        loadAudio(constant(2000, 0.5f));
        hit(1.0, c.gain, c.pan);
        const auto out = render(256);
        EXPECT_FLOAT_EQ(out.getSample(0, 100), 0.5f * c.left) << c.gain << " " << c.pan;
        EXPECT_FLOAT_EQ(out.getSample(1, 100), 0.5f * c.right) << c.gain << " " << c.pan;
    }
}

TEST_F(AudioSourceTest, BlocksLargerThanPreparedStillRenderWhole)
{
    loadAudio(constant(4000, 0.5f), 64);
    hit(1.0);
    const auto out = render(3000, 1000);
    EXPECT_FLOAT_EQ(out.getSample(0, 2999), 0.5f);
}

// The voice resamples with its own version of the framework resampler's algorithm (a plain copy at
// its own pitch); it must give the framework's samples to within -100 dB (the low-pass and the
// interpolation round differently), including the region-end declick and fades, which depend on the
// pieces the sample is read in (the look-ahead and the wrap of its ring).
TEST_F(AudioSourceTest, RendersAsTheFrameworkResamplerAtEveryRatio)
{
    juce::Random random(11);
    juce::AudioBuffer<float> audio(2, 9000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample(ch, i, random.nextFloat() - 0.5f);
    loadAudio(audio, 512);

    TestVoice plainVoice{formats};
    ASSERT_TRUE(plainVoice.load(temp.file("voice.wav")));
    juce::ResamplingAudioSource plain(&plainVoice, false, 2);
    plain.setResamplingRatio(8.0); // sized as the voice sizes its resampler for blocks of 512
    plain.prepareToPlay(512, hostRate);

    struct Case
    {
        double start, end, fadeIn, fadeOut;
        bool reversed;
    };
    // The voice has wide paths where the processor allows them and narrow ones: both are checked.
    for (bool wide : {true, false})
        for (const auto& c : {Case{0.0, 1.0, 0.0, 0.0, false}, Case{0.1, 0.77, 0.05, 0.2, false},
                              Case{0.23, 0.91, 0.0, 0.1, true}})
            for (double ratio : {1.0, 0.5, 0.8, 1.00005, 1.3, 2.7, std::pow(2.0, -6.0 / 12.0),
                                 std::pow(2.0, 5.0 / 12.0), 1.0 / 32.0, 0.9998, 1.0002, 3.9})
            {
                const WidePath path(wide);
                const int offset = ratio < 1.0 ? 7 : 0;
                for (auto* v : {&voice, &plainVoice})
                {
                    v->setRegion(c.start, c.end);
                    v->setFades(c.fadeIn, c.fadeOut);
                    v->setReversed(c.reversed);
                    v->restartHit();
                }
                source.startHit(ratio, 1.0f, 0.0f);
                plain.setResamplingRatio(ratio);
                plain.flushBuffers();

                // Uneven blocks, past the region end and across the wrap of the look-ahead ring.
                juce::AudioBuffer<float> mine(2, 389), theirs(2, 389);
                for (int pos = 0; pos < 12000; pos += 389 - offset)
                {
                    mine.clear();
                    theirs.clear();
                    source.getNextAudioBlock(juce::AudioSourceChannelInfo(&mine, offset, 389 - offset));
                    plain.getNextAudioBlock(juce::AudioSourceChannelInfo(&theirs, offset, 389 - offset));
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < 389; ++i)
                            ASSERT_NEAR(mine.getSample(ch, i), theirs.getSample(ch, i), 1.0e-5f)
                                << "case from " << c.start << ", ratio " << ratio << ", sample " << pos + i
                                << (wide ? ", wide" : ", narrow");
                }
            }
}

// Hits and steady rendering at every pitch, up to the highest ratio the voice accepts, and with host
// blocks larger than announced, must not touch the heap.
TEST_F(AudioSourceTest, RenderingAndHitsDoNotAllocate)
{
    loadAudio(constant(44100, 0.5f, 2), 512);
    const double highest = KXAudioSource::hitRatio(96000.0, hostRate, 24 + 127 - 60);
    juce::AudioBuffer<float> block(2, 2048);
    testing_support::ScopedAllocationCount count;
    for (double ratio : {1.0, 0.01, 2.0, highest, KXAudioSource::maxRatio, 1e9})
        for (int b = 0; b < (ratio > highest ? 3 : 24); ++b)
        {
            if (b % 8 == 0)
                hit(ratio, 0.8f, 0.3f);
            block.clear();
            source.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, b % 5 == 0 ? 2048 : 512));
        }
    EXPECT_EQ(count.count(), 0u);
}

// A new file installed while the voice is prepared is taken up without new buffers.
TEST_F(AudioSourceTest, ReattachingANewFileDoesNotAllocate)
{
    loadAudio(constant(1000, 0.5f));
    ASSERT_TRUE(voice.load(writeWav(temp.file("second.wav"), constant(1000, 0.25f))));
    voice.releaseResources(); // as a file change leaves it
    juce::AudioBuffer<float> block(2, 512);
    {
        testing_support::ScopedAllocationCount count;
        source.reattachSample();
        hit(1.0);
        block.clear();
        source.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, 512));
        EXPECT_EQ(count.count(), 0u);
    }
    EXPECT_TRUE(voice.isPrepared());
    EXPECT_FLOAT_EQ(block.getSample(0, 10), 0.25f);
}

namespace
{
// A voice that counts the input samples the resampler asks of it.
class CountingVoice : public TestVoice
{
public:
    using TestVoice::TestVoice;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override
    {
        samplesRead += info.numSamples;
        TestVoice::getNextAudioBlock(info);
    }
    int64_t samplesRead = 0;
};

double rms(const juce::AudioBuffer<float>& b, int from)
{
    double sum = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
        sum += (double)b.getSample(0, i) * b.getSample(0, i);
    return std::sqrt(sum / std::max(1, b.getNumSamples() - from));
}
} // namespace

// Pitched far up, or over a file at a very high rate, a voice reads a copy of the file at a lower
// rate: a bounded number of input samples per output sample whatever the ratio, while the hit keeps
// its length and its level.
TEST_F(AudioSourceTest, ReadsABoundedNumberOfInputSamplesPerOutputSample)
{
    constexpr int fileLength = 384000; // a second at 384 kHz
    CountingVoice counted{formats};
    ASSERT_TRUE(counted.load(writeWav(temp.file("fast.wav"), constant(fileLength, 0.5f, 2), 384000.0)));
    KXAudioSource fast{counted};
    fast.prepareToPlay(512, hostRate);

    constexpr int total = 4096;
    const double pitch127 = KXAudioSource::hitRatio(384000.0, hostRate, 127 - 60);
    for (double ratio : {5.0, 37.3, pitch127, KXAudioSource::maxRatio})
    {
        counted.restartHit();
        fast.startHit(ratio, 1.0f, 0.0f);
        counted.samplesRead = 0;
        const auto out = renderFrom(fast, total, 512);

        EXPECT_LE(counted.samplesRead, (int64_t)(KXSampleLevels::maxReadRatio * total) + 64) << ratio;
        const double length = std::min<double>(total, fileLength / ratio);
        EXPECT_NEAR(lastAbove(out, 0.25f) + 1, length, 8.0 + 0.02 * length) << ratio;
        EXPECT_NEAR(out.getSample(0, (int)length / 2), 0.5f, 0.01f) << ratio;
        EXPECT_NEAR(out.getSample(1, (int)length / 2), 0.5f, 0.01f) << ratio;
    }
}

// Far above its own pitch a voice reads a decimated copy instead of low-passing the whole file
// itself. A stepped sweep of sines against the framework resampler: what lies in the output's band
// keeps its level, and what can only fold back into it (aliasing) comes out no louder.
TEST_F(AudioSourceTest, DecimatedCopiesAliasNoMoreThanTheFrameworkResampler)
{
    constexpr int length = 1 << 17;
    for (double ratio : {6.0, 12.0, 40.0})
        for (double cycles : {0.1, 0.3, 1.2, 2.0, 3.0, 4.5}) // per output sample's band, 0.5 / ratio
        {
            const double frequency = cycles * 0.5 / ratio; // of the file's rate
            if (frequency >= 0.5)
                continue;
            juce::AudioBuffer<float> sine(1, length);
            for (int i = 0; i < length; ++i)
                sine.setSample(0, i,
                               0.5f * (float)std::sin(juce::MathConstants<double>::twoPi * frequency * i));
            loadAudio(sine, 512);

            TestVoice plainVoice{formats};
            ASSERT_TRUE(plainVoice.load(temp.file("voice.wav")));
            juce::ResamplingAudioSource plain(&plainVoice, false, 2);
            plain.setResamplingRatio(ratio);
            plain.prepareToPlay(512, hostRate);
            plainVoice.restartHit();
            plain.flushBuffers();
            hit(ratio);

            const int total = std::min(4096, (int)(length / ratio) - 64);
            const auto mine = render(total);
            const auto theirs = renderFrom(plain, total, 512);
            const double ours = rms(mine, 256), framework = rms(theirs, 256);
            if (cycles < 1.0)
                EXPECT_NEAR(ours / framework, 1.0, 0.06) << "ratio " << ratio << ", passing " << cycles;
            else
                EXPECT_LE(ours, std::max(framework * 1.06, 1e-5))
                    << "ratio " << ratio << ", folding " << cycles;
        }
}

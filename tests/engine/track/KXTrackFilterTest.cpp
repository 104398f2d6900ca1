#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>
#include <utility>

#include "engine/track/KXTrackFilter.h"
#include "testing/AllocationCounter.h"

namespace
{
void fillSine(juce::AudioBuffer<float>& buffer, double frequency, double sampleRate, int64_t offset)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i,
                             (float)std::sin(2.0 * juce::MathConstants<double>::pi * frequency *
                                             (double)(offset + i) / sampleRate));
}

// RMS of the filter's output for a sine, measured after the filter has settled.
double filteredRms(KXFilterType type, double sineFrequency, double sampleRate = 44100.0)
{
    KXTrackFilter filter;
    filter.setType(type);
    filter.setFrequency(1000.0f);
    filter.setResonance(1.0f);
    filter.setActive(true);
    filter.prepare(sampleRate, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    double sum = 0.0;
    int counted = 0;
    for (int block = 0; block < 40; ++block)
    {
        fillSine(buffer, sineFrequency, sampleRate, (int64_t)block * 512);
        filter.process(buffer);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float left = buffer.getSample(0, i);
            const float right = buffer.getSample(1, i);
            EXPECT_TRUE(std::isfinite(left) && std::isfinite(right));
            EXPECT_EQ(left, right);
            if (block >= 20)
            {
                sum += (double)left * left;
                ++counted;
            }
        }
    }
    return std::sqrt(sum / counted);
}
} // namespace

TEST(KXTrackFilter, CutoffIsKeptBetweenTwentyHertzAndJustBelowNyquist)
{
    KXTrackFilter filter;
    filter.prepare(44100.0, 512);

    filter.setFrequency(30000.0f);
    EXPECT_EQ(filter.getFrequency(), 30000.0f);
    EXPECT_EQ(filter.getCutoffTarget(), 22049.0f);

    filter.setFrequency(10.0f);
    EXPECT_EQ(filter.getCutoffTarget(), 20.0f);

    filter.setFrequency(-5.0f);
    EXPECT_EQ(filter.getCutoffTarget(), 20.0f);

    filter.setFrequency(30000.0f);
    filter.prepare(48000.0, 256);
    EXPECT_EQ(filter.getCutoffTarget(), 23999.0f);
    EXPECT_EQ(filter.getCurrentCutoff(), 23999.0f);

    filter.setResonance(0.5f);
    EXPECT_EQ(filter.getResonance(), 0.5f);
    EXPECT_EQ(filter.getResonanceTarget(), 1.0f);
}

TEST(KXTrackFilter, ExtremeCutoffsStayFinite)
{
    for (float hertz : {0.0f, 10.0f, 20.0f, 22049.0f, 1.0e9f})
    {
        KXTrackFilter filter;
        filter.setFrequency(hertz);
        filter.setResonance(15.0f);
        filter.setActive(true);
        filter.prepare(44100.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        for (int block = 0; block < 50; ++block)
        {
            fillSine(buffer, 440.0, 44100.0, block * 64);
            filter.process(buffer);
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(0, i))) << hertz;
        }
    }
}

TEST(KXTrackFilter, CrossFadeTakesFiveMillisecondsInSixteenSampleSteps)
{
    struct Case
    {
        double sampleRate;
        int rampLength;
    };
    for (const Case c : {Case{44100.0, 220}, Case{48000.0, 239}})
    {
        EXPECT_EQ(KXTrackFilter::rampLengthFor(c.sampleRate), c.rampLength);

        KXTrackFilter filter;
        filter.setFrequency(1000.0f);
        filter.prepare(c.sampleRate, 512);
        EXPECT_EQ(filter.getRampLength(), c.rampLength);
        EXPECT_EQ(filter.getCurrentMix(), 0.0f);

        filter.setActive(true);
        EXPECT_EQ(filter.getMixTarget(), 1.0f);

        // The mix is sampled at the start of each 16-sample sub-block.
        const int subBlocksToTarget = (c.rampLength + 15) / 16;
        juce::AudioBuffer<float> buffer(2, 16);
        float previous = -1.0f;
        for (int s = 0; s < subBlocksToTarget; ++s)
        {
            EXPECT_LT(filter.getCurrentMix(), 1.0f) << c.sampleRate << " sub-block " << s;
            EXPECT_GT(filter.getCurrentMix(), previous);
            previous = filter.getCurrentMix();
            fillSine(buffer, 5000.0, c.sampleRate, s * 16);
            filter.process(buffer);
        }
        EXPECT_EQ(filter.getCurrentMix(), 1.0f) << c.sampleRate;
    }
}

// A host that changes the sample rate prepares the filter again with the settings unchanged: the
// cutoff stays the same frequency in hertz at the new rate.
TEST(KXTrackFilter, ANewSampleRateKeepsTheCutoffInHertz)
{
    KXTrackFilter moved, fresh;
    for (auto* f : {&moved, &fresh})
    {
        f->setType(FilterLowPass);
        f->setFrequency(1000.0f);
        f->setResonance(2.0f);
        f->setActive(true);
    }
    juce::AudioBuffer<float> a(2, 256), b(2, 256);
    moved.prepare(44100.0, 256);
    for (int block = 0; block < 4; ++block)
    {
        fillSine(a, 3000.0, 44100.0, block * 256);
        moved.process(a);
    }

    moved.prepare(96000.0, 256);
    fresh.prepare(96000.0, 256);
    for (int block = 0; block < 4; ++block)
    {
        fillSine(a, 3000.0, 96000.0, block * 256);
        b.makeCopyOf(a);
        moved.process(a);
        fresh.process(b);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(a.getSample(ch, i), b.getSample(ch, i)) << block << " " << ch << " " << i;
    }
}

TEST(KXTrackFilter, OffAndSettledLeavesTheSignalUntouched)
{
    KXTrackFilter filter;
    filter.setFrequency(200.0f);
    filter.setActive(true);
    filter.prepare(44100.0, 100);
    filter.setActive(false);

    juce::AudioBuffer<float> buffer(2, 100), input(2, 100);
    for (int block = 0; block < 4; ++block)
    {
        fillSine(buffer, 3000.0, 44100.0, block * 100);
        filter.process(buffer);
    }
    EXPECT_EQ(filter.getCurrentMix(), 0.0f);

    // A block of 100 is six sub-blocks of 16 and one of 4: all dry now.
    fillSine(buffer, 3000.0, 44100.0, 400);
    input.makeCopyOf(buffer);
    filter.process(buffer);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(buffer.getSample(0, i), input.getSample(0, i));
}

TEST(KXTrackFilter, LowBandAndHighPassAttenuateAsExpected)
{
    const double low = 100.0, mid = 1000.0, high = 10000.0;

    EXPECT_GT(filteredRms(FilterLowPass, low), 0.6);
    EXPECT_LT(filteredRms(FilterLowPass, high), 0.05);

    EXPECT_GT(filteredRms(FilterHighPass, high), 0.6);
    EXPECT_LT(filteredRms(FilterHighPass, low), 0.05);

    const double bandMid = filteredRms(FilterBandPass, mid);
    EXPECT_GT(bandMid, 0.4);
    EXPECT_LT(filteredRms(FilterBandPass, low), bandMid * 0.3);
    EXPECT_LT(filteredRms(FilterBandPass, high), bandMid * 0.3);
}

TEST(KXTrackFilter, CutoffMovesMultiplicatively)
{
    KXTrackFilter filter;
    filter.setFrequency(100.0f);
    filter.prepare(44100.0, 512);
    filter.setFrequency(10000.0f);

    juce::AudioBuffer<float> buffer(2, 110);
    buffer.clear();
    filter.process(buffer); // half of the 220-sample ramp
    EXPECT_NEAR(filter.getCurrentCutoff(), 1000.0f, 1.0f);
}

// The cutoff's own ramp keeps factor^n between steps; it moves exactly as the framework's
// multiplicative smoothed value does, through retargets in mid-ramp, odd step lengths, steps of
// nothing, ramps run out and a ramp length of 0.
TEST(KXTrackFilter, CutoffRampMatchesTheFrameworkSmoothedValue)
{
    juce::Random random(7);
    for (int rampLength : {220, 239, 1, 0})
    {
        KXMultiplicativeRamp ours(150.0f);
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> theirs(150.0f);
        ours.reset(rampLength);
        theirs.reset(rampLength);
        for (int op = 0; op < 4000; ++op)
        {
            const int choice = random.nextInt(10);
            if (choice == 0)
            {
                const float target = 20.0f + 20000.0f * random.nextFloat();
                ours.setTargetValue(target);
                theirs.setTargetValue(target);
            }
            else if (choice == 1)
            {
                ours.setTargetValue(ours.getTargetValue());
                theirs.setTargetValue(theirs.getTargetValue());
            }
            else
            {
                const int n = choice < 8 ? 16 : random.nextInt(40);
                EXPECT_EQ(ours.skip(n), theirs.skip(n)) << rampLength << " " << op;
            }
            ASSERT_EQ(ours.getCurrentValue(), theirs.getCurrentValue()) << rampLength << " " << op;
            ASSERT_EQ(ours.getTargetValue(), theirs.getTargetValue()) << rampLength << " " << op;
            ASSERT_EQ(ours.isSmoothing(), theirs.isSmoothing()) << rampLength << " " << op;
        }
    }
}

// A value set without any lock moves the ramp from the next block, without allocating.
TEST(KXTrackFilter, SetValuesMoveTheRampFromTheNextBlock)
{
    KXTrackFilter filter;
    filter.setFrequency(100.0f);
    filter.prepare(44100.0, 512);
    filter.setFrequency(10000.0f);
    filter.setResonance(4.0f);
    EXPECT_EQ(filter.getFrequency(), 10000.0f);
    EXPECT_EQ(filter.getResonance(), 4.0f);

    juce::AudioBuffer<float> buffer(2, 110);
    buffer.clear();
    testing_support::ScopedAllocationCount count;
    filter.process(buffer); // half of the 220-sample ramp
    EXPECT_EQ(count.count(), 0u);
    EXPECT_NEAR(filter.getCurrentCutoff(), 1000.0f, 1.0f);
    EXPECT_EQ(filter.getResonanceTarget(), 4.0f);
}

// The editor's setters and the audio thread share no lock: a setter never makes a block wait, and
// whatever was set last is what the next block takes up.
TEST(KXTrackFilter, SettersFromAnotherThreadAreTakenUpByTheNextBlock)
{
    KXTrackFilter filter;
    filter.setActive(true);
    filter.prepare(44100.0, 64);

    std::atomic<bool> done{false};
    std::thread editor(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                filter.setFrequency(200.0f + (float)(i % 50) * 100.0f);
                filter.setResonance(1.0f + (float)(i % 7));
                filter.setType((KXFilterType)(i % 3));
                filter.setActive(i % 2 == 0);
            }
            filter.setFrequency(3000.0f);
            filter.setResonance(2.0f);
            filter.setType(FilterHighPass);
            filter.setActive(true);
            done = true;
        });

    juce::AudioBuffer<float> buffer(2, 64);
    int64_t offset = 0;
    while (!done)
    {
        fillSine(buffer, 440.0, 44100.0, offset);
        offset += 64;
        filter.process(buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    editor.join();

    // Long enough for every ramp to end: the last values hold, a 3 kHz high pass takes 440 Hz away.
    double sum = 0.0;
    for (int block = 0; block < 40; ++block, offset += 64)
    {
        fillSine(buffer, 440.0, 44100.0, offset);
        filter.process(buffer);
        if (block >= 30)
            for (int i = 0; i < 64; ++i)
                sum += (double)buffer.getSample(0, i) * buffer.getSample(0, i);
    }
    EXPECT_EQ(filter.getCurrentCutoff(), 3000.0f);
    EXPECT_EQ(filter.getCurrentMix(), 1.0f);
    EXPECT_EQ(filter.getType(), FilterHighPass);
    EXPECT_LT(std::sqrt(sum / 640.0), 0.1);
}

TEST(KXTrackFilter, ProcessDoesNotAllocate)
{
    KXTrackFilter filter;
    filter.prepare(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    fillSine(buffer, 440.0, 44100.0, 0);

    testing_support::ScopedAllocationCount count;
    filter.setActive(true);
    filter.setFrequency(800.0f);
    filter.setResonance(4.0f);
    filter.setType(FilterBandPass);
    filter.process(buffer);
    filter.process(buffer);
    EXPECT_EQ(count.count(), 0u);
}

// The filter's core is the framework's TPT state-variable filter rearranged for speed: it must agree
// with the framework's filter computed in double precision to float rounding, at rest and with the
// parameters moving, for every type and up to just below Nyquist (where the framework's single-
// precision filter itself strays far more).
TEST(KXTrackFilter, CoreMatchesTheFrameworkFilter)
{
    struct Case
    {
        KXFilterType type;
        juce::dsp::StateVariableTPTFilterType juceType;
        float cutoff, resonance;
    };
    const Case cases[] = {
        {FilterLowPass, juce::dsp::StateVariableTPTFilterType::lowpass, 20.0f, 1.0f},
        {FilterLowPass, juce::dsp::StateVariableTPTFilterType::lowpass, 1200.0f, 8.0f},
        {FilterBandPass, juce::dsp::StateVariableTPTFilterType::bandpass, 2500.0f, 3.0f},
        {FilterHighPass, juce::dsp::StateVariableTPTFilterType::highpass, 60.0f, 1.0f},
        {FilterHighPass, juce::dsp::StateVariableTPTFilterType::highpass, 23999.0f, 2.0f},
        {FilterHighPass, juce::dsp::StateVariableTPTFilterType::highpass, 15000.0f, 1.0f},
        {FilterLowPass, juce::dsp::StateVariableTPTFilterType::lowpass, 23000.0f, 1.0f},
        {FilterBandPass, juce::dsp::StateVariableTPTFilterType::bandpass, 20000.0f, 4.0f},
    };
    juce::Random random(5);
    for (const auto& c : cases)
    {
        KXTrackFilter::Core core;
        juce::dsp::StateVariableTPTFilter<double> reference;
        reference.prepare({48000.0, 64, 2});
        reference.setType(c.juceType);
        core.reset();

        juce::AudioBuffer<float> ours(2, 64);
        juce::AudioBuffer<double> theirs(2, 64);
        double worst = 0.0, peak = 0.0;
        for (int block = 0; block < 200; ++block)
        {
            // The second half moves the cutoff every block, as a ramp does.
            const float cutoff =
                block < 100 ? c.cutoff : std::min(23999.0f, c.cutoff * (1.0f + 0.01f * (float)(block - 100)));
            core.setParameters(cutoff, c.resonance, 48000.0);
            reference.setCutoffFrequency(cutoff);
            reference.setResonance(c.resonance);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    ours.setSample(ch, i, random.nextFloat() - 0.5f);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    theirs.setSample(ch, i, ours.getSample(ch, i));

            core.process(c.type, ours.getWritePointer(0), ours.getWritePointer(1), 64);
            juce::dsp::AudioBlock<double> view(theirs);
            reference.process(juce::dsp::ProcessContextReplacing<double>(view));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                {
                    worst =
                        std::max(worst, (double)std::abs(ours.getSample(ch, i) - theirs.getSample(ch, i)));
                    peak = std::max(peak, (double)std::abs(theirs.getSample(ch, i)));
                }
        }
        EXPECT_LT(worst, 2e-5 * std::max(1.0, peak)) << "type " << (int)c.type << ", cutoff " << c.cutoff;
    }
}

// Off and faded out, the filter stops running and forgets its state: switching it on again sounds
// as a filter that never ran.
TEST(KXTrackFilter, SwitchingOnAfterRestingOffStartsClean)
{
    juce::AudioBuffer<float> buffer(2, 128), fresh(2, 128);
    KXTrackFilter rested, unused;
    for (auto* f : {&rested, &unused})
    {
        f->setFrequency(300.0f);
        f->setResonance(6.0f);
    }
    rested.setActive(true);
    rested.prepare(44100.0, 128);
    unused.prepare(44100.0, 128);

    rested.setActive(false);
    for (int block = 0; block < 8; ++block)
    {
        fillSine(buffer, 310.0, 44100.0, block * 128);
        rested.process(buffer);
    }
    ASSERT_EQ(rested.getCurrentMix(), 0.0f);

    rested.setActive(true);
    unused.setActive(true);
    for (int block = 0; block < 4; ++block)
    {
        fillSine(buffer, 500.0, 44100.0, block * 128);
        fresh.makeCopyOf(buffer);
        rested.process(buffer);
        unused.process(fresh);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(buffer.getSample(0, i), fresh.getSample(0, i)) << block << " " << i;
    }
}

// At rest the core takes whole groups of four samples in one step and the rest one by one: on eight
// lanes with fused products where the processor has AVX2 and FMA, else the four-lane step (SSE2 or
// plain floats). However a run is split,
// for one or two channels, each type and cutoffs from 20 Hz to just below Nyquist, both the full
// core and its four-sample form agree with the framework's filter in double and with the per-sample
// recursion, the four-sample SIMD step gives the same bits as its plain-float form, and a single
// channel sounds as the left of a pair.
TEST(KXTrackFilter, BlockedCoreMatchesThePerSampleRecursion)
{
    using JuceType = juce::dsp::StateVariableTPTFilterType;
    const std::pair<KXFilterType, JuceType> types[] = {{FilterLowPass, JuceType::lowpass},
                                                       {FilterBandPass, JuceType::bandpass},
                                                       {FilterHighPass, JuceType::highpass}};
    struct Setting
    {
        float cutoff, resonance;
    };
    const Setting settings[] = {{20.0f, 1.0f},     {20.0f, 15.0f},   {440.0f, 15.0f},  {3000.0f, 2.0f},
                                {12000.0f, 15.0f}, {23000.0f, 1.0f}, {23999.0f, 1.0f}, {23999.0f, 15.0f}};
    const int lengths[] = {1, 3, 5, 17, 64, 65};
    constexpr int numLengths = (int)std::size(lengths);

    juce::Random random(17);
    for (const auto& [type, juceType] : types)
        for (const auto& s : settings)
        {
            // full: process; quad: the four-sample step alone, and its plain-float form.
            KXTrackFilter::Core full, fullMono, quad, quadMono, portable, bySample;
            for (auto* core : {&full, &fullMono, &quad, &quadMono, &portable, &bySample})
            {
                core->reset();
                core->setParameters(s.cutoff, s.resonance, 48000.0);
            }
            juce::dsp::StateVariableTPTFilter<double> reference;
            reference.prepare({48000.0, 65, 2});
            reference.setType(juceType);
            reference.setCutoffFrequency(s.cutoff);
            reference.setResonance(s.resonance);

            double fromReference = 0.0, fromBySample = 0.0, peak = 0.0;
            for (int run = 0; run < 120; ++run)
            {
                const int n = lengths[run % numLengths];
                float x[2][65], yFull[2][65], yQuad[2][65], yPortable[2][65], yBySample[2][65];
                float yFullMono[65], yQuadMono[65];
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        x[ch][i] = yFull[ch][i] = yQuad[ch][i] = yPortable[ch][i] = yBySample[ch][i] =
                            random.nextFloat() - 0.5f;
                std::copy(x[0], x[0] + n, yFullMono);
                std::copy(x[0], x[0] + n, yQuadMono);

                full.process(type, yFull[0], yFull[1], n);
                fullMono.process(type, yFullMono, nullptr, n);
                quad.processFourLane(type, yQuad[0], yQuad[1], n);
                quadMono.processFourLane(type, yQuadMono, nullptr, n);
                portable.processPortable(type, yPortable[0], yPortable[1], n);
                bySample.processBySample(type, yBySample[0], yBySample[1], n);
                for (auto* core : {&full, &fullMono, &quad, &quadMono, &portable, &bySample})
                    core->snapToZero();

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const double expected = reference.processSample(ch, x[ch][i]);
                        ASSERT_EQ(yQuad[ch][i], yPortable[ch][i]) << "run " << run << ", sample " << i;
                        if (ch == 0)
                        {
                            ASSERT_EQ(yFullMono[i], yFull[0][i]) << "run " << run << ", sample " << i;
                            ASSERT_EQ(yQuadMono[i], yQuad[0][i]) << "run " << run << ", sample " << i;
                        }
                        for (const float y : {yFull[ch][i], yQuad[ch][i]})
                        {
                            fromReference = std::max(fromReference, std::abs(y - expected));
                            fromBySample = std::max(fromBySample, (double)std::abs(y - yBySample[ch][i]));
                        }
                        peak = std::max(peak, std::abs(expected));
                    }
            }
            const auto where = testing::Message() << "type " << (int)type << ", cutoff " << s.cutoff
                                                  << ", resonance " << s.resonance;
            // Within float rounding of the output's own scale, even near Nyquist where it is tiny.
            EXPECT_LT(fromReference, 1e-5 * peak) << where;
            EXPECT_LT(fromBySample, 1e-5 * peak) << where;
        }
}

// A long run at the extremes: a second of noise, then silence. The ringing never grows and dies
// away, and the states end at exact zero instead of lingering among denormals. Just below Nyquist
// the poles lie so close to the unit circle that the ringing outlasts the run: there it only has to
// keep decaying.
TEST(KXTrackFilter, BlockedCoreDecaysToExactSilence)
{
    struct Setting
    {
        float cutoff, resonance;
        bool silentInTime;
    };
    const Setting settings[] = {{20.0f, 15.0f, true},
                                {1000.0f, 15.0f, true},
                                {23000.0f, 15.0f, true},
                                {23999.0f, 1.0f, false},
                                {23999.0f, 15.0f, false}};
    for (const auto type : {FilterLowPass, FilterBandPass, FilterHighPass})
        for (const auto& s : settings)
        {
            const auto where = testing::Message() << "type " << (int)type << ", cutoff " << s.cutoff;
            KXTrackFilter::Core core;
            core.reset();
            core.setParameters(s.cutoff, s.resonance, 48000.0);

            // Blocks of 61 samples: fifteen groups of four and one left over.
            constexpr int blockSize = 61, blocksPerSecond = 48000 / blockSize;
            juce::Random random(23);
            float block[2][blockSize];
            float firstQuietPeak = 0.0f, lastPeak = 0.0f;
            bool lastBlockSilent = false;
            for (int second = 0; second < 13; ++second)
            {
                float peak = 0.0f;
                for (int n = 0; n < blocksPerSecond; ++n)
                {
                    for (auto& channel : block)
                        for (auto& v : channel)
                            v = second == 0 ? random.nextFloat() - 0.5f : 0.0f;
                    core.process(type, block[0], block[1], blockSize);
                    core.snapToZero();

                    lastBlockSilent = true;
                    for (const auto& channel : block)
                        for (const float v : channel)
                        {
                            ASSERT_TRUE(std::isfinite(v)) << where;
                            peak = std::max(peak, std::abs(v));
                            lastBlockSilent = lastBlockSilent && v == 0.0f;
                        }
                }
                // Loud at the resonance, but bounded; after the noise no second rings louder than
                // the first.
                ASSERT_LT(peak, 16.0f) << where;
                if (second == 1)
                    firstQuietPeak = peak;
                if (second > 0)
                {
                    ASSERT_LE(peak, std::max(firstQuietPeak, 1e-9f)) << where << ", second " << second;
                }
                lastPeak = peak;
            }
            EXPECT_LE(lastPeak, firstQuietPeak * 0.5f) << where;
            if (!s.silentInTime)
                continue;
            EXPECT_TRUE(lastBlockSilent) << where;
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ(core.s1[ch], 0.0f) << where;
                EXPECT_EQ(core.s2[ch], 0.0f) << where;
            }
        }
}

namespace
{
// The live track's separate output pass, as a reference: each sample times the gains in order,
// then the peak measured one sample at a time up to the vector boundary, in vector lanes after it.
float weighAndMeasureAfter(float* d, int n, const KXTrackFilter::OutputGains& gains, int ch)
{
    using Vec = juce::dsp::SIMDRegister<float>;
    if (gains.ramped)
    {
        juce::AudioBuffer<float> channel(&d, 1, n);
        channel.applyGainRamp(0, 0, n, gains.rampFrom, gains.rampTo);
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < gains.numGains[ch]; ++k)
            d[i] *= gains.gains[ch][k];
    float low = std::numeric_limits<float>::infinity(), high = -low;
    const int head = std::min(n, (int)(Vec::getNextSIMDAlignedPtr(d) - d));
    int i = 0;
    for (; i < head; ++i)
        low = std::min(low, d[i]), high = std::max(high, d[i]);
    if (n - i >= (int)Vec::size())
    {
        Vec lows = Vec::expand(low), highs = Vec::expand(high);
        for (; i + (int)Vec::size() <= n; i += (int)Vec::size())
        {
            const auto v = Vec::fromRawArray(d + i);
            lows = Vec::min(lows, v);
            highs = Vec::max(highs, v);
        }
        for (size_t j = 0; j < Vec::size(); ++j)
            low = std::min(low, lows.get(j)), high = std::max(high, highs.get(j));
    }
    for (; i < n; ++i)
        low = std::min(low, d[i]), high = std::max(high, d[i]);
    return juce::jmax(low, -low, high, -high);
}

uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
} // namespace

// The output stage taken along with the filter gives the very bits of the separate pass: samples
// and peaks, for each filter type, gain set (a steady volume or the buffer's gain ramp, then pans),
// block length and channel alignment, with the filter at rest or its cutoff and resonance moving
// every block, and with silence, signed zeros, infinities and NaNs among the inputs.
TEST(KXTrackFilter, WeighedOutputMatchesTheSeparatePass)
{
    struct GainSet
    {
        float gains[2][2];
        int numGains[2];
        bool ramped;
        float from, to;
    };
    const GainSet gainSets[] = {{{{1.0f, 1.0f}, {1.0f, 1.0f}}, {0, 0}, false, 1.0f, 1.0f},
                                {{{0.7f, 1.0f}, {0.7f, 1.0f}}, {1, 1}, false, 1.0f, 1.0f},
                                {{{0.8f, 1.0f}, {0.8f, 0.36f}}, {1, 2}, false, 1.0f, 1.0f},
                                {{{0.42f, 1.0f}, {1.0f, 1.0f}}, {1, 0}, false, 1.0f, 1.0f},
                                {{{1.0f, 1.0f}, {1.0f, 1.0f}}, {0, 0}, true, 0.5f, 0.8f},
                                {{{1.0f, 1.0f}, {0.64f, 1.0f}}, {0, 1}, true, 0.93f, 0.21f},
                                {{{0.3f, 1.0f}, {1.0f, 1.0f}}, {1, 0}, true, 0.7f, 0.0f},
                                {{{0.0f, 1.0f}, {1.0f, 1.0f}}, {1, 0}, true, 0.0f, 0.45f}};
    const int lengths[] = {64, 61, 3, 128};
    int weighedBlocks = 0, weighedMoving = 0;
    for (const bool moving : {false, true})
        for (int type = 0; type < 3; ++type)
            for (const auto& set : gainSets)
                for (int length : lengths)
                    for (int offset = 0; offset < 4; ++offset)
                    {
                        KXTrackFilter fused, separate;
                        for (auto* f : {&fused, &separate})
                        {
                            f->setType((KXFilterType)type);
                            f->setFrequency(300.0f + 2000.0f * (float)type);
                            f->setResonance(2.0f);
                            f->setActive(true);
                            f->prepare(48000.0, 128);
                        }
                        // Channels placed off the vector boundary by 0..3 samples, each its own way.
                        std::vector<float> storage[2][2];
                        juce::Random random(length * 7 + offset);
                        for (int block = 0; block < 8; ++block)
                        {
                            float* channels[2][2];
                            for (int which = 0; which < 2; ++which)
                                for (int ch = 0; ch < 2; ++ch)
                                {
                                    storage[which][ch].assign((size_t)length + 8, 0.0f);
                                    auto* aligned = reinterpret_cast<float*>(
                                        (reinterpret_cast<uintptr_t>(storage[which][ch].data()) + 15) &
                                        ~(uintptr_t)15);
                                    channels[which][ch] = aligned + (offset + ch * block) % 4;
                                }
                            for (int ch = 0; ch < 2; ++ch)
                                for (int i = 0; i < length; ++i)
                                {
                                    float x = random.nextFloat() * 2.0f - 1.0f;
                                    if (block == 2)
                                        x = 0.0f; // the states decay to exact silence
                                    else if (block == 3)
                                        x = (i % 2 == 0) ? -0.0f : 0.0f;
                                    else if (block == 5 && i == length / 2)
                                        x = ch == 0 ? std::numeric_limits<float>::infinity()
                                                    : std::numeric_limits<float>::quiet_NaN();
                                    channels[0][ch][i] = channels[1][ch][i] = x;
                                }

                            if (moving)
                                for (auto* f : {&fused, &separate})
                                {
                                    f->setFrequency(block % 2 == 0 ? 4000.0f + 500.0f * (float)type : 900.0f);
                                    f->setResonance(block % 2 == 0 ? 3.0f : 1.5f);
                                }
                            KXTrackFilter::OutputGains output;
                            std::memcpy(output.gains, set.gains, sizeof set.gains);
                            std::memcpy(output.numGains, set.numGains, sizeof set.numGains);
                            output.ramped = set.ramped;
                            output.rampFrom = set.from;
                            output.rampTo = set.to;
                            juce::AudioBuffer<float> a(channels[0], 2, length), b(channels[1], 2, length);
                            const bool weighed = fused.process(a, output);
                            separate.process(b);
                            if (!weighed)
                                continue; // the caller weighs: nothing to compare
                            ++weighedBlocks;
                            weighedMoving +=
                                moving && fused.getCurrentCutoff() != fused.getCutoffTarget() ? 1 : 0;
                            for (int ch = 0; ch < 2; ++ch)
                            {
                                const float peak = weighAndMeasureAfter(channels[1][ch], length, output, ch);
                                EXPECT_EQ(bitsOf(peak), bitsOf(output.peaks[ch]))
                                    << moving << " " << type << " " << length << " " << offset << " " << block
                                    << " " << ch << " " << set.from << " " << set.to;
                                EXPECT_EQ(0, std::memcmp(channels[0][ch], channels[1][ch],
                                                         sizeof(float) * (size_t)length))
                                    << moving << " " << type << " " << length << " " << offset << " " << block
                                    << " " << ch << " " << set.from << " " << set.to;
                            }
                        }
                    }
    if (KXTrackFilter::Core::hasWideStep())
    {
        EXPECT_GT(weighedBlocks, 0);
        EXPECT_GT(weighedMoving, 0);
    }
}

// The eight-lane step's rows built on vectors of doubles are the very bits of the ones worked out a
// value at a time, for each type, over the whole range of cutoffs at several rates (Nyquist and the
// lowest cutoff are where rounding is most delicate) and across resonances.
TEST(KXTrackFilter, WideRowsOnVectorsMatchTheOnesWorkedOutValueByValue)
{
    if (!KXTrackFilter::Core::hasWideStep())
        GTEST_SKIP() << "no eight-lane step on this processor";
    juce::Random random(23);
    int compared = 0;
    for (const double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
        for (int type = 0; type < 3; ++type)
            for (int i = 0; i < 400; ++i)
            {
                // Geometric steps from the lowest cutoff to just below Nyquist, the ends included.
                const float top = KXTrackFilter::clampCutoff(1.0e9f, (float)rate);
                const float cutoff =
                    i == 0     ? KXTrackFilter::minimumCutoff
                    : i == 399 ? top
                               : KXTrackFilter::minimumCutoff *
                                     std::pow(top / KXTrackFilter::minimumCutoff, random.nextFloat());
                const float resonance = i % 5 == 0 ? 1.0f : 1.0f + 19.0f * random.nextFloat();
                const double g = (float)std::tan(juce::MathConstants<double>::pi * cutoff / rate);
                const double damping = (float)(1.0 / resonance);

                alignas(16) KXTrackFilter::Core::WideRows plain, vector;
                KXTrackFilter::Core::makeWideRows(g, damping, (KXFilterType)type, plain);
                ASSERT_TRUE(KXTrackFilter::Core::makeWideRowsVector(g, damping, (KXFilterType)type, vector));
                for (int r = 0; r < (int)std::size(plain); ++r)
                    for (int lane = 0; lane < 4; ++lane)
                        ASSERT_EQ(bitsOf(plain[r][lane]), bitsOf(vector[r][lane]))
                            << "rate " << rate << " type " << type << " cutoff " << cutoff << " resonance "
                            << resonance << " row " << r << " lane " << lane;
                ++compared;
            }
    EXPECT_EQ(compared, 5 * 3 * 400);
}

// While the cutoff and resonance move, the filter takes new coefficients at the start of every
// 16-sample sub-block and filters each sub-block with them; once both ramps have ended, the rest of
// the block is filtered alike. Driven by hand, the core does exactly that: the filter must give its
// very bits, stereo and mono, at any block length, and with the output stage taken along.
TEST(KXTrackFilter, MovingCutoffGivesTheBitsOfTheCoreTakenSubBlockBySubBlock)
{
    struct Case
    {
        double rate;
        int block;
        int channels;
        bool weighed;
    };
    const Case cases[] = {{48000.0, 64, 2, false}, {48000.0, 64, 2, true},   {44100.0, 61, 2, true},
                          {48000.0, 512, 2, true}, {96000.0, 100, 2, false}, {48000.0, 3, 2, true},
                          {44100.0, 64, 1, false}, {48000.0, 512, 1, false}};
    for (const auto& c : cases)
        for (int type = 0; type < 3; ++type)
        {
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.block << ", " << c.channels
                                            << " channels, type " << type << (c.weighed ? ", weighed" : ""));
            const auto rate = (float)c.rate;
            KXTrackFilter filter;
            filter.setType((KXFilterType)type);
            filter.setFrequency(1800.0f);
            filter.setResonance(1.3f);
            filter.setActive(true);
            filter.prepare(c.rate, c.block);

            // The same by hand: the framework's ramps and the core.
            const int rampLength = KXTrackFilter::rampLengthFor(c.rate);
            KXMultiplicativeRamp cutoff(1800.0f);
            juce::SmoothedValue<float> resonance(1.3f);
            cutoff.reset(rampLength);
            resonance.reset(rampLength);
            KXTrackFilter::Core core;
            core.reset();
            core.setParameters(1800.0f, 1.3f, c.rate);

            juce::Random random(c.block * 3 + type);
            juce::AudioBuffer<float> ours(c.channels, c.block), theirs(c.channels, c.block);
            float volume = 0.6f;
            int weighedBlocks = 0;
            for (int block = 0; block < 40; ++block)
            {
                // A host wobbling both values a little every block, now and then a leap.
                const float hertz = KXTrackFilter::clampCutoff(
                    block % 13 == 5 ? 9000.0f : 1800.0f * (1.0f + 0.02f * (random.nextFloat() - 0.5f)), rate);
                const float res = 1.3f + 0.05f * random.nextFloat();
                filter.setFrequency(hertz);
                filter.setResonance(res);
                cutoff.setTargetValue(hertz);
                resonance.setTargetValue(res);

                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < c.block; ++i)
                        ours.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
                theirs.makeCopyOf(ours);

                KXTrackFilter::OutputGains output;
                output.ramped = true;
                output.rampFrom = volume;
                output.rampTo = volume = 0.5f + 0.3f * random.nextFloat();
                output.gains[1][0] = 0.75f;
                output.numGains[1] = 1;
                const bool weighed = c.weighed ? filter.process(ours, output) : (filter.process(ours), false);

                for (int start = 0; start < c.block; start += KXTrackFilter::subBlockSize)
                {
                    const int k = std::min(KXTrackFilter::subBlockSize, c.block - start);
                    if (core.cutoff != cutoff.getCurrentValue() ||
                        core.resonance != resonance.getCurrentValue())
                        core.setParameters(cutoff.getCurrentValue(), resonance.getCurrentValue(), c.rate);
                    cutoff.skip(k);
                    resonance.skip(k);
                    core.process((KXFilterType)type, theirs.getWritePointer(0, start),
                                 c.channels > 1 ? theirs.getWritePointer(1, start) : nullptr, k);
                }
                core.snapToZero();

                weighedBlocks += weighed ? 1 : 0;
                for (int ch = 0; ch < c.channels; ++ch)
                {
                    if (weighed)
                    {
                        const float peak =
                            weighAndMeasureAfter(theirs.getWritePointer(ch), c.block, output, ch);
                        ASSERT_EQ(bitsOf(peak), bitsOf(output.peaks[ch])) << "block " << block;
                    }
                    ASSERT_EQ(0, std::memcmp(ours.getReadPointer(ch), theirs.getReadPointer(ch),
                                             sizeof(float) * (size_t)c.block))
                        << "block " << block << ", channel " << ch;
                }
                ASSERT_EQ(filter.getCurrentCutoff(), cutoff.getCurrentValue()) << "block " << block;
            }
            if (c.weighed && KXTrackFilter::Core::hasWideStep())
                EXPECT_EQ(weighedBlocks, 40);
        }
}

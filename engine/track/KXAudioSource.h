#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

#include "engine/track/KXSampleBase.h"

// The track's voice: resamples its sample to the pitch of the current hit and applies the hit's
// gain and pan. All buffers are sized by prepareToPlay; rendering and hits never allocate.
class KXAudioSource : public juce::ResamplingAudioSource
{
public:
    // Ratios are kept inside this range (twelve octaves either way; pitch, tune and file rates
    // together never come near it).
    static constexpr double minRatio = 1.0 / 4096.0;
    static constexpr double maxRatio = 4096.0;

    explicit KXAudioSource(KXSampleBase& sample);
    ~KXAudioSource() override;

    // Allocates: called from the track's prepareToPlay, never from the audio callback.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& info) override;

    bool isPrepared() const { return preparedBlockSize > 0; }
    bool isPreparedFor(int blockSize, double sampleRate) const
    {
        return preparedBlockSize == std::max(1, blockSize) && preparedSampleRate == sampleRate;
    }

    // Makes voice a prepared source over sample for this block size and rate, and the sample ready to
    // play. Builds or re-prepares (allocating) only when the voice is missing or was prepared for other
    // settings; otherwise it only takes up a newly installed file, which allocates nothing. Track
    // preparation calls it, and playback at block start when the sample is loaded but not prepared.
    static void ensure(std::shared_ptr<KXAudioSource>& voice, KXSampleBase& sample, int blockSize,
                       double sampleRate);

    // Makes a newly installed file of the sample playable with the preparation already made,
    // without allocating (audio thread, when the sample reports loaded but not prepared).
    void reattachSample();

    // Begins a hit: forgets the previous hit's resampler state and takes the new ratio, gain and pan.
    void startHit(double ratio, float gain, float pan);
    // Forgets the resampler state (voice stopped).
    void stopHit() { forgetHit(); }

    // Ratio of a hit: file rate over host rate, transposed by the given semitones.
    static double hitRatio(double fileSampleRate, double hostSampleRate, int semitones);

    // The low-pass and the interpolation run in wide registers where the processor has them. Tests
    // turn that off to check the narrow paths against the same expectations.
    static void allowWideRegisters(bool allowed);

    // The ratio of the current hit. The voice resamples by itself with the framework resampler's
    // algorithm and never hands its ratio to the base, whose setter takes a lock.
    double getResamplingRatio() const noexcept { return currentRatio; }
    float getGain() const { return gain; }
    float getPan() const { return pan; }

private:
    void forgetHit();
    // The framework resampler's algorithm, computed in the same order so that it gives the same
    // samples, with both channels in one pass and no division per sample. At a ratio of exactly 1
    // its interpolation returns the input unchanged, so that case is a copy.
    // The hit's gains of the two channels are applied on the way.
    void resample(const juce::AudioSourceChannelInfo& info, const float (&gains)[2]);
    void setLowPass(double ratio);
    // Low-passes the channels in place and weighs them by the gains on the way out.
    void applyLowPass(float* left, float* right, int num, const float (&gains)[2]);

    KXSampleBase& sample;
    double currentRatio = 1.0;
    float gain = 1.0f;
    float pan = 0.0f;
    int preparedBlockSize = 0;
    double preparedSampleRate = 0.0;
    int inputBlockSize = 0;
    double inputSampleRate = 0.0;
    int capacity = 0;
    // Look-ahead ring, sized and read like the framework resampler's own buffer so that the sample
    // is read in the same pieces (its end declick and fades depend on them).
    juce::AudioBuffer<float> ahead;
    int aheadPosition = 0;
    int aheadCount = 0;
    // How much of the ring's start a read can reach past its end: only that is copied behind it.
    int mirrorLength = 0;
    double subSampleOffset = 0.0;

    // The low-pass's memory: its two last inputs and outputs, each a (left, right) pair, in the order
    // of these offsets; the registers of both paths load them as they lie.
    enum LowPassMemory
    {
        inputBeforeLast = 0,
        lastInput = 2,
        outputBeforeLast = 4,
        lastOutput = 6
    };
    double lowPassMemory[8] = {};
    void feedLowPass(int channel, float last, float beforeLast, int num);
    double lowPass[5] = {};
    // The low-pass run four samples at a time: what each of the four outputs takes from the two
    // outputs before them, so that the four wait on the previous four only once.
    double fromLast[4] = {}, fromBeforeLast[4] = {};
    // All of these as the wide path's registers hold them: two steps of both channels each.
    double wideRows[9][4] = {};
    double lowPassRatio = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXAudioSource)
};

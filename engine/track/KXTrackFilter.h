#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "engine/track/KXMultiplicativeRamp.h"

// Filter type of a track; the numbers are stored in documents.
enum KXFilterType : uint8_t
{
    FilterLowPass = 0,
    FilterBandPass = 1,
    FilterHighPass = 2
};

// The smoothed state-variable filter of a live track. The track's setters (under the track mutex)
// and host automation hand their values over without any lock: process runs on the audio thread
// once per block and takes up what was requested at its start, so it never waits. While a ramp runs,
// parameters are taken per sub-block of at most 16 samples, and switching on or off cross-fades dry
// and filtered sound over the ramp length, so automation never clicks. At rest a block is filtered
// in one pass, and a filter that is off and faded out is not run at all.
class KXTrackFilter
{
public:
    static constexpr int subBlockSize = 16;
    static constexpr float minimumCutoff = 20.0f;

    KXTrackFilter();

    // The volume and pan of a stereo block, which the filter may apply as it stores its output
    // (see process): when ramped, each sample of both channels times the buffer's gain ramp from
    // rampFrom to rampTo over the block; then each channel's samples times gains[ch][0], then
    // gains[ch][1], the first numGains[ch] of them. It gives back the peak magnitude of each
    // channel as the separate pass measures it.
    struct OutputGains
    {
        float gains[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
        int numGains[2] = {};
        bool ramped = false;
        float rampFrom = 1.0f, rampTo = 1.0f;
        float peaks[2] = {};
    };

    // The framework's TPT state-variable filter (same g, damping and outputs) written as a linear
    // update of its two integrator states: s' = A s + B x, y = C s + D x. It runs several samples
    // per step (see processBlocked), so the chain through the states is one 2x2 step per group
    // instead of one per sample. Up to two channels; the offline render copy filters with it too,
    // through the same process, so both sound alike on one machine.
    struct Core
    {
        float cutoff = 1000.0f;
        float resonance = 1.0f / juce::MathConstants<float>::sqrt2;
        float s1[2] = {}, s2[2] = {};

        void setParameters(float cutoffHertz, float newResonance, double sampleRate);
        void reset();
        void snapToZero();
        // Filters in place; right is null for a single channel. Where the processor has AVX2 and
        // FMA (see hasWideStep), whole groups of four samples take a step on eight lanes, both
        // channels at once, and the rest the per-sample recursion; elsewhere it is processFourLane.
        void process(KXFilterType filterType, float* left, float* right, int numSamples);
        // Whole groups of four samples through the blocked recursion (SSE2 where the processor has
        // it), the rest through processBySample.
        void processFourLane(KXFilterType filterType, float* left, float* right, int numSamples);
        // processFourLane on plain floats: what it does where SSE2 is missing, to the bit.
        void processPortable(KXFilterType filterType, float* left, float* right, int numSamples);
        // One sample at a time, the framework's recursion in double; takes what is left over from the
        // groups of four.
        void processBySample(KXFilterType filterType, float* left, float* right, int numSamples);
        // process on two channels that also weighs the output and measures its peaks, in one pass;
        // false (nothing done) where the eight-lane step is missing.
        bool processWeighed(KXFilterType filterType, float* left, float* right, int numSamples,
                            OutputGains& output);

        // The same in parts, so that the coefficients may change between them: beginWeighing
        // (false where processWeighed would be), processWeighedPart for consecutive pieces of the
        // block, then endWeighing on the whole block for the peaks.
        struct Weighing
        {
            // Lanes [left, right]; unordered has the sign bit set where a NaN was stored.
            alignas(32) float lows[8], highs[8], unordered[8];
            alignas(32) float gainRows[2][8];
            int numGains = 0;
            float rampGain = 1.0f, rampIncrement = 0.0f; // the ramp's gain for the next sample
            bool ramped = false;
        };
        static bool beginWeighing(const float* left, const float* right, int numSamples,
                                  const OutputGains& output, Weighing& weighing);
        void processWeighedPart(KXFilterType filterType, float* left, float* right, int numSamples,
                                const OutputGains& output, Weighing& weighing);
        static void endWeighing(const float* left, const float* right, int numSamples,
                                const Weighing& weighing, OutputGains& output);

    private:
        // Four-sample step, for one output type. With the states at the start of a group and its
        // inputs x0..x3: y_n = C A^n s + D x_n + sum_{j<n} C A^(n-1-j) B x_j and
        // s_4 = s + (A^4 - I) s + sum_j A^(3-j) B x_j, with A^4 - I apart: at low cutoffs and near
        // Nyquist A^4 is close to I, and its small part would drown in rounding. Each row holds two
        // coefficients for the left channel and the same two for the right, [u, v, u, v], matching
        // the lanes the step works on.
        enum BlockedRow
        {
            firstOutputsFromS1, // y0, y1
            firstOutputsFromS2,
            firstOutputsFromX0,
            firstOutputsFromX1,
            lastOutputsFromS1, // y2, y3
            lastOutputsFromS2,
            lastOutputsFromX0,
            lastOutputsFromX1,
            lastOutputsFromX2,
            lastOutputsFromX3,
            statesFromS1, // s1, s2 after the group, less the states before it
            statesFromS2,
            statesFromX0,
            statesFromX1,
            statesFromX2,
            statesFromX3,
            numBlockedRows
        };
        alignas(16) float blocked[numBlockedRows][4] = {};

        // The same step on eight lanes, [left n..n+3, right n..n+3], made with fused products (so
        // its rounding differs a little from the four-lane step): C A^n for s1 and s2, the response
        // of each output to each input, then the states' rows, A^4 - I and A^(3-j) B, in lanes 0
        // and 1. Rows hold one channel's four lanes; both halves load the same.
        static constexpr int numWideRows = 12;
        alignas(16) float wide[numWideRows][4] = {};

        template <typename Quad>
        void processBlocked(KXFilterType filterType, float* left, float* right, int numSamples);
        void prepareBlocked(KXFilterType filterType);
        void prepareWide(KXFilterType filterType);

        // g and the damping, rounded to single precision as the framework's filter has them; the
        // blocked rows are made from them when first needed after a change.
        double g = 0.0, damping = 0.0;
        int blockedType = -1; // the type the rows were made for; -1 when stale
        int wideType = -1;

    public:
        // True where process takes the eight-lane step; decided once per run of the program.
        static bool hasWideStep();

        // The eight-lane step's rows for a g and damping: worked out one value at a time, or with
        // vectors of doubles as prepareWide does where the processor has AVX2 (false where it has
        // not). Both give the same bits.
        using WideRows = float[numWideRows][4];
        static void makeWideRows(double g, double damping, KXFilterType filterType, WideRows& rows);
        static bool makeWideRowsVector(double g, double damping, KXFilterType filterType, WideRows& rows);
    };

    // Resets the filter state and snaps every ramp to its target.
    void prepare(double sampleRate, int maximumBlockSize);

    // Filters every channel of the buffer in place (audio thread; never allocates).
    void process(juce::AudioBuffer<float>& buffer);
    // The same, and on a fully wet stereo buffer also the output stage in the same pass (the live
    // track's volume and pan: its second pass would re-read the whole block). True when the output
    // was weighed and its peaks measured; otherwise the caller weighs it.
    bool process(juce::AudioBuffer<float>& buffer, OutputGains& output);

    // Setters, from any one thread at a time (the track's setters and host automation alike);
    // each value is taken up by the next process.
    void setFrequency(float hertz)
    {
        frequency.store(hertz, std::memory_order_relaxed);
        requestPending.store(true, std::memory_order_release);
    }
    void setResonance(float newResonance)
    {
        resonance.store(newResonance, std::memory_order_relaxed);
        requestPending.store(true, std::memory_order_release);
    }
    void setType(KXFilterType type);
    void setActive(bool active);

    KXFilterType getType() const { return type.load(std::memory_order_relaxed); }
    float getFrequency() const { return frequency.load(std::memory_order_relaxed); }
    float getResonance() const { return resonance.load(std::memory_order_relaxed); }
    bool isActive() const { return active.load(std::memory_order_relaxed); }

    float getSampleRate() const { return sampleRate; }
    int getRampLength() const { return rampLength; }
    // Where the ramps are heading, from what was set; the current values are the audio thread's.
    float getCutoffTarget() const { return clampCutoff(getFrequency(), sampleRate); }
    float getCurrentCutoff() const { return cutoff.getCurrentValue(); }
    float getResonanceTarget() const { return std::max(getResonance(), 1.0f); }
    float getMixTarget() const { return isActive() ? 1.0f : 0.0f; }
    float getCurrentMix() const { return mix.getCurrentValue(); }

    // The cutoff actually used for a requested frequency: 20 Hz up to just below Nyquist.
    static float clampCutoff(float hertz, float sampleRate);
    // Ramp length in samples for a sample rate: 5 ms, rounded down.
    static int rampLengthFor(double sampleRate);

private:
    template <typename Smoothed>
    static void retarget(Smoothed& value, float target);

    bool isRamping() const
    {
        return cutoff.isSmoothing() || resonanceRamp.isSmoothing() || mix.isSmoothing();
    }
    void updateCore();
    void takeRequests();
    bool processWith(juce::AudioBuffer<float>& buffer, OutputGains* output);

    float sampleRate = 44100.0f;
    Core core;
    // The filter state is stale: it was not run while off and faded out.
    bool idle = false;
    std::atomic<KXFilterType> type{FilterLowPass};
    std::atomic<float> frequency{150.0f};
    std::atomic<float> resonance{1.0f};
    std::atomic<bool> active{false};
    // A requested value waits for process to retarget its ramp.
    std::atomic<bool> requestPending{false};
    int rampLength = 0;
    KXMultiplicativeRamp cutoff{1.0f};
    juce::SmoothedValue<float> resonanceRamp{0.0f};
    juce::SmoothedValue<float> mix{0.0f};

    // Dry copy of one sub-block for the hand-made cross-fade (the framework's mixer smooths
    // its own proportion over 50 ms, far longer than our ramp).
    float dry[2][subBlockSize] = {};

    JUCE_DECLARE_NON_COPYABLE(KXTrackFilter)
};

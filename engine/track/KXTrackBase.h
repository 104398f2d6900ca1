#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/track/KXTrackFilter.h"
#include "support/KXTypes.h"

class KXPlayhead;
class KXSampleBase;
class KXAudioSource;

// The played range of a track: first and last step, both inclusive.
struct KXTrackRange
{
    uint8_t start = 0;
    uint8_t end = NumSteps - 1;

    // Number of steps played; never 0 for a range the track accepted.
    int length() const { return (int)(uint8_t)(end - start + 1); }

    bool operator==(const KXTrackRange& other) const { return start == other.start && end == other.end; }
    bool operator!=(const KXTrackRange& other) const { return !(*this == other); }
};

// The playing half of a track, shared by the live track and its offline render copy: the pattern,
// the settings that say how it is played and the state playback keeps from block to block.
class KXTrackBase
{
public:
    // One step of a pattern; its nine bytes are stored in documents in this order.
    struct Step
    {
        bool active = false;
        uint8_t density = 0; // index into the sub-hit counts 1, 2, 3, 4, 6, 8
        uint8_t pitch = 60;
        uint8_t flam = 0; // milliseconds
        uint8_t volume = 100;
        int8_t pan = 0; // -50..50
        bool lock = false;
        uint8_t joinStart = 0;
        uint8_t joinEnd = 0;

        // The default step at an index: inactive, pitch 60, volume 100, joined to nothing.
        static Step defaultAt(uint8_t index);

        // The seven value fields, joins left out.
        bool hasSameValues(const Step& other) const;
        bool isJoined() const { return joinStart != joinEnd; }

        bool operator==(const Step& other) const
        {
            return hasSameValues(other) && joinStart == other.joinStart && joinEnd == other.joinEnd;
        }
        bool operator!=(const Step& other) const { return !(*this == other); }
    };
    using Steps = std::array<Step, NumSteps>;

    static constexpr uint8_t maxDensity = 5;
    static constexpr uint8_t maxPitch = 127;
    static constexpr uint8_t maxFlam = 120;
    static constexpr uint8_t maxVolume = 127;
    static constexpr int8_t maxPan = 50;
    static constexpr int declickLength = 16;

    // Default steps with joins k..k.
    static Steps defaultSteps();

    explicit KXTrackBase(KXPlayhead* transport);
    virtual ~KXTrackBase();

    virtual void prepareToPlay(int samplesPerBlockExpected);
    virtual void releaseResources();

    // Starts a hit at info.startSample + offset, declicking the previous one (audio or render thread).
    void voiceTrigger(const juce::AudioSourceChannelInfo& info, int offset, uint8_t shift, bool manual,
                      float velocity, uint8_t pitch);

    const Step& getStep(int index) const { return steps[(size_t)index]; }
    const Steps& getSteps() const { return steps; }
    KXTrackRange getRange() const { return range; }
    KXNoteLength getQuantization() const { return quantization.load(std::memory_order_relaxed); }
    double getShuffle() const { return shuffle; }
    double getSwing() const { return swing; }
    float getVolume() const { return volume.load(std::memory_order_relaxed); }
    int8_t getPan() const { return pan.load(std::memory_order_relaxed); }
    int32_t getDelay() const { return delay; }
    int32_t getDelayInSamples() const { return delayInSamples; }
    int32_t getTune() const { return tune; }
    uint8_t getChokeGroup() const { return chokeGroup; }
    bool isBypassDensity() const { return bypassDensity.load(std::memory_order_relaxed); }
    bool isBypassPan() const { return bypassPan.load(std::memory_order_relaxed); }

    // Transport and voice.
    KXPlayhead* transport;
    KXSampleBase* sampleBase = nullptr; // the derived track's own sample
    // The resampling voice over the sample, built when a loaded sample is prepared. Held as a
    // shared pointer only so that its deleter comes from where it is built and this header needs
    // no definition of the voice; the track is its only owner.
    std::shared_ptr<KXAudioSource> voiceSource;

    // Playback state (audio or render thread, under the track's lock).
    bool playing = false;
    int32_t blockSize = 0;
    juce::SmoothedValue<float> chokeGain{1.0f};

    // Pattern and playing settings.
    Steps steps;
    KXTrackRange range;
    // MIDI learn sets it on the audio thread while the host parameter reads it elsewhere: atomic.
    std::atomic<KXNoteLength> quantization{NoteLength1_16};
    double shuffle = 0.0;
    // Volume and pan, like the filter's frequency and resonance below, are written by host
    // automation without the track's lock: atomic.
    std::atomic<float> volume{0.9f};
    std::atomic<int8_t> pan{0};
    double swing = 0.5;
    bool flamHalvesVelocity = true;
    int32_t delay = 0;
    int32_t delayInSamples = 0;
    int32_t tune = 0;

    // Step clock.
    uint8_t currentStep = 0;
    uint8_t renderStep = 0;
    double lastProgress = 0.0;
    double lastStepFraction = 0.0;
    uint64_t stepCounter = 0;
    uint8_t joinPosition = 0;

    // Filter settings as set.
    std::atomic<float> filterFrequency{150.0f};
    std::atomic<float> filterResonance{1.0f};
    KXFilterType filterType = FilterLowPass;
    // Set under the track's lock, read without it (the host parameters, the render): atomic.
    std::atomic<bool> filterActive{false};

    uint8_t chokeGroup = 0;
    // Written by the editor, read by playback: atomic, the setter takes no lock.
    std::atomic<bool> bypassDensity{false};
    std::atomic<bool> bypassPan{false};

    // The faded tail of the previous hit, mixed into the start of a new one.
    juce::AudioBuffer<float> declickBuffer;
    int64_t declickPosition = declickLength;

protected:
    static uint8_t lastPlayableStep(bool tripletMode)
    {
        return tripletMode ? NumTripletSteps - 1 : NumSteps - 1;
    }

public:
    // --- Step clock and voice handling shared by live playback and the offline render ----------

    // Evenly spaced hits a note plays, by density.
    static constexpr int subHitCounts[maxDensity + 1] = {1, 2, 3, 4, 6, 8};
    // Before the first note of a run, a sample this close (in pairs) before a pair boundary lands on it.
    static constexpr double startSnap = 0.001;

    // Where one clocked sample lies: its position in swing pairs, its step slot (two per pair,
    // counted from transport position 0, negative before it), how far through the slot it is (0..1)
    // and the slot's share of its pair.
    struct ClockSlot
    {
        double pairs;
        int64_t counter;
        double fraction;
        double share;
    };

    // floor() for the clock's ranges, without a library call per sample.
    static int64_t floorToInt(double x)
    {
        const auto i = (int64_t)x;
        return (double)i > x ? i - 1 : i;
    }

    // Position in pairs of a transport sample; snap is set until the first note of a run has started.
    static double pairsAt(int64_t samplePosition, double pairLength, bool snap)
    {
        const double x = (double)samplePosition / pairLength;
        if (snap)
        {
            const auto whole = floorToInt(x);
            if ((double)whole != x && (double)(whole + 1) - x < startSnap)
                return (double)(whole + 1);
        }
        return x;
    }

    static ClockSlot slotAt(double x, double swingShare)
    {
        const auto whole = floorToInt(x);
        const double f = x - (double)whole;
        const bool second = f > swingShare;
        const double share = second ? 1.0 - swingShare : swingShare;
        return {x, 2 * whole + (second ? 1 : 0), (f - (second ? swingShare : 0.0)) / share, share};
    }

    static ClockSlot clockAt(int64_t samplePosition, double pairLength, double swingShare, bool snap)
    {
        return slotAt(pairsAt(samplePosition, pairLength, snap), swingShare);
    }

    // Step slots of the note that holds step k; a join stored back to front counts as no join.
    int joinLengthOf(uint8_t k) const
    {
        const auto& s = steps[k];
        return s.joinEnd >= s.joinStart ? s.joinEnd - s.joinStart + 1 : 1;
    }

    // A hit inside a sounding note, between two progress values (0..1 through the note): at each
    // multiple of 1/hits, and a flam's main hit flamPoint after it. grace marks the hit at the
    // multiple of a flammed note.
    struct SubHit
    {
        bool starts = false;
        bool grace = false;
    };
    static SubHit subHitBetween(double lastProgress, double progress, int hits, double flamPoint)
    {
        const double last = lastProgress * hits, now = progress * hits;
        const double a = last - (double)floorToInt(last), b = now - (double)floorToInt(now);
        const double flam = flamPoint * hits;
        if (a > b || (a < flam && flam <= b))
            return {true, flam > b || a >= flam};
        return {};
    }

    // Values as playback may use them, whatever a document or automation stored.
    int safeNoteLength() const { return std::min<int>(getQuantization(), NumNoteLengths - 1); }
    double safeSwing() const { return std::isfinite(swing) ? std::clamp(swing, 0.01, 0.99) : 0.5; }
    KXTrackRange safeRange() const
    {
        const auto last = (uint8_t)(NumSteps - 1);
        const auto a = std::min(range.start, last), b = std::min(range.end, last);
        return {std::min(a, b), std::max(a, b)};
    }
    int safeDensity(const Step& step) const
    {
        return isBypassDensity() ? 0 : std::min<int>(step.density, maxDensity);
    }

    // Delay in samples for a delay in milliseconds: quarter of the rate per 250 ms, in integers,
    // kept within what the clock's counters hold.
    static int32_t delayInSamplesFor(double sampleRate, int64_t milliseconds);

    // The hit that is still sounding renders the whole block; a stopped voice renders nothing.
    void renderRunningHit(const juce::AudioSourceChannelInfo& info);
    // Mixes the declick tail that a hit near the end of the previous block left over.
    void mixPendingDeclick(const juce::AudioSourceChannelInfo& info);
    // Silences the voice until its next hit (choke, transport stop, preview end, erase).
    void stopVoice();
    // Fades the block by the choke gain while it ramps; once it has reached 0 the voice stops and
    // the gain is back at 1, ready for the next hit.
    void applyChokeGain(const juce::AudioSourceChannelInfo& info);
    // Multiplies each sample by the ramp's value, advancing it one step per sample.
    static void applyRampPerSample(juce::SmoothedValue<float>& ramp,
                                   const juce::AudioSourceChannelInfo& info);
    // The track pan of a stereo block; pan is -1..1.
    static void applyTrackPan(const juce::AudioSourceChannelInfo& info, float pan);

private:
    JUCE_DECLARE_NON_COPYABLE(KXTrackBase)
};

static_assert(sizeof(KXTrackBase::Step) == 9, "a step is nine bytes");

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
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
    KXNoteLength getQuantization() const { return quantization; }
    double getShuffle() const { return shuffle; }
    double getSwing() const { return swing; }
    float getVolume() const { return volume; }
    int8_t getPan() const { return pan; }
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
    KXNoteLength quantization = NoteLength1_16;
    double shuffle = 0.0;
    float volume = 0.9f;
    int8_t pan = 0;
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
    float filterFrequency = 150.0f;
    float filterResonance = 1.0f;
    KXFilterType filterType = FilterLowPass;
    bool filterActive = false;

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

private:
    JUCE_DECLARE_NON_COPYABLE(KXTrackBase)
};

static_assert(sizeof(KXTrackBase::Step) == 9, "a step is nine bytes");

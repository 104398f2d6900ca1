#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "support/KXTypes.h"
#include "support/ListenerList.h"

// The instrument's transport: play state, tempo and position, and the bar and step lengths derived
// from tempo and sample rate. It follows the host, runs by itself, or is started and stopped by the
// performance keys (manual trigger). Setters take the processor's callback lock, so they never land
// in the middle of an audio block; readers on the audio thread already hold it.
class KXPlayhead
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void syncToHostChanged(bool /*sync*/) {}
        virtual void manualTriggerChanged(bool /*on*/) {}
        virtual void playingChanged(bool /*playing*/) {}
        virtual void tempoChanged(double /*bpm*/) {}
    };

    // callbackLock is the processor's; without one (tests, tools) the setters take no lock.
    explicit KXPlayhead(const juce::CriticalSection* callbackLock = nullptr);

    void setSyncToHost(bool sync, bool notify);
    // The second flag is accepted for callers that pass it and has no effect.
    void setPlaying(bool shouldPlay, bool, bool restart);
    void setTempo(double bpm, bool notify);
    void setManualTrigger(bool on);

    // Recomputes the bar and step lengths from tempo and sample rate.
    void updateStepLengths();

    // Audio block, while following the host: takes over the host's play state, tempo and position.
    // A preset preview or the manual trigger keeps play state and position to the instrument.
    void followHost(const juce::AudioPlayHead::PositionInfo& host, bool previewing);
    // Audio block end: the position runs by itself when no host drives it.
    void advance(int numSamples, bool previewing);

    bool drivesItself(bool previewing) const { return !syncToHost || previewing || manualTrigger; }

    bool rendering = false;
    int64_t renderPosition = 0;
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    int64_t position = 0;
    double samplesPerBar = 0.0;
    std::array<double, NumNoteLengths> stepLength{};
    std::array<double, NumNoteLengths> stepPairLength{};
    double beatPhase = 0.0;
    // The processor's callback lock, or null.
    const juce::CriticalSection* callbackLock = nullptr;
    bool syncToHost = true;
    double tempo = 120.0;
    // Read without a lock by displays on the message thread.
    std::atomic<bool> playing{false};
    double beatsPerBar = 4.0;
    bool manualTrigger = false;
    vek::ListenerList<Listener> listeners;

    // Fraction of a bar taken by one step of each note length.
    static constexpr double noteLengthFractions[NumNoteLengths] = {1.0,      1.0 / 2,  1.0 / 3,  1.0 / 4,
                                                                   1.0 / 6,  1.0 / 8,  1.0 / 12, 1.0 / 16,
                                                                   1.0 / 24, 1.0 / 32, 1.0 / 48, 1.0 / 64};

private:
    class ScopedCallbackLock;

    JUCE_DECLARE_NON_COPYABLE(KXPlayhead)
};

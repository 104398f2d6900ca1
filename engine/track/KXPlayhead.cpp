/*
 * Keeps the transport's play state, tempo and position, and derives the bar and step lengths from
 * them. In each block followHost takes over what the host reports through the ordinary setters,
 * and advance moves the position on when no host drives it. Setters change state and call
 * listeners while holding the callback lock, if there is one.
 */
#include "engine/track/KXPlayhead.h"

#include <juce_events/juce_events.h>

#include <cmath>

// The processor's callback lock, when there is one.
class KXPlayhead::ScopedCallbackLock
{
public:
    explicit ScopedCallbackLock(const juce::CriticalSection* callbackLock) : lock(callbackLock)
    {
        if (lock != nullptr)
            lock->enter();
    }
    ~ScopedCallbackLock()
    {
        if (lock != nullptr)
            lock->exit();
    }

private:
    const juce::CriticalSection* lock;
    JUCE_DECLARE_NON_COPYABLE(ScopedCallbackLock)
};

KXPlayhead::KXPlayhead(const juce::CriticalSection* lock)
    // The standalone application runs its own transport; a plug-in follows its host.
    : callbackLock(lock), syncToHost(juce::JUCEApplicationBase::createInstance == nullptr)
{
}

void KXPlayhead::updateStepLengths()
{
    // Four beats of 60 / tempo seconds: at 120 bpm and 44100 Hz a bar is 88200 samples and a
    // sixteenth 5512.5.
    samplesPerBar = 240.0 / tempo * sampleRate;
    for (size_t i = 0; i < (size_t)NumNoteLengths; ++i)
    {
        stepLength[i] = samplesPerBar * noteLengthFractions[i];
        stepPairLength[i] = 2.0 * stepLength[i];
    }
}

void KXPlayhead::setSyncToHost(bool sync, bool notify)
{
    if (sync == syncToHost)
        return;
    const ScopedCallbackLock lock(callbackLock);
    syncToHost = sync;
    if (notify)
        listeners.call([this](Listener& l) { l.syncToHostChanged(syncToHost); });
}

void KXPlayhead::setPlaying(bool shouldPlay, bool, bool restart)
{
    const ScopedCallbackLock lock(callbackLock);
    // This also rewinds when already playing. While the host drives, its position is left alone
    // unless a restart is asked for.
    if (shouldPlay && (restart || !syncToHost || manualTrigger))
        position = 0;
    if (shouldPlay != playing)
    {
        playing = shouldPlay;
        listeners.call(&Listener::playingChanged, shouldPlay);
        updateStepLengths();
    }
}

void KXPlayhead::setTempo(double bpm, bool notify)
{
    // A tempo of zero or less (some hosts report 0 when they know none) would stretch every step to
    // infinity; the last good tempo stays.
    if (bpm == tempo || !std::isfinite(bpm) || bpm <= 0.0)
        return;
    const ScopedCallbackLock lock(callbackLock);
    // Must run before tempo is overwritten: going from 120 to 60 bpm moves position 1000 to 2000,
    // the same beat.
    if (!syncToHost || manualTrigger)
        position = (int64_t)std::floor((double)position * tempo / bpm); // keep the musical position
    tempo = bpm;
    updateStepLengths();
    if (notify)
        listeners.call([this](Listener& l) { l.tempoChanged(tempo); });
}

void KXPlayhead::setManualTrigger(bool on)
{
    if (on == manualTrigger)
        return;
    const ScopedCallbackLock lock(callbackLock);
    // setPlaying takes the callback lock again, which works because juce::CriticalSection is
    // re-entrant.
    if (on && playing)
        setPlaying(false, false, false);
    manualTrigger = on;
    listeners.call(&Listener::manualTriggerChanged, on);
}

void KXPlayhead::followHost(const juce::AudioPlayHead::PositionInfo& host, bool previewing)
{
    if (!syncToHost)
        return;
    const bool ownPlayState = previewing || manualTrigger;
    if (!ownPlayState)
        setPlaying(host.getIsPlaying(), true, false);
    if (auto bpm = host.getBpm())
        setTempo(*bpm, true);
    // Set after the tempo, so the host's position has the last word; 0 stands in when it reports
    // none.
    if (!ownPlayState)
        position = host.getTimeInSamples().orFallback(0);
}

void KXPlayhead::advance(int numSamples, bool previewing)
{
    if (drivesItself(previewing))
        position += numSamples;
}

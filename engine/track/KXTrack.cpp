/*
 * Carries out the edits of one track: its steps and joins, played range, beat groups, note length,
 * mixer, filter and preview. The usual setter opens a ScopedEdit, leaves early when a lock or the
 * value forbids the change, stores and then notifies; on the message thread the callbacks wait
 * until the outermost edit has closed. Beat-group states live in a table that applyBeatGroup turns
 * into joins inside the steps, and a change between straight and triplet note lengths converts the
 * range and rebuilds those joins. Values that a host parameter shows are also pushed to the host
 * unless the host wrote them. Preview and fade-out requests pass to the audio thread through
 * atomics, without the track's lock.
 */
#include "engine/track/KXTrack.h"

#include <cmath>

#include "engine/KXEngineHost.h"
#include "engine/track/KXAudioSource.h"
#include "engine/track/KXPlayhead.h"
#include "support/tables/KXMusicalTables.h"

KXTrack::ScopedEdit::ScopedEdit(KXTrack& t, const juce::CriticalSection* outer) : track(t), outerLock(outer)
{
    // The outer lock is taken before the track's and released after it. A thread that took the two
    // in the opposite order could deadlock with this one.
    if (outerLock != nullptr)
        outerLock->enter();
    track.mutex.lock();
    // editDepth is only touched with the mutex held, so a plain int is enough. Only the step from
    // 0 to 1 records the thread: when reset() calls setRange(), the depth goes to 2 and the id
    // stays as it is.
    if (track.editDepth++ == 0)
        track.editingThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

KXTrack::ScopedEdit::~ScopedEdit()
{
    // Filled under the lock but called after it. A nested edit leaves it empty, so its destructor
    // delivers nothing and the outermost one delivers everything in the order it was raised.
    std::vector<std::function<void(Listener&)>> pending;
    if (--track.editDepth == 0)
    {
        // Cleared while the mutex is still held. Cleared after the unlock, it could wipe the id
        // that the next owner of the lock has just stored.
        track.editingThread.store(nullptr, std::memory_order_relaxed);
        pending.swap(track.deferredNotifications);
    }
    track.mutex.unlock();
    if (outerLock != nullptr)
        outerLock->exit();

    // A listener may call a setter from here: the depth is back at 0, so that call is a new edit
    // which delivers its own callbacks before this loop goes on.
    for (auto& callback : pending)
        track.listeners.call(callback);
}

KXTrack::BeatGroups KXTrack::defaultBeatGroups()
{
    // Entries 0..7 hold the states of the groups of four steps, entries 8..15 those of the triplet
    // groups of three. State 4 in the first half and state 3 in the second mean that each step
    // stands alone.
    return {4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3};
}

KXTrack::KXTrack(KXEngineHost& m, juce::AudioFormatManager& f, uint8_t trackIndex, KXPlayhead* t)
    : KXTrackBase(t), manager(m), formats(f), index(trackIndex), sample(f, trackIndex, this, m),
      dice(m, trackIndex), backupSteps(), beatGroups(defaultBeatGroups()), colour((uint8_t)(trackIndex + 2)),
      iconName(trackIndex < kx::DefaultTrackIcons.size() ? kx::DefaultTrackIcons[trackIndex] : juce::String())
{
    // The saved pattern of a temporary randomisation starts as default steps joined to step 0.
    for (auto& step : backupSteps)
        step = Step::defaultAt(0);

    sampleBase = &sample;
    // The new track brings its own defaults for values that host parameters show, which counts as
    // a change made beside the host.
    hostValuesChanged();
    outputGain.setCurrentAndTargetValue(1.0f);
    previewGain.setCurrentAndTargetValue(1.0f);
    deferredNotifications.reserve(64);
}

KXTrack::~KXTrack() = default;

void KXTrack::prepareToPlay(int samplesPerBlockExpected)
{
    // Playback runs under the same lock, so no block can meet a filter or voice that is only half
    // prepared.
    const ScopedEdit edit(*this);

    KXTrackBase::prepareToPlay(samplesPerBlockExpected);

    const double sampleRate = transport != nullptr ? transport->sampleRate : 44100.0;
    // A ramp of 50 ms: 2205 samples at 44100 Hz, 2400 at 48000 Hz. reset() also ends a ramp under
    // way by jumping to its target.
    const int rampLength = (int)std::floor(0.05 * sampleRate);
    outputGain.reset(rampLength);
    previewGain.reset(rampLength);
    filter.prepare(sampleRate, samplesPerBlockExpected);

    // Built now, even before a sample is loaded, so that the first block after a load only takes up
    // the new file instead of allocating a voice on the audio thread.
    KXAudioSource::ensure(voiceSource, sample, samplesPerBlockExpected, sampleRate);
}

void KXTrack::pushToHost(int parameterBase, float value)
{
    // Callers scale the value to the parameter's range beforehand; nothing is clamped here.
    // Without host parameters the call does nothing.
    if (manager.hasHostParameters())
        manager.setValueNotifyingHost(trackParameterId((KXExposedParameterId)parameterBase, index), value);
}

// ---------------------------------------------------------------------------------------------
// Single steps

bool KXTrack::canEditStepValue(uint8_t step) const
{
    // Indexes the pattern unchecked, so callers test step against NumSteps first. setStep,
    // setStepLock and resetStep do not ask here and follow their own rules.
    return !lockTrack && !steps[step].lock;
}

void KXTrack::setStep(uint8_t step, const Step& value)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps)
        return;
    auto& s = steps[step];
    if (s.hasSameValues(value))
        return;
    // Copied field by field to leave joinStart and joinEnd alone: a join is recorded in every step
    // it covers, and overwriting one of them would make the neighbours disagree. Neither the locks
    // nor the value ranges are checked here, so both are up to the caller.
    s.active = value.active;
    s.density = value.density;
    s.pitch = value.pitch;
    s.flam = value.flam;
    s.volume = value.volume;
    s.pan = value.pan;
    s.lock = value.lock;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::setStepActive(uint8_t step, bool on)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps)
        return;
    // The comparison comes before the store so that an unchanged value raises no callback. Both
    // run under the lock, so no other edit can slip in between the test and the store.
    if (steps[step].active == on || !canEditStepValue(step))
        return;
    steps[step].active = on;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::setStepDensity(uint8_t step, uint8_t density)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps || density > maxDensity)
        return;
    if (steps[step].density == density || !canEditStepValue(step))
        return;
    steps[step].density = density;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::setStepPitch(uint8_t step, uint8_t pitch)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps || pitch > maxPitch)
        return;
    // An equal pitch is stored and notified again: views rely on it to refresh a snapped note.
    if (!canEditStepValue(step))
        return;
    steps[step].pitch = pitch;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::setStepVolume(uint8_t step, uint8_t newVolume)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps || newVolume > maxVolume)
        return;
    if (steps[step].volume == newVolume || !canEditStepValue(step))
        return;
    steps[step].volume = newVolume;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::setStepPan(uint8_t step, int8_t newPan)
{
    const ScopedEdit edit(*this);
    // The range is symmetric around 0, and a value outside it leaves the old pan in place.
    if (step >= NumSteps || newPan < -maxPan || newPan > maxPan)
        return;
    if (steps[step].pan == newPan || !canEditStepValue(step))
        return;
    steps[step].pan = newPan;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::setStepFlam(uint8_t step, uint8_t flam)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps || flam > maxFlam)
        return;
    if (steps[step].flam == flam || !canEditStepValue(step))
        return;
    steps[step].flam = flam;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::setStepLock(uint8_t step, bool locked)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps)
        return;
    // lockTrack is not consulted: step locks can be set and cleared on a locked track too.
    if (steps[step].lock == locked)
        return;
    steps[step].lock = locked;
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

void KXTrack::resetStep(uint8_t step)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps)
        return;
    // Only the track's lock prevents a reset. The step's own lock does not, and it is replaced
    // together with the values and the join fields.
    if (lockTrack)
        return;
    steps[step] = Step::defaultAt(step);
    notify([this, step](Listener& l) { l.stepChanged(index, step); });
}

// ---------------------------------------------------------------------------------------------
// Joins

void KXTrack::setJoined(uint8_t a, uint8_t b)
{
    if (a >= NumSteps || b >= NumSteps)
        return;
    // The two ends may come in either order: setJoined(7, 4) gives steps 4 to 7 joinStart 4 and
    // joinEnd 7. An older join that reaches beyond these steps is not split, so callers separate
    // it first; joining 0 and 1 out of a join 0..3 would leave steps 2 and 3 still claiming 0..3.
    const uint8_t first = std::min(a, b);
    const uint8_t last = std::max(a, b);

    const ScopedEdit edit(*this);
    for (int k = first; k <= last; ++k)
    {
        auto& s = steps[(size_t)k];
        // A change of grouping drops the locks of the steps it covers, here as in the two
        // separating methods.
        s.lock = false;
        s.joinStart = first;
        s.joinEnd = last;
    }
    notify([](Listener& l) { l.patternChanged(true); });
}

void KXTrack::separeSteps(uint8_t step)
{
    const ScopedEdit edit(*this);
    if (step >= NumSteps)
        return;
    const uint8_t first = steps[step].joinStart;
    // Limited to the last step so that the loop stays inside the pattern whatever joinEnd holds.
    const uint8_t last = std::min<uint8_t>(steps[step].joinEnd, NumSteps - 1);
    // A step that stands alone has nothing to split: it keeps its lock and no callback goes out.
    if (first == steps[step].joinEnd)
        return;
    for (int k = first; k <= last; ++k)
    {
        auto& s = steps[(size_t)k];
        s.lock = false;
        s.joinStart = (uint8_t)k;
        s.joinEnd = (uint8_t)k;
    }
    notify([](Listener& l) { l.patternChanged(true); });
}

void KXTrack::separeAllSteps()
{
    const ScopedEdit edit(*this);
    // Writes every step without looking at its present join. setTripletMode relies on this to
    // start from a clean layout before it joins the groups of the new size.
    for (int k = 0; k < NumSteps; ++k)
    {
        auto& s = steps[(size_t)k];
        s.lock = false;
        s.joinStart = (uint8_t)k;
        s.joinEnd = (uint8_t)k;
    }
    notify([](Listener& l) { l.patternChanged(true); });
}

// ---------------------------------------------------------------------------------------------
// Range

KXTrackRange KXTrack::limitRange(KXTrackRange r) const
{
    // Playback divides by the range length: keep it ordered and at least one step long.
    const uint8_t limit = lastPlayableStep(tripletMode);
    // Both ends are cut to the limit before they are put in order. With a limit of 23, a range
    // 30..31 becomes 23..23, a single step.
    r.start = std::min(r.start, limit);
    r.end = std::min(r.end, limit);
    if (r.start > r.end)
        std::swap(r.start, r.end);
    return r;
}

void KXTrack::reanchorStepOffset(const KXTrackRange& r)
{
    // Keep the step being played where it is instead of jumping with the new range.
    if (!playing)
        return;
    const uint64_t length = (uint64_t)r.length();
    // The offset is the distance from the step the new range would give to the one being played.
    // With currentStep 5, stepCounter 10 and a new range 4..7, 10 % 4 is 2, the range gives step
    // 6, and the offset becomes -1. The range must have been through limitRange, since its length
    // is the divisor.
    stepOffset = (int16_t)((int)currentStep - ((int)r.start + (int)(stepCounter % length)));
}

void KXTrack::setRange(const KXTrackRange& newRange, bool force)
{
    const ScopedEdit edit(*this);
    // force passes over the track's lock, which setTripletMode needs because the range has to fit
    // the new mode even on a locked track.
    if (newRange == range || (lockTrack && !force))
        return;
    const auto limited = limitRange(newRange);
    reanchorStepOffset(limited);
    range = limited;
    // The range is captured by value, so a callback delivered later still reports the range of
    // this edit.
    notify([this, value = range](Listener& l) { l.rangeChanged(index, value); });
}

void KXTrack::setRangeStart(uint8_t step, bool notifyListeners, bool)
{
    const ScopedEdit edit(*this);
    // A start beyond the end is refused here, before limitRange could swap the two. A start equal
    // to the end is allowed and leaves one step.
    if (step == range.start || step > range.end || lockTrack)
        return;
    const auto limited = limitRange({step, range.end});
    reanchorStepOffset(limited);
    range = limited;
    if (notifyListeners)
        notify([this, value = range](Listener& l) { l.rangeChanged(index, value); });
}

void KXTrack::setRangeEnd(uint8_t step, bool notifyListeners, bool)
{
    const ScopedEdit edit(*this);
    if (step == range.end || step < range.start || lockTrack)
        return;
    const auto limited = limitRange({range.start, step});
    reanchorStepOffset(limited);
    range = limited;
    if (notifyListeners)
        notify([this, value = range](Listener& l) { l.rangeChanged(index, value); });
}

// ---------------------------------------------------------------------------------------------
// Whole pattern

void KXTrack::reset()
{
    // Held around the whole reset, so that on the message thread the callbacks of the nested edits
    // go out only when the pattern is complete.
    const ScopedEdit edit(*this);
    if (lockTrack)
        return;

    resetLockSteps();
    setRange(KXTrackRange(), true);
    setBeatGroups(defaultBeatGroups(), true);
    // Assigned after the beat groups, because applying those writes joins and locks into the steps
    // that this line replaces.
    steps = defaultSteps();

    // A locked MIDI output note survives a reset.
    if (manager.getLockMidiOutputNotes())
        for (auto& s : steps)
            s.pitch = (uint8_t)dice.getFixedValue(KXSequencerMode::Pitch);

    notify([](Listener& l) { l.patternChanged(true); });
}

void KXTrack::resetLockSteps()
{
    const ScopedEdit edit(*this);
    for (auto& s : steps)
        s.lock = false;
    // The mode itself has not changed; its present value goes out as the sign that the step locks
    // were cleared, in place of one callback per step.
    notify([this, value = lockStepsMode](Listener& l) { l.lockStepsModeChanged(index, value); });
}

void KXTrack::erase()
{
    const ScopedEdit edit(*this);
    if (lockTrack)
        return;
    bool anyUnlocked = false;
    for (auto& s : steps)
        if (!s.lock)
        {
            // Only the activity goes: pitch, density and the other values stay for when the step
            // is switched on again. Locked steps go on playing, and if all are locked the voice is
            // not stopped either.
            s.active = false;
            anyUnlocked = true;
        }
    // The sound of an erased pattern stops with it.
    if (anyUnlocked)
        stopVoice();
    notify([](Listener& l) { l.patternChanged(true); });
}

void KXTrack::copyFromOther(KXTrack* source, uint8_t fromGroup, uint8_t toGroup, uint8_t groupCount,
                            bool whole)
{
    if (source == nullptr)
        return;

    const ScopedEdit edit(*this);

    // The group size follows this track's mode, not the source's.
    const int stepsPerGroup = tripletMode ? 3 : 4;
    if (whole)
    {
        steps = source->steps;
    }
    else
    {
        const int count = groupCount * stepsPerGroup;
        // A move towards the start wraps around in eight bits and still comes out right. From
        // group 3 to group 1 the shift is -8, stored as 248, and a joinStart of 12 becomes 260,
        // which is 4 again.
        const auto shift = (uint8_t)((toGroup - fromGroup) * stepsPerGroup);
        for (int k = 0; k < count; ++k)
        {
            const int from = fromGroup * stepsPerGroup + k;
            const int to = toGroup * stepsPerGroup + k;
            // Groups that would reach past the end of the pattern are cut off rather than wrapped
            // to its start.
            if (from >= NumSteps || to >= NumSteps)
                break;
            auto copied = source->steps[(size_t)from];
            // A copied join keeps its shape at its new place.
            copied.joinStart = (uint8_t)(copied.joinStart + shift);
            copied.joinEnd = (uint8_t)(copied.joinEnd + shift);
            steps[(size_t)to] = copied;
        }
    }

    if (source == this)
    {
        if (fromGroup < 8 && toGroup < 8)
        {
            // Both halves of the table are copied, so the group keeps its state when the mode
            // changes later. applyBeatGroup then rewrites the joins from the state without
            // advancing it.
            beatGroups[toGroup] = beatGroups[fromGroup];
            beatGroups[8u + toGroup] = beatGroups[8u + fromGroup];
            applyBeatGroup(toGroup, false);
        }
    }
    else
    {
        beatGroups = source->beatGroups;
    }

    notify([](Listener& l) { l.patternChanged(true); });

    if (!whole)
        return;

    // Comes after the beat groups and before the range: a change of mode rebuilds the joins from
    // the table and converts the present range, which the source's range then replaces. The setter
    // stays silent if the note length is equal or the track locked, so the callback below reports
    // what the track really holds.
    setQuantization(source->quantization, true, false);
    notify([this, noteLength = getQuantization()](Listener& l) { l.quantizationChanged(index, noteLength); });

    range = source->range;
    if (range.start > range.end)
        std::swap(range.start, range.end);
    notify([this, value = range](Listener& l) { l.rangeChanged(index, value); });

    volume = source->getVolume();
    hostValuesChanged();
    notify([this](Listener& l) { l.volumeChanged(index, (double)volume); });

    pan = source->getPan();
    hostValuesChanged();
    notify([this](Listener& l) { l.panChanged(index, (double)pan); });

    shuffle = source->shuffle;
    // The same formula as in setShuffle; the two must change together.
    swing = 0.5 + shuffle * 0.25 * 0.01;
    notify([this, value = shuffle](Listener& l) { l.shuffleChanged(index, value); });

    delay = source->delay;
    updateDelayInSamples();
    notify([this, value = (double)delay](Listener& l) { l.delayChanged(index, value); });
}

// ---------------------------------------------------------------------------------------------
// Beat groups and quantization

void KXTrack::setBeatGroups(BeatGroups table, bool apply)
{
    const ScopedEdit edit(*this);
    // Without apply only the table changes and the steps keep their joins, so the caller must see
    // to it that both agree.
    if (!apply)
    {
        beatGroups = table;
        return;
    }
    for (uint8_t g = 0; g < 8; ++g)
    {
        beatGroups[g] = table[g];
        beatGroups[8u + g] = table[8u + g];
        // Only the half of the table that belongs to the current mode shapes the joins now. The
        // other half waits until setTripletMode applies it.
        applyBeatGroup(g, false);
    }
}

void KXTrack::applyBeatGroup(uint8_t group, bool advance)
{
    if (group > 7)
        return;

    const ScopedEdit edit(*this);

    if (tripletMode)
    {
        const auto first = (uint8_t)(3 * group);
        auto& state = beatGroups[8u + group];
        const uint8_t old = state;
        if (advance)
        {
            // Swaps the two triplet states: 4 - 1 is 3, three single steps, and 4 - 3 is 1, all
            // three joined. The branches below test the old state, so each describes the way out
            // of it.
            state = (uint8_t)(4 - old);
            if (old == 1)
                separeSteps(first);
            else if (old == 3)
                setJoined(first, (uint8_t)(first + 2));
        }
        else
        {
            separeSteps(first);
            if (old == 1)
                setJoined(first, (uint8_t)(first + 2));
        }
        return;
    }

    const auto first = (uint8_t)(4 * group);
    auto& state = beatGroups[group];
    if (advance)
    {
        // Steps through 4, 1, 2, 3 and back to 4: single steps, all four joined, two pairs, all
        // four joined again. The mask also brings any stored value into 1..4.
        state = (uint8_t)((state & 3) + 1);
        if (state == 4)
        {
            // The state before was 3 with all four joined, so splitting the join that holds the
            // first step frees the whole group.
            separeSteps(first);
        }
        else if (state == 3 || state == 1)
        {
            // No separation is needed first, since the new join overwrites the bounds of all four
            // steps.
            setJoined(first, (uint8_t)(first + 3));
        }
        else
        {
            separeSteps(first);
            setJoined(first, (uint8_t)(first + 1));
            setJoined((uint8_t)(first + 2), (uint8_t)(first + 3));
        }
        return;
    }

    separeSteps(first);
    // States 1 and 3 look the same in the steps and differ only in what advancing leads to. State
    // 4 adds no join after the separation above.
    if (state == 1 || state == 3)
    {
        setJoined(first, (uint8_t)(first + 3));
    }
    else if (state == 2)
    {
        setJoined(first, (uint8_t)(first + 1));
        setJoined((uint8_t)(first + 2), (uint8_t)(first + 3));
    }
}

void KXTrack::setQuantization(KXNoteLength noteLength, bool notifyListeners, bool fromHost)
{
    // Playback indexes the transport's step tables with it.
    if (noteLength >= NumNoteLengths)
        return;

    const ScopedEdit edit(*this);
    if (noteLength == getQuantization() || lockTrack)
        return;

    quantization.store(noteLength, std::memory_order_relaxed);
    changedBesideHost(fromHost);
    const bool triplet = isTripletNoteLength(noteLength);
    // Only a real change of mode goes through here. Moving between two straight or two triplet
    // lengths keeps the range, the joins and the step locks.
    if (triplet != tripletMode)
        setTripletMode(triplet);

    if (!fromHost)
        pushToHost(TrackQuantizationParameter, (float)noteLength / 11.0f);

    // The values travel with the notification: the audio thread may set the fields again before
    // the message thread delivers it.
    if (notifyListeners)
        notify(
            [this, noteLength, triplet](Listener& l)
            {
                l.quantizationChanged(index, noteLength);
                if (triplet)
                    l.patternChanged(true);
            });
}

void KXTrack::setTripletMode(bool on)
{
    const ScopedEdit edit(*this);
    // Stored first, because limitRange and applyBeatGroup below both read it.
    tripletMode = on;

    const auto nearest = [](double x) { return (uint8_t)std::round(x); };
    KXTrackRange converted;
    if (on)
    {
        // Three triplet steps take the place of four straight ones. A range 8..31 becomes 6..23
        // (31 * 0.75 is 23.25), and on the way back 6..23 gives 8..31 (23 * 4 / 3 is 30.67).
        converted.start = nearest(range.start * 3 * 0.25);
        converted.end = std::min<uint8_t>(nearest(range.end * 3 * 0.25), NumTripletSteps - 1);
    }
    else
    {
        converted.start = nearest(range.start * 4 / 3.0);
        converted.end = std::min<uint8_t>(nearest(range.end * 4 / 3.0), NumSteps - 1);
    }
    setRange(converted, true);

    // Groups of three and four start at different steps, so the old joins cannot be carried over.
    // They are dropped, together with the step locks, and built anew from the table's half for
    // this mode.
    separeAllSteps();
    for (uint8_t g = 0; g < 8; ++g)
        applyBeatGroup(g, false);

    notify([this, on](Listener& l) { l.tripletModeChanged(index, on); });
}

void KXTrack::setLockStepsModeActive(bool on)
{
    const ScopedEdit edit(*this);
    if (lockStepsMode == on)
        return;
    lockStepsMode = on;
    notify([this, on](Listener& l) { l.lockStepsModeChanged(index, on); });
}

void KXTrack::updateDelayInSamples()
{
    const double sampleRate = transport != nullptr ? transport->sampleRate : 44100.0;
    // The count holds for the sample rate read here, so it has to be worked out again when the
    // rate or the delay changes.
    delayInSamples = delayInSamplesFor(sampleRate, delay);
}

void KXTrack::setDelay(double milliseconds)
{
    // Callers send 0..250; anything an int cannot hold is ignored.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > 1.0e6)
        return;

    // The processor's lock first, as playback takes them.
    const ScopedEdit edit(*this, processorLock());
    if ((double)delay == milliseconds || lockTrack)
        return;
    // The fraction is dropped: 12.9 is stored as 12, and listeners are told 12. Sending 12.9 again
    // therefore counts as a change.
    delay = (int32_t)milliseconds;
    updateDelayInSamples();
    notify([this, value = (double)delay](Listener& l) { l.delayChanged(index, value); });
}

void KXTrack::setShuffle(double newShuffle, bool)
{
    const ScopedEdit edit(*this);
    if (newShuffle == shuffle || lockTrack)
        return;
    shuffle = newShuffle;
    // Shuffle 0 gives 0.5, an even split of a pair of steps; 40 gives 0.6 and 100 gives 0.75.
    swing = 0.5 + shuffle * 0.25 * 0.01;
    notify([this, newShuffle](Listener& l) { l.shuffleChanged(index, newShuffle); });
}

void KXTrack::setTune(int semitones)
{
    const ScopedEdit edit(*this);
    // Tuning is guarded by the sample's parameter lock, not by lockTrack.
    if (semitones == tune || sample.isParamsLocked())
        return;
    tune = semitones;
    notify([this, value = tune](Listener& l) { l.tuneChanged(index, value); });
}

// ---------------------------------------------------------------------------------------------
// Mixer, filter and switches

void KXTrack::setVolume(float newVolume, bool notifyListeners, bool fromHost)
{
    const ScopedEdit edit(*this);
    // lockTrack is not consulted: volume, pan, filter, solo and mute stay adjustable while the
    // pattern is locked.
    if (newVolume == volume)
        return;
    volume = newVolume;
    changedBesideHost(fromHost);
    // A value that came from the host is not sent back to it.
    if (!fromHost)
        pushToHost(TrackVolumeParameter, newVolume);
    // The callback reads the volume when it runs, so if several are waiting, each reports the
    // latest value.
    if (notifyListeners)
        notify([this](Listener& l) { l.volumeChanged(index, (double)volume); });
}

void KXTrack::setPan(int8_t newPan, bool notifyListeners, bool fromHost)
{
    const ScopedEdit edit(*this);
    if (newPan == pan)
        return;
    pan = newPan;
    changedBesideHost(fromHost);
    if (!fromHost)
        pushToHost(TrackPanParameter, (float)(newPan + 50) / 100.0f);
    if (notifyListeners)
        notify([this, newPan](Listener& l) { l.panChanged(index, (double)newPan); });
}

void KXTrack::setFilterFrequency(float hertz, bool notifyListeners, bool fromHost)
{
    const ScopedEdit edit(*this);
    if (hertz == filterFrequency)
        return;
    filterFrequency = hertz;
    changedBesideHost(fromHost);
    filter.setFrequency(hertz);
    if (!fromHost)
        pushToHost(TrackFilterFrequencyParameter, (hertz - 20.0f) / 19980.0f);
    if (notifyListeners)
        notify([this](Listener& l) { l.filterFrequencyChanged(index, filterFrequency); });
}

void KXTrack::setFilterResonance(float resonance, bool notifyListeners, bool fromHost)
{
    const ScopedEdit edit(*this);
    if (resonance == filterResonance)
        return;
    filterResonance = resonance;
    changedBesideHost(fromHost);
    filter.setResonance(resonance);
    if (!fromHost)
        pushToHost(TrackFilterResonanceParameter, (resonance - 1.0f) / 14.0f);
    if (notifyListeners)
        notify([this](Listener& l) { l.filterResonanceChanged(index, filterResonance); });
}

void KXTrack::announceHostValue(HostValue which)
{
    // Each callback asks the getter when it runs, so a value stored by the host in the meantime is
    // the one reported.
    switch (which)
    {
    case HostValue::volume:
        notify([this](Listener& l) { l.volumeChanged(index, (double)getVolume()); });
        break;
    case HostValue::pan:
        notify([this](Listener& l) { l.panChanged(index, (double)getPan()); });
        break;
    case HostValue::filterFrequency:
        notify([this](Listener& l) { l.filterFrequencyChanged(index, getFilterFrequency()); });
        break;
    case HostValue::filterResonance:
        notify([this](Listener& l) { l.filterResonanceChanged(index, getFilterResonance()); });
        break;
    }
}

void KXTrack::setFilterType(KXFilterType type, bool notifyListeners)
{
    const ScopedEdit edit(*this);
    if (type == filterType)
        return;
    filterType = type;
    // The filter keeps its own setting, so it must be told along with the track's field. The type
    // is not pushed to the host.
    filter.setType(type);
    if (notifyListeners)
        notify([this, value = filterType](Listener& l) { l.filterTypeChanged(index, value); });
}

void KXTrack::setFilterActive(bool on, bool notifyListeners, bool fromHost)
{
    const ScopedEdit edit(*this);
    if (on == filterActive)
        return;
    filterActive = on;
    changedBesideHost(fromHost);
    filter.setActive(on);
    if (!fromHost)
        pushToHost(TrackFilterActiveParameter, on ? 1.0f : 0.0f);
    // load() is needed here because an atomic cannot be copied into the capture.
    if (notifyListeners)
        notify([this, value = filterActive.load()](Listener& l) { l.filterActiveChanged(index, value); });
}

void KXTrack::setSolo(bool newSolo, bool notifyListeners, bool, bool fromHost)
{
    const ScopedEdit edit(*this);
    if (newSolo == solo)
        return;
    solo = newSolo;
    changedBesideHost(fromHost);
    if (!fromHost)
        pushToHost(TrackSoloParameter, newSolo ? 1.0f : 0.0f);
    if (notifyListeners)
        notify([this](Listener& l) { l.soloChanged(index, solo); });
    // Solo and mute exclude each other; the partner is cleared with its own push and notification.
    if (solo && mute)
    {
        // When the host solos a muted track, the cleared mute is pushed, since the host does not
        // know of it yet, but the flag keeps it from counting as a change made beside the host.
        // The nested setMute finds mute already false at its own partner test, so the calls do not
        // go round in circles.
        const juce::ScopedValueSetter<bool> cause(partnerOfHostWrite, fromHost);
        setMute(false, true, false, false);
    }
}

void KXTrack::setMute(bool newMute, bool notifyListeners, bool, bool fromHost)
{
    const ScopedEdit edit(*this);
    if (newMute == mute)
        return;
    mute = newMute;
    changedBesideHost(fromHost);
    if (!fromHost)
        pushToHost(TrackMuteParameter, newMute ? 1.0f : 0.0f);
    if (notifyListeners)
        notify([this](Listener& l) { l.muteChanged(index, mute); });
    if (solo && mute)
    {
        // The mirror of the case in setSolo, with the same flag and the same end to the recursion.
        const juce::ScopedValueSetter<bool> cause(partnerOfHostWrite, fromHost);
        setSolo(false, true, false, false);
    }
}

void KXTrack::setLockTrack(bool locked, bool, bool)
{
    const ScopedEdit edit(*this);
    if (locked == lockTrack)
        return;
    lockTrack = locked;
    notify([this](Listener& l) { l.lockTrackChanged(index, lockTrack); });
}

void KXTrack::setInfinity(bool on, bool notifyListeners, bool)
{
    const ScopedEdit edit(*this);
    if (on == infinity)
        return;
    infinity = on;
    // Switching on starts a new count of loops; switching off leaves the last count standing.
    if (on)
        infinityCount = 0;
    if (notifyListeners)
        notify([this, value = infinity](Listener& l) { l.infinityChanged(index, value); });
}

void KXTrack::setInfinityTimes(uint8_t loops, bool notifyListeners)
{
    const ScopedEdit edit(*this);
    infinityTimes = loops;
    if (notifyListeners)
        notify([this, value = infinityTimes](Listener& l) { l.infinityTimesChanged(index, value); });
}

void KXTrack::setColourIndex(uint8_t colourIndex)
{
    if (colourIndex == colour)
        return;
    // Kept because the next line overwrites it, and listeners receive both the new and the
    // previous colour.
    const uint8_t previous = colour;
    colour = colourIndex;
    notify([this, previous](Listener& l) { l.colourChanged(index, colour, previous); });
}

void KXTrack::setIconName(juce::String name)
{
    if (name == iconName)
        return;
    iconName = std::move(name);
    notify(
        [this](Listener& l)
        {
            // Listeners get a reference to this copy, so one that sets a new icon name during the
            // call does not change the string it is reading.
            const juce::String copy = iconName;
            l.iconChanged(index, copy);
        });
}

void KXTrack::setBypass(KXSequencerMode lane, bool bypassed)
{
    if (lane == KXSequencerMode::Density)
        bypassDensity.store(bypassed, std::memory_order_relaxed);
    else if (lane == KXSequencerMode::Pan)
        bypassPan.store(bypassed, std::memory_order_relaxed);
    // Only Density and Pan have a flag here; for another lane nothing is stored, yet the callback
    // still goes out.
    notify([this, lane, bypassed](Listener& l) { l.bypassChanged(index, lane, bypassed); });
}

void KXTrack::setLinearGroupActive(bool on)
{
    const ScopedEdit edit(*this);
    linearGroup = on;
    notify([this, value = linearGroup](Listener& l) { l.linearGroupChanged(index, value); });
}

void KXTrack::setChokeGroup(uint8_t group, bool notifyListeners)
{
    const ScopedEdit edit(*this);
    chokeGroup = group;
    if (notifyListeners)
        notify([this, group](Listener& l) { l.chokeGroupChanged(index, group); });
}

// ---------------------------------------------------------------------------------------------
// Preview and sample

void KXTrack::setPreviewed(bool on, uint8_t note, float velocity)
{
    previewNote.store(note, std::memory_order_relaxed);
    previewVelocity.store(on ? velocity : 0.0f, std::memory_order_relaxed);
    // The gain ramp belongs to the audio thread: hand the change over and let it apply it.
    pendingPreviewGain.store(on ? PreviewGainChange::restore : PreviewGainChange::fadeOut,
                             std::memory_order_relaxed);
    // Stored last and with release, so a thread that reads the request with acquire also sees the
    // note, velocity and gain change written above.
    previewRequest.store(on, std::memory_order_release);
    notify([this, on](Listener& l) { l.previewedChanged(index, on); });
}

void KXTrack::applyPendingPreviewGain()
{
    // Read before the exchange: most blocks have nothing to apply, and a plain load costs no bus lock.
    if (pendingPreviewGain.load(std::memory_order_relaxed) == PreviewGainChange::none)
        return;
    // Taking and clearing in one operation loses no change that arrives between the load and this
    // line. Of several changes since the last block, only the latest is applied.
    switch (pendingPreviewGain.exchange(PreviewGainChange::none, std::memory_order_acquire))
    {
    case PreviewGainChange::restore:
        // A preview starts at full gain at once, while its end fades over the ramp length set in
        // prepareToPlay.
        previewGain.setCurrentAndTargetValue(1.0f);
        break;
    case PreviewGainChange::fadeOut:
        previewGain.setTargetValue(0.0f);
        break;
    case PreviewGainChange::none:
        break;
    }
}

void KXTrack::setAudibleTarget(float target)
{
    // A fade-out asked for since the last block comes first, as if set between the blocks.
    if (fadeOutRequest.load(std::memory_order_relaxed) &&
        fadeOutRequest.exchange(false, std::memory_order_acquire))
        outputGain.setTargetValue(0.0f);
    outputGain.setTargetValue(target);
}

void KXTrack::loadSampleFile(const vek::File& file)
{
    const auto path = file.file.getFullPathName();
    // An empty path or a missing file skips the load, so the current sample stays in place and
    // only the message is raised.
    if (path.isNotEmpty() && file.file.exists())
    {
        sample.loadFile(file, false);
        return;
    }
    manager.addPopupMessage(KXPopupType::missingSamples, path);
}

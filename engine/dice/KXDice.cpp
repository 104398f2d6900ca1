/*
 * Keeps one track's generator settings and spreads each change: a setter stores the new state,
 * then calls the listeners on the thread it was called from. Fixed values take one extra path:
 * with apply set and the lane active, they are written into the owning track's steps before the
 * listeners hear of it. The track is reached through the host by index, and the host's MIDI output
 * note lock decides whether pitches may be touched.
 */
#include "engine/dice/KXDice.h"

#include "engine/KXEngineHost.h"
#include "engine/track/KXTrack.h"

// Both ends count as accepted values here, although a juce::Range normally excludes its end: the
// setter clamps with jlimit, so a Steps value of 32 stays 32.
juce::Range<int32_t> KXDice::fixedValueLimits(KXSequencerMode lane)
{
    switch (lane)
    {
    case KXSequencerMode::Steps:
        return {0, NumSteps};
    case KXSequencerMode::Density:
        return {0, KXTrackBase::maxDensity};
    case KXSequencerMode::Pitch:
        return {0, KXTrackBase::maxPitch};
    case KXSequencerMode::Volume:
        return {0, KXTrackBase::maxVolume};
    case KXSequencerMode::Pan:
        return {-KXTrackBase::maxPan, KXTrackBase::maxPan};
    }
    // A lane outside the enumerators gets the empty range 0..0, which would clamp any value to 0.
    return {};
}

// The index is mixed into the seed because generators built within the same millisecond would
// otherwise produce identical sequences: at time T, track 0 gets T and track 3 gets T + 3000. The
// host must already be able to answer getLockMidiOutputNotes(), since the reset asks for it.
KXDice::KXDice(KXEngineHost& m, int index)
    : manager(m), trackIndex((uint8_t)index),
      random(juce::Time::currentTimeMillis() + 1000 * (juce::int64)index), pitchScale(kx::DefaultScale)
{
    resetToDefaults();
}

KXTrack* KXDice::ownerTrack() const
{
    return manager.getTrack(trackIndex);
}

// Every call passes apply as false, so the track's steps keep their contents and the owning track
// is not looked up, which matters while the constructor runs. Scale, root and pitch range are left
// as they are.
void KXDice::resetToDefaults()
{
    setFixedValueStepper(KXSequencerMode::Density, 2, false, false, false);
    setFixedValueStepper(KXSequencerMode::Steps, 3, false, false, false);
    setFixedValueStepper(KXSequencerMode::Volume, 100, false, false, false);
    setFixedValueStepper(KXSequencerMode::Pan, 0, false, false, false);

    // A locked MIDI output note survives the reset.
    if (!manager.getLockMidiOutputNotes())
    {
        setFixedValueStepper(KXSequencerMode::Pitch, 60, false, false, false);
        setFixedValueActive(KXSequencerMode::Pitch, false, false, false, false);
    }

    for (auto lane :
         {KXSequencerMode::Density, KXSequencerMode::Pan, KXSequencerMode::Steps, KXSequencerMode::Volume})
        setFixedValueActive(lane, false, false, false, false);

    setLockSteps(false);
    setLockDensity(false);
    setLockPitch(false);
    setLockVolume(false);
    setLockPan(false);
}

// ---------------------------------------------------------------------------------------------
// Lane locks

namespace
{
// The exchange stores and compares in one atomic step, so when two threads set the same lock to
// the same value, only the one that really flipped it notifies. Setting a lock to the state it
// already has stays silent.
template <typename Notify>
void storeLock(std::atomic<bool>& field, bool locked, Notify&& notify)
{
    if (field.exchange(locked) == locked)
        return;
    notify();
}
} // namespace

void KXDice::setLockSteps(bool locked)
{
    storeLock(lockSteps, locked,
              [&]
              {
                  listeners.call([this, locked](Listener& l)
                                 { l.lockUnitChanged(trackIndex, KXSequencerMode::Steps, locked); });
              });
}

void KXDice::setLockDensity(bool locked)
{
    storeLock(lockDensity, locked,
              [&]
              {
                  listeners.call([this, locked](Listener& l)
                                 { l.lockUnitChanged(trackIndex, KXSequencerMode::Density, locked); });
              });
}

void KXDice::setLockPitch(bool locked)
{
    storeLock(lockPitch, locked,
              [&]
              {
                  listeners.call([this, locked](Listener& l)
                                 { l.lockUnitChanged(trackIndex, KXSequencerMode::Pitch, locked); });
              });
}

void KXDice::setLockVolume(bool locked)
{
    storeLock(lockVolume, locked,
              [&]
              {
                  listeners.call([this, locked](Listener& l)
                                 { l.lockUnitChanged(trackIndex, KXSequencerMode::Volume, locked); });
              });
}

void KXDice::setLockPan(bool locked)
{
    storeLock(lockPan, locked,
              [&]
              {
                  listeners.call([this, locked](Listener& l)
                                 { l.lockUnitChanged(trackIndex, KXSequencerMode::Pan, locked); });
              });
}

// A real change reaches listeners twice, once from the lane's own setter and once from the call at
// the end; a repeated value reaches them once. Listeners must therefore accept the same state
// again.
void KXDice::setLockUnit(KXSequencerMode lane, bool locked)
{
    switch (lane)
    {
    case KXSequencerMode::Steps:
        setLockSteps(locked);
        break;
    case KXSequencerMode::Density:
        setLockDensity(locked);
        break;
    case KXSequencerMode::Pitch:
        setLockPitch(locked);
        break;
    case KXSequencerMode::Volume:
        setLockVolume(locked);
        break;
    case KXSequencerMode::Pan:
        setLockPan(locked);
        break;
    }
    // Sent once more in every case, so a learned control always hears back.
    listeners.call([this, lane, locked](Listener& l) { l.lockUnitChanged(trackIndex, lane, locked); });
}

bool KXDice::isLaneLocked(KXSequencerMode lane) const
{
    switch (lane)
    {
    case KXSequencerMode::Steps:
        return lockSteps.load();
    case KXSequencerMode::Density:
        return lockDensity.load();
    case KXSequencerMode::Pitch:
        return lockPitch.load();
    case KXSequencerMode::Volume:
        return lockVolume.load();
    case KXSequencerMode::Pan:
        return lockPan.load();
    }
    // An unknown lane counts as unlocked.
    return false;
}

// ---------------------------------------------------------------------------------------------
// Fixed values

bool KXDice::isFixedValueActive(KXSequencerMode lane) const
{
    // The lane doubles as the array index, so the bound is tested before the element is read.
    return (int)lane < NumSequencerModes && fixedValueActive[(size_t)lane];
}

int32_t KXDice::getFixedValue(KXSequencerMode lane) const
{
    return (int)lane < NumSequencerModes ? fixedValue[(size_t)lane] : 0;
}

void KXDice::setFixedValueStepper(KXSequencerMode lane, int32_t value, bool apply, bool fromNoteList,
                                  bool overrideNoteLock)
{
    if ((int)lane >= NumSequencerModes)
        return;

    // The generator fills exactly this many steps or values: anything outside the lane's range
    // would never be reached.
    const auto limits = fixedValueLimits(lane);
    // A Steps value of 40 becomes 32 and -1 becomes 0. Listeners receive the clamped number, not
    // the one passed in.
    value = juce::jlimit(limits.getStart(), limits.getEnd(), value);

    fixedValue[(size_t)lane] = value;
    // An inactive lane still remembers its value; it reaches the steps once setFixedValueActive
    // switches the lane on with apply set.
    if (apply && fixedValueActive[(size_t)lane])
        applyFixedValue(lane, fromNoteList, overrideNoteLock);

    listeners.call([this, lane, value, fromNoteList](Listener& l)
                   { l.fixedValueStepperChanged(trackIndex, lane, value, fromNoteList); });
}

// Switching a lane off only clears the flag: steps already overwritten keep the fixed value, as
// their earlier contents are not stored here.
void KXDice::setFixedValueActive(KXSequencerMode lane, bool active, bool apply, bool fromNoteList,
                                 bool overrideNoteLock)
{
    if ((int)lane >= NumSequencerModes)
        return;

    fixedValueActive[(size_t)lane] = active;
    if (apply && active)
        applyFixedValue(lane, fromNoteList, overrideNoteLock);

    listeners.call([this, lane, active, fromNoteList](Listener& l)
                   { l.fixedValueActiveChanged(trackIndex, lane, active, fromNoteList); });
}

void KXDice::applyFixedValue(KXSequencerMode lane, bool fromNoteList, bool overrideNoteLock)
{
    auto* track = ownerTrack();
    if (track == nullptr)
        return;

    // The narrowing casts below do not clamp. They rely on setFixedValueStepper having limited the
    // value when it was stored.
    const int32_t value = fixedValue[(size_t)lane];
    for (uint8_t step = 0; step < NumSteps; ++step)
    {
        switch (lane)
        {
        case KXSequencerMode::Density:
            track->setStepDensity(step, (uint8_t)value);
            break;
        case KXSequencerMode::Pitch:
            // A locked MIDI output note is only overwritten from the note list or on purpose.
            if (!manager.getLockMidiOutputNotes() || fromNoteList || overrideNoteLock)
                track->setStepPitch(step, (uint8_t)value);
            break;
        case KXSequencerMode::Volume:
            track->setStepVolume(step, (uint8_t)value);
            break;
        case KXSequencerMode::Pan:
            track->setStepPan(step, (int8_t)value);
            break;
        case KXSequencerMode::Steps:
            // A count for the generator, not a step value.
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Scale and pitch range

void KXDice::setPitchScaleId(uint16_t id)
{
    // An id without a table entry keeps the current scale, and listeners are then called with that
    // one.
    if (id == pitchScale.id)
        return;
    if (const auto* scale = kx::scaleById(id))
        pitchScale = *scale;
    listeners.call([this](Listener& l) { l.pitchScaleChanged(trackIndex, pitchScale); });
}

void KXDice::setScaleRoot(uint8_t root)
{
    if (root == scaleRoot)
        return;
    scaleRoot = root;
    listeners.call([this, root](Listener& l) { l.scaleRootChanged(trackIndex, root); });
}

// Unlike the scale and root setters, this one notifies even when nothing changed.
void KXDice::setFixedPitchRangeActive(bool active)
{
    fixedPitchRangeActive = active;
    listeners.call([this, active](Listener& l) { l.fixedPitchRangeActiveChanged(trackIndex, active); });
}

// Stored as passed, without the clamping that fixed values get, and also while the range is
// switched off. A juce::Range cannot end before it starts, so no order check is needed.
void KXDice::setFixedPitchRangeStepper(juce::Range<int> newRange)
{
    fixedPitchRange = newRange;
    listeners.call([this, newRange](Listener& l) { l.fixedPitchRangeChanged(trackIndex, newRange); });
}

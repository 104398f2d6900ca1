/*
 * Turns key events from the on-screen keyboard and from MIDI into cue, solo and snapshot changes
 * on the processor, the tracks and the action manager. Both sides meet in keyPressed and
 * keyReleased, which either call performNoteOn and performNoteOff at once or leave the event
 * waiting until applyPendingEvents runs it. keysDown records which keys are physically down, while
 * heldKeys and currentSnapshot record what is in force; latching makes the two differ. The perform
 * methods take ScopedModelLock, so a caller that already owns the mutex must own the callback lock
 * too.
 */
#include "midi/KXPerformanceManager.h"

#include <mutex>

#include "engine/track/KXPlayhead.h"
#include "state/KXActionManager.h"
#include "state/KXManager.h"
#include "state/KXProcessor.h"
#include "support/documents/Documents.h"

namespace
{
using namespace vek::literals;

// saveState writes under these keys and readState looks the values up under the same ones, so
// changing a string cuts the setting off from documents already saved.
constexpr uint32_t holdCueKey = "hold-cue"_key;
constexpr uint32_t holdSoloKey = "hold-solo"_key;
constexpr uint32_t holdSnapshotKey = "hold-snapshot"_key;
constexpr uint32_t quantKey = "quant"_key;
constexpr uint32_t retriggerKey = "retrigger"_key;
constexpr uint32_t snapshotActionKey = "snapshot-action"_key;
} // namespace

// The model lock first, then the manager's own mutex: never the other way round.
class KXPerformanceManager::ScopedModelLock
{
public:
    // The callback lock may be null, and then the mutex alone guards the state. The perform
    // methods nest this guard inside callers that already have it, which works because both locks
    // can be entered again by the thread that owns them.
    explicit ScopedModelLock(const KXPerformanceManager& owner)
        : callbackLock(owner.manager->getCallbackLock()), own(owner.mutex)
    {
        if (callbackLock != nullptr)
            callbackLock->enter();
        own.lock();
    }
    ~ScopedModelLock()
    {
        own.unlock();
        if (callbackLock != nullptr)
            callbackLock->exit();
    }

private:
    const juce::CriticalSection* callbackLock;
    vek::RecursiveMutex& own;
    JUCE_DECLARE_NON_COPYABLE(ScopedModelLock)
};

KXPerformanceManager::KXPerformanceManager(KXManager& owner)
    : manager(&owner), playhead(&owner.getTransport()), processor(owner.getProcessor()),
      actionManager(&owner.getActionManager())
{
    keyboardState.addListener(this);
}

KXPerformanceManager::~KXPerformanceManager()
{
    // A keyboard state or track that kept this listener would call into a destroyed object.
    keyboardState.removeListener(this);
    for (int i = 0; i < NumTracks; ++i)
        if (auto* track = manager->getTrack(i))
            track->removeListener(this);
}

// A waiting snapshot release, stored as -1, counts as pending as well; only noPendingSnapshot
// means that nothing waits.
bool KXPerformanceManager::hasPendingEvents() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    return !pendingEvents.empty() || pendingSnapshot.load() != noPendingSnapshot;
}

// Held means in force, not physically down: a latched cue key is held after the finger is gone,
// and a press waiting for the sixteenth is down but not held yet. The range test comes first
// because bitset::test throws on an index outside the set.
bool KXPerformanceManager::isKeyHeld(int key) const
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    return key >= 0 && key < numKeys && heldKeys.test((size_t)key);
}

// The cue key number is the track number, so key 5 cues track 5. Without a processor the call does
// nothing.
void KXPerformanceManager::setCue(int track, bool on)
{
    if (processor != nullptr)
        processor->setTrackCue((uint8_t)track, on);
}

// The index is the key minus 12: index 0 belongs to the all-tracks key and indices 1 to 8 to
// tracks 0 to 7. Key 15 therefore gives index 3, which is track 2.
void KXPerformanceManager::setSolo(int index, bool on)
{
    if (processor != nullptr)
        processor->setTrackSolo((uint8_t)index, on);
}

// ---------------------------------------------------------------------------------------------
// Keys

bool KXPerformanceManager::isKeyDown(int key) const
{
    return key >= 0 && key < numKeys && (keysDown.load() & (uint64_t{1} << key)) != 0;
}

// The key must lie in 0..47, which the callers check, since a shift by a negative count or by 64
// or more is undefined. The one is 64 bits wide because keys above 31 would not fit in an int. The
// atomic or and and let both threads change different keys without losing each other's bits.
void KXPerformanceManager::setKeyDown(int key, bool down)
{
    const auto bit = uint64_t{1} << key;
    if (down)
        keysDown.fetch_or(bit);
    else
        keysDown.fetch_and(~bit);
}

void KXPerformanceManager::handleNoteOn(juce::MidiKeyboardState*, int, int key, float velocity)
{
    // keyboardState calls its listeners from within noteOn and noteOff, so the replay in
    // showKeysOnScreen comes through here too. Those keys have already acted in pressKey or
    // releaseKey.
    if (showingMidiKeys || key < 0 || key >= numKeys)
        return;
    setKeyDown(key, true);
    keyPressed(key, velocity);
}

void KXPerformanceManager::handleNoteOff(juce::MidiKeyboardState*, int, int key, float)
{
    if (showingMidiKeys || key < 0 || key >= numKeys)
        return;
    setKeyDown(key, false);
    keyReleased(key);
}

void KXPerformanceManager::pressKey(int key, float velocity)
{
    if (key < 0 || key >= numKeys)
        return;
    // The bit is set before the display is asked to update, because the final comparison in
    // showKeysOnScreen relies on keysDown being current even when the push finds the queue full.
    setKeyDown(key, true);
    keysToShow.push({(int8_t)key, true, velocity});
    showKeysOnScreen();
    keyPressed(key, velocity);
}

void KXPerformanceManager::releaseKey(int key)
{
    if (key < 0 || key >= numKeys)
        return;
    setKeyDown(key, false);
    keysToShow.push({(int8_t)key, false, 0.0f});
    showKeysOnScreen();
    keyReleased(key);
}

void KXPerformanceManager::showKeysOnScreen()
{
    // At most one post is under way at a time; a key that finds the flag set leaves its event for
    // the post already on its way.
    if (showPosted.exchange(true))
        return;
    // Dropped while the message thread stands still: the next key posts again.
    const bool posted = inbox.post(
        [this]
        {
            // Cleared before the queue is emptied. Were it cleared afterwards, an event pushed
            // just after the last pop would still find the flag set, post nothing and stay
            // undisplayed until another key came.
            showPosted = false;
            const juce::ScopedValueSetter<bool> replaying(showingMidiKeys, true);
            KeyEvent e;
            while (keysToShow.pop(e))
            {
                if (e.on)
                    keyboardState.noteOn(1, e.key, e.velocity);
                else
                    keyboardState.noteOff(1, e.key, 0.0f);
            }
            // Should the queue have overflowed, the keys that are down still show as down.
            for (int key = 0; key < numKeys; ++key)
                if (isKeyDown(key) != keyboardState.isNoteOn(1, key))
                {
                    // The real velocity was lost with the dropped event, so full velocity stands
                    // in; it affects the display only, as showingMidiKeys is still set.
                    if (isKeyDown(key))
                        keyboardState.noteOn(1, key, 1.0f);
                    else
                        keyboardState.noteOff(1, key, 0.0f);
                }
        });
    if (!posted)
        showPosted = false;
}

// Compares the whole set, so it is false when key 12 is held together with another key. With only
// key 12 in force a press of key 26 recalls slot 2; with key 3 in force as well it stores into
// slot 2.
bool KXPerformanceManager::onlyAllTracksSoloHeld() const
{
    std::bitset<numKeys> onlyKey12;
    onlyKey12.set(12);
    return heldKeys == onlyKey12;
}

void KXPerformanceManager::keyPressed(int key, float velocity)
{
    if (isSnapshotKey(key))
    {
        // Handled first, also in quantised mode: an empty slot stores at once, and so does any slot
        // while a cue key or a solo key other than the all-tracks key is in force.
        const auto slot = (uint8_t)(key - 24);
        if (!actionManager->getSnapshot(slot).initialized)
        {
            actionManager->saveSnapshot(slot);
            return;
        }
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        if (heldKeys.any() && !onlyAllTracksSoloHeld())
        {
            actionManager->saveSnapshot(slot);
            return;
        }
    }

    // Waiting makes sense only while the transport runs, as a stopped one brings no next sixteenth
    // to apply the event.
    if (!quantMode.load() || !playhead->playing)
    {
        performNoteOn(key, velocity);
        return;
    }

    {
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        if (isSnapshotKey(key))
        {
            pendingSnapshot = key - 24; // a later request replaces an earlier one
        }
        else
        {
            // A press after a release inside the same sixteenth cancels the release.
            auto it = std::find_if(pendingEvents.begin(), pendingEvents.end(),
                                   [key](const PendingEvent& e) { return e.key == key && !e.on; });
            // Example: key 3 is in force and its release waits. A new press erases that release
            // and queues nothing, so key 3 simply stays in force over the sixteenth. When the
            // queue is full the event is dropped, because growing it would allocate on the audio
            // thread.
            if (it != pendingEvents.end())
                pendingEvents.erase(it);
            else if (pendingEvents.size() < pendingCapacity)
                pendingEvents.push_back({key, true, velocity});
            publishQueuedPresses();
        }
    }
    // Called after the mutex is let go, so that a slow listener does not keep another thread
    // waiting for it.
    listeners.call([](Listener& l) { l.keysChanged(); });
}

void KXPerformanceManager::keyReleased(int key)
{
    if (!quantMode.load() || !playhead->playing)
    {
        performNoteOff(key, false);
        return;
    }

    {
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        if (isSnapshotKey(key))
        {
            // Releasing a snapshot key matters only if its slot is in force or waiting. The value
            // -1 asks applyPendingEvents to release whichever snapshot is current by then.
            const int32_t slot = key - 24;
            if (slot == currentSnapshot.load() || slot == pendingSnapshot.load())
                pendingSnapshot = -1;
        }
        else
        {
            // A press and a release inside one sixteenth cancel each other.
            auto it = std::find_if(pendingEvents.begin(), pendingEvents.end(),
                                   [key](const PendingEvent& e) { return e.key == key && e.on; });
            if (it != pendingEvents.end())
                pendingEvents.erase(it);
            else if (pendingEvents.size() < pendingCapacity)
                pendingEvents.push_back({key, false, 1.0f});
            publishQueuedPresses();
        }
    }
    listeners.call([](Listener& l) { l.keysChanged(); });
}

void KXPerformanceManager::applyPendingEvents(bool force)
{
    if (!force && !quantMode.load())
        return;
    {
        // The audio block already holds the model lock; other callers take it here, before the mutex.
        const ScopedModelLock lock(*this);
        if (!force && pendingEvents.empty() && pendingSnapshot.load() == noPendingSnapshot)
            return;

        // pendingSnapshot has three meanings: a slot number loads that slot, -1 releases the
        // current one and noPendingSnapshot does nothing. If -1 meets no current snapshot, the key
        // works out as -1 + 24 = 23, which belongs to no key group, so performNoteOff ignores it.
        // The snapshot goes before the queued keys because their releases consult its flags: with
        // a new snapshot that cues track 5, a waiting release of key 5 leaves that cue on.
        const auto snapshot = pendingSnapshot.load();
        if (snapshot >= 0 && snapshot < KXActionManager::numSnapshots)
            performNoteOn(snapshot + 24, 1.0f);
        else if (snapshot == -1)
            performNoteOff(currentSnapshot.load() + 24, false);

        // performNoteOn and performNoteOff never queue, so the queue does not change under the loop.
        for (const auto& e : pendingEvents)
        {
            if (e.on)
                performNoteOn(e.key, e.velocity);
            else
                performNoteOff(e.key, false);
        }
        pendingEvents.clear();
        pendingSnapshot = noPendingSnapshot;
        publishQueuedPresses();
    }
    listeners.call([](Listener& l) { l.keysChanged(); });
}

// Rewrites every cue and solo state from scratch, so anything neither the snapshot nor a held key
// asks for goes off. A null snapshot leaves just the held keys. Solo has one more entry than there
// are tracks, since index 0 is the all-tracks key; the last one, key 20, is set after the loop.
void KXPerformanceManager::applyCueSoloStates(const KXActionManager::StateRecord* snapshot)
{
    for (int index = 0; index < NumTracks; ++index)
    {
        setCue(index, (snapshot != nullptr && snapshot->cueFlags[(size_t)index] != 0) ||
                          heldKeys.test((size_t)index));
        setSolo(index, (snapshot != nullptr && snapshot->soloFlags[(size_t)index] != 0) ||
                           heldKeys.test((size_t)index + 12));
    }
    setSolo(NumTracks, (snapshot != nullptr && snapshot->soloFlags[NumTracks] != 0) || heldKeys.test(20));
}

void KXPerformanceManager::performNoteOn(int key, float velocity)
{
    if (isSnapshotKey(key))
    {
        const ScopedModelLock lock(*this);
        const auto slot = (uint8_t)(key - 24);
        actionManager->loadSnapshot(slot);
        // Set before the states are applied and the listeners called, so that a listener reading
        // getCurrentSnapshot sees the new slot.
        currentSnapshot = slot;
        applyCueSoloStates(&*actionManager->snapshotRecord(slot));

        // Retrigger restarts every play head, unless the host drives the transport.
        const bool start = playhead->playing || playhead->manualTrigger;
        // With a running transport and retrigger off, setPlaying is not called and playback goes
        // on undisturbed. With retrigger on, a transport synced to the host restarts only if
        // manualTrigger is set. A stopped transport starts only with manualTrigger, as start is
        // false otherwise.
        const bool restart = retriggerMode.load() && (!playhead->syncToHost || playhead->manualTrigger);
        if (!playhead->playing || restart)
            playhead->setPlaying(start, false, restart);
        if (restart)
            for (int t = 0; t < NumTracks; ++t)
                if (auto* track = manager->getTrack(t))
                    track->stepOffset = 0;

        listeners.call([](Listener& l) { l.keysChanged(); });
        return;
    }

    if (!isCueKey(key) && !isSoloKey(key))
        return;

    const ScopedModelLock lock(*this);
    // The key enters the set before the checks below, because their forced performNoteOff returns
    // early on an empty set and would then leave the solo on.
    heldKeys.set((size_t)key);

    if (isSoloKey(key))
    {
        const int index = key - 12;
        // Example with holdSolo on: the first press of key 13 turns solo index 1 on and the
        // release leaves it. The second press finds the state on, and the forced release turns it
        // off and takes key 13 out of heldKeys.
        if (holdSolo.load() && processor != nullptr && processor->getSoloState(index))
        {
            // A second press of a latched solo key releases it.
            performNoteOff(key, true);
            return;
        }
        setSolo(index, true);
        if (playhead->manualTrigger && !playhead->playing)
            playhead->setPlaying(true, false, false);
        return;
    }

    auto* track = manager->getTrack(key);
    if (holdCue.load() && (track == nullptr || !track->getSample().isLoaded()))
    {
        // Nothing would end the preview of an empty track, so it does not latch.
        performNoteOff(key, true);
        return;
    }
    setCue(key, true);
    if (track != nullptr)
        track->setPreviewed(true, 60, velocity);
}

void KXPerformanceManager::performNoteOff(int key, bool force)
{
    if (isSnapshotKey(key))
    {
        const ScopedModelLock lock(*this);
        // Only the key of the snapshot in force can release it: with slot 2 current that is key
        // 26. A latched snapshot needs force.
        if ((holdSnapshot.load() && !force) || key != currentSnapshot.load() + 24)
            return;

        // Edits made while the snapshot was in force are written back into it.
        const auto slot = (uint8_t)(key - 24);
        // Must happen while the snapshot's cue and solo states are still applied, before they are
        // cleared below.
        if (actionManager->edited.load() && !actionManager->getSnapshot(slot).lock)
            actionManager->saveSnapshot(slot);

        // The snapshot's own cue and solo states go; those of keys still in force stay.
        applyCueSoloStates(nullptr);
        currentSnapshot = -1;
        if (playhead->manualTrigger && heldKeys.none())
            playhead->setPlaying(false, false, false);
        listeners.call([](Listener& l) { l.keysChanged(); });
        return;
    }

    if (!isCueKey(key) && !isSoloKey(key))
        return;

    const ScopedModelLock lock(*this);
    if (heldKeys.none())
        return;

    // A state the snapshot in force holds stays on, and a running preview goes on.
    const auto current = currentSnapshot.load();
    const auto snapshot =
        current >= 0 ? actionManager->snapshotRecord(current) : KXActionManager::HeldSnapshot();
    const bool keptBySnapshot =
        current >= 0 &&
        (isCueKey(key) ? snapshot->cueFlags[(size_t)key] != 0 : snapshot->soloFlags[(size_t)(key - 12)] != 0);
    // When the snapshot keeps the state, only the key's bit is cleared. The state then ends with
    // the snapshot, whose release calls applyCueSoloStates with null and finds no key holding it.
    if (!keptBySnapshot)
    {
        if (isCueKey(key))
        {
            // Returning here leaves the bit in heldKeys, and that is what latches the key.
            if (holdCue.load() && !force)
                return;
            if (auto* track = manager->getTrack(key))
                track->setPreviewed(false, 60, 0.0f);
            setCue(key, false);
        }
        else
        {
            if (holdSolo.load() && !force)
                return;
            setSolo(key - 12, false);
        }
    }

    heldKeys.reset((size_t)key);
    stopTransportWhenIdle();
}

// Only a transport in manualTrigger mode is stopped from here, and only once neither a key nor a
// snapshot is in force. heldKeys must already be up to date when this is called.
void KXPerformanceManager::stopTransportWhenIdle()
{
    if (playhead->manualTrigger && heldKeys.none() && currentSnapshot.load() == -1)
        playhead->setPlaying(false, false, false);
}

void KXPerformanceManager::cueEnded(uint8_t track)
{
    // The track number doubles as its cue key. Force is needed because holdCue would otherwise
    // keep the key in force, and the call bypasses the quantise queue.
    performNoteOff(track, true);
}

// ---------------------------------------------------------------------------------------------
// Switches

void KXPerformanceManager::releaseHeldKeysOfGroup(bool cue)
{
    // The hold switch must already be off, since performNoteOff without force would leave a
    // latched key alone. Keys still physically down are skipped and end with their own release.
    const ScopedModelLock lock(*this);
    const int first = cue ? 0 : 12;
    const int last = cue ? 7 : 20;
    for (int key = first; key <= last; ++key)
        if (heldKeys.test((size_t)key) && !isKeyDown(key))
            performNoteOff(key, false);
}

void KXPerformanceManager::setHoldCue(bool on)
{
    // The exchange both stores the value and tells whether it changed, so of two threads setting
    // the same value only one releases keys and notifies.
    if (holdCue.exchange(on) == on)
        return;
    if (!on)
        releaseHeldKeysOfGroup(true);
    listeners.call([this](Listener& l) { l.holdCueChanged(holdCue.load()); });
}

void KXPerformanceManager::setHoldSolo(bool on)
{
    if (holdSolo.exchange(on) == on)
        return;
    if (!on)
        releaseHeldKeysOfGroup(false);
    listeners.call([this](Listener& l) { l.holdSoloChanged(holdSolo.load()); });
}

void KXPerformanceManager::setHoldSnapshot(bool on)
{
    if (holdSnapshot.exchange(on) == on)
        return;
    if (!on)
    {
        // A snapshot whose key is still down stays until the key goes up.
        const ScopedModelLock lock(*this);
        const auto current = currentSnapshot.load();
        if (current >= 0 && !isKeyDown(current + 24))
            performNoteOff(current + 24, false);
    }
    listeners.call([this](Listener& l) { l.holdSnapshotChanged(holdSnapshot.load()); });
}

void KXPerformanceManager::setSnapshotAction(KXSnapshotAction action)
{
    // Unlike the other setters, this one notifies even if the value is unchanged.
    snapshotAction = action;
    listeners.call([this](Listener& l) { l.snapshotActionChanged(snapshotAction.load()); });
}

void KXPerformanceManager::setQuantMode(bool on)
{
    if (quantMode.load() == on)
        return;
    {
        // The switch and the flush share one lock. Force is required because quantMode is already
        // false by then, and applyPendingEvents would otherwise return without touching the queue.
        const ScopedModelLock lock(*this);
        quantMode = on;
        if (!on)
            applyPendingEvents(true); // waiting events take effect at once
    }
    listeners.call([this](Listener& l) { l.quantModeChanged(quantMode.load()); });
}

void KXPerformanceManager::setRetriggerMode(bool on)
{
    if (retriggerMode.load() == on)
        return;
    {
        const ScopedModelLock lock(*this);
        retriggerMode = on;
        if (!on)
            applyPendingEvents(true);
    }
    listeners.call([this](Listener& l) { l.retriggerModeChanged(retriggerMode.load()); });
}

// ---------------------------------------------------------------------------------------------
// Snapshots and release

void KXPerformanceManager::clearSnapshot(uint8_t slot)
{
    // The current snapshot is dropped directly and not through performNoteOff, which could write
    // unsaved edits back into the slot that was just reset.
    const ScopedModelLock lock(*this);
    actionManager->resetSnapshot(slot);
    if ((int32_t)slot != currentSnapshot.load())
        return;

    if (heldKeys.none())
    {
        for (int index = 0; index < NumTracks; ++index)
        {
            setCue(index, false);
            setSolo(index, false);
        }
        setSolo(NumTracks, false);
        if (playhead->manualTrigger)
            playhead->setPlaying(false, false, false);
    }
    currentSnapshot = -1;
    listeners.call([](Listener& l) { l.snapshotCleared(); });
}

void KXPerformanceManager::clearAllSnapshots()
{
    // Held over the whole run, so other users of the lock never find only some of the slots
    // cleared; clearSnapshot enters it again.
    const ScopedModelLock lock(*this);
    for (uint8_t slot = 0; slot < KXActionManager::numSnapshots; ++slot)
        clearSnapshot(slot);
}

void KXPerformanceManager::generateSnapshots()
{
    // Each variation reads every track and allocates: one post for the whole run.
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        inbox.post([this] { generateSnapshots(); });
        return;
    }
    for (uint8_t slot = 0; slot < KXActionManager::numSnapshots; ++slot)
        if (!actionManager->getSnapshot(slot).lock)
            actionManager->generateSnapshot(slot);
}

void KXPerformanceManager::releaseAllKeys()
{
    // The snapshot goes first: while it is in force, performNoteOff skips setPreviewed(false) for
    // a cue the snapshot also holds. The queue is emptied last, as a waiting press would otherwise
    // bring its key back at the next sixteenth.
    const ScopedModelLock lock(*this);
    if (const auto current = currentSnapshot.load(); current >= 0)
        performNoteOff(current + 24, true);
    for (int key = 0; key < numKeys; ++key)
        if (heldKeys.test((size_t)key))
            performNoteOff(key, true);
    pendingEvents.clear();
    pendingSnapshot = noPendingSnapshot;
    publishQueuedPresses();
}

void KXPerformanceManager::publishQueuedPresses()
{
    // Queued releases are left out. Presses of keys 3 and 14 give 8 + 16384 = 16392. The mask is
    // built locally and stored once, so a painting thread never reads a half-built one.
    uint64_t presses = 0;
    for (const auto& e : pendingEvents)
        if (e.on && e.key >= 0 && e.key < numKeys)
            presses |= uint64_t{1} << e.key;
    queuedPresses.store(presses, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// State section

void KXPerformanceManager::saveState(vek::Writer& writer, bool withoutSnapshotAction) const
{
    // Only the switches are saved; held keys, the current snapshot and waiting events are not.
    writer.writeBoolProperty(holdCueKey, holdCue.load());
    writer.writeBoolProperty(holdSoloKey, holdSolo.load());
    writer.writeBoolProperty(holdSnapshotKey, holdSnapshot.load());
    writer.writeBoolProperty(quantKey, quantMode.load());
    writer.writeBoolProperty(retriggerKey, retriggerMode.load());
    if (!withoutSnapshotAction)
        writer.writeIntProperty(snapshotActionKey, (int32_t)snapshotAction.load());
}

KXPerformanceManager::StoredSettings KXPerformanceManager::readState(const vek::Reader& reader,
                                                                     bool withoutSnapshotAction)
{
    // Filling a separate struct keeps the manager unchanged if the reader raises a document error
    // partway.
    StoredSettings s;
    s.holdCue = reader.readBoolProperty(holdCueKey, false);
    s.holdSolo = reader.readBoolProperty(holdSoloKey, false);
    s.holdSnapshot = reader.readBoolProperty(holdSnapshotKey, false);
    s.quant = reader.readBoolProperty(quantKey, false);
    s.retrigger = reader.readBoolProperty(retriggerKey, false);
    if (!withoutSnapshotAction)
    {
        // An action this program does not know is no action.
        const auto action = reader.readIntProperty(snapshotActionKey, 0);
        // The range is checked before the cast, so a stored 7 becomes None and not an enum value
        // without a name.
        s.snapshotAction = action >= 0 && action <= 3 ? (KXSnapshotAction)action : KXSnapshotAction::None;
    }
    return s;
}

void KXPerformanceManager::applyState(const StoredSettings& s, bool withoutSnapshotAction)
{
    // Going through the setters gives a loaded state the same effects as the switches: latched
    // keys are released when a hold goes off, waiting events are flushed and listeners are told.
    setHoldCue(s.holdCue);
    setHoldSolo(s.holdSolo);
    setHoldSnapshot(s.holdSnapshot);
    setQuantMode(s.quant);
    setRetriggerMode(s.retrigger);
    if (!withoutSnapshotAction)
        setSnapshotAction(s.snapshotAction);
}

void KXPerformanceManager::loadState(const vek::Reader& reader, bool withoutSnapshotAction)
{
    // readState finishes before applyState begins, so a failed read changes no setting. The same
    // flag goes to both; with it set, the present snapshot action stays.
    applyState(readState(reader, withoutSnapshotAction), withoutSnapshotAction);
}

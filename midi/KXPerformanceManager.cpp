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
    for (int i = 0; i < NumTracks; ++i)
        if (auto* track = manager->getTrack(i))
            track->removeListener(this);
    keyboardState.removeListener(this);
}

bool KXPerformanceManager::hasPendingEvents() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    return !pendingEvents.empty() || pendingSnapshot.load() != noPendingSnapshot;
}

bool KXPerformanceManager::isKeyHeld(int key) const
{
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    return key >= 0 && key < numKeys && heldKeys.test((size_t)key);
}

void KXPerformanceManager::setCue(int track, bool on)
{
    if (processor != nullptr)
        processor->setTrackCue((uint8_t)track, on);
}

void KXPerformanceManager::setSolo(int index, bool on)
{
    if (processor != nullptr)
        processor->setTrackSolo((uint8_t)index, on);
}

// ---------------------------------------------------------------------------------------------
// Keys

void KXPerformanceManager::handleNoteOn(juce::MidiKeyboardState*, int, int key, float velocity)
{
    // Snapshot keys store and recall through the snapshot store's restore, which is not here yet.
    if (isSnapshotKey(key))
        return;

    if (!quantMode.load() || !playhead->playing)
    {
        performNoteOn(key, velocity);
        return;
    }

    {
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        // A press after a release inside the same sixteenth cancels the release.
        auto it = std::find_if(pendingEvents.begin(), pendingEvents.end(),
                               [key](const PendingEvent& e) { return e.key == key && !e.on; });
        if (it != pendingEvents.end())
            pendingEvents.erase(it);
        else if (pendingEvents.size() < pendingCapacity)
            pendingEvents.push_back({key, true, velocity});
    }
    listeners.call([](Listener& l) { l.keysChanged(); });
}

void KXPerformanceManager::handleNoteOff(juce::MidiKeyboardState*, int, int key, float)
{
    if (isSnapshotKey(key))
        return;

    if (!quantMode.load() || !playhead->playing)
    {
        performNoteOff(key, false);
        return;
    }

    {
        const std::lock_guard<vek::RecursiveMutex> lock(mutex);
        auto it = std::find_if(pendingEvents.begin(), pendingEvents.end(),
                               [key](const PendingEvent& e) { return e.key == key && e.on; });
        if (it != pendingEvents.end())
            pendingEvents.erase(it);
        else if (pendingEvents.size() < pendingCapacity)
            pendingEvents.push_back({key, false, 1.0f});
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

        const auto snapshot = pendingSnapshot.load();
        if (snapshot >= 0 && snapshot < 24)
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
    }
    listeners.call([](Listener& l) { l.keysChanged(); });
}

void KXPerformanceManager::performNoteOn(int key, float velocity)
{
    if (!isCueKey(key) && !isSoloKey(key))
        return;

    const ScopedModelLock lock(*this);
    heldKeys.set((size_t)key);

    if (isSoloKey(key))
    {
        const int index = key - 12;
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
    if (!isCueKey(key) && !isSoloKey(key))
        return;

    const ScopedModelLock lock(*this);
    if (heldKeys.none())
        return;

    if (isCueKey(key))
    {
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

    heldKeys.reset((size_t)key);
    stopTransportWhenIdle();
}

void KXPerformanceManager::stopTransportWhenIdle()
{
    if (playhead->manualTrigger && heldKeys.none() && currentSnapshot.load() == -1)
        playhead->setPlaying(false, false, false);
}

void KXPerformanceManager::cueEnded(uint8_t track)
{
    performNoteOff(track, true);
}

// ---------------------------------------------------------------------------------------------
// Switches

void KXPerformanceManager::releaseHeldKeysOfGroup(bool cue)
{
    const ScopedModelLock lock(*this);
    const int first = cue ? 0 : 12;
    const int last = cue ? 7 : 20;
    for (int key = first; key <= last; ++key)
        if (heldKeys.test((size_t)key) && !keyboardState.isNoteOn(1, key))
            performNoteOff(key, false);
}

void KXPerformanceManager::setHoldCue(bool on)
{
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
    listeners.call([this](Listener& l) { l.holdSnapshotChanged(holdSnapshot.load()); });
}

void KXPerformanceManager::setSnapshotAction(KXSnapshotAction action)
{
    snapshotAction = action;
    listeners.call([this](Listener& l) { l.snapshotActionChanged(snapshotAction.load()); });
}

void KXPerformanceManager::setQuantMode(bool on)
{
    if (quantMode.load() == on)
        return;
    {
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
    const ScopedModelLock lock(*this);
    for (uint8_t slot = 0; slot < KXActionManager::numSnapshots; ++slot)
        clearSnapshot(slot);
}

void KXPerformanceManager::releaseAllKeys()
{
    const ScopedModelLock lock(*this);
    for (int key = 0; key < numKeys; ++key)
        if (heldKeys.test((size_t)key))
            performNoteOff(key, true);
    pendingEvents.clear();
    pendingSnapshot = noPendingSnapshot;
}

// ---------------------------------------------------------------------------------------------
// State section

void KXPerformanceManager::saveState(vek::Writer& writer, bool withoutSnapshotAction) const
{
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
        s.snapshotAction = action >= 0 && action <= 3 ? (KXSnapshotAction)action : KXSnapshotAction::None;
    }
    return s;
}

void KXPerformanceManager::applyState(const StoredSettings& s, bool withoutSnapshotAction)
{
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
    applyState(readState(reader, withoutSnapshotAction), withoutSnapshotAction);
}

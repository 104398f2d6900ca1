#include "state/KXActionManager.h"

#include <mutex>

#include "engine/track/KXPlayhead.h"
#include "state/KXAppSettings.h"
#include "state/KXManager.h"
#include "state/KXProcessor.h"

KXActionManager::KXActionManager(KXProcessor* p, KXManager* m,
                                 std::array<std::unique_ptr<KXTrack>, NumTracks>& t)
    : processor(p), model(m), tracks(t)
{
}

bool KXActionManager::onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

bool KXActionManager::autosaveRemix()
{
    return KXAppSettings::instance().autosaveRemix;
}

const juce::CriticalSection* KXActionManager::callbackLock() const
{
    return model != nullptr ? model->getCallbackLock() : nullptr;
}

namespace
{
// Takes the callback lock when there is one (no processor in tests and tools).
class OptionalLock
{
public:
    explicit OptionalLock(const juce::CriticalSection* l) : lock(l)
    {
        if (lock != nullptr)
            lock->enter();
    }
    ~OptionalLock()
    {
        if (lock != nullptr)
            lock->exit();
    }

private:
    const juce::CriticalSection* lock;
    JUCE_DECLARE_NON_COPYABLE(OptionalLock)
};

uint8_t ringIndex(int i)
{
    return (uint8_t)(((i % KXActionManager::historySize) + KXActionManager::historySize) %
                     KXActionManager::historySize);
}
} // namespace

void KXActionManager::capture(bool toSnapshot, uint8_t index)
{
    if (toSnapshot ? index >= numSnapshots : index >= historySize)
        return;
    if (toSnapshot)
        captureSnapshot(index);
    else
        captureInto(history[index], false);
}

bool KXActionManager::captureSnapshot(uint8_t slot)
{
    // The record a recall or a save elsewhere may hold stays as it is: the capture goes into a
    // spare, published whole before the slot shows filled.
    auto spare = snapshotRecords.claim();
    if (!spare)
        return false;
    captureInto(*spare, true);
    snapshotRecords.publish(slot, std::move(spare));
    snapshotSlots[slot].initialized = true;
    return true;
}

void KXActionManager::captureInto(StateRecord& record, bool toSnapshot)
{
    record.masterVolume = model->masterVolume.load();
    if (!toSnapshot)
    {
        const auto& transport = model->getTransport();
        if (!transport.syncToHost)
            record.tempo = transport.tempo;
        record.manualTrigger = transport.manualTrigger;
    }

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        auto* track = tracks[t].get();
        if (track == nullptr)
            continue;
        auto& s = record.tracks[t];
        auto& sample = track->getSample();
        auto& dice = track->getDice();
        {
            const std::lock_guard<vek::RecursiveMutex> lock(track->getMutex());
            s.steps = track->getSteps();
            s.range = track->getRange();
            s.quantization = track->getQuantization();
            s.shuffle = track->getShuffle();
            s.volume = track->getVolume();
            s.pan = track->getPan();
            s.infinity = track->isInfinity();
            s.infinityTimes = track->getInfinityTimes();
            s.lockTrack = track->isLockTrack();
            s.solo = track->isSolo();
            s.mute = track->isMute();
            s.delay = track->getDelay();
            s.tune = track->getTune();
            s.filterFrequency = track->getFilterFrequency();
            s.filterResonance = track->getFilterResonance();
            s.filterActive = track->isFilterActive();
            s.filterType = track->getFilterType();
            s.beatGroups = track->getBeatGroups();
        }
        s.pitchScaleId = dice.getPitchScale().id;
        s.lockSteps = dice.isLaneLocked(KXSequencerMode::Steps);
        s.lockDensity = dice.isLaneLocked(KXSequencerMode::Density);
        s.lockPitch = dice.isLaneLocked(KXSequencerMode::Pitch);
        s.lockVolume = dice.isLaneLocked(KXSequencerMode::Volume);
        s.lockPan = dice.isLaneLocked(KXSequencerMode::Pan);
        s.sampleStart = sample.getStartPosition();
        s.sampleEnd = sample.getEndPosition();
        s.fadeIn = sample.getFadeIn();
        s.fadeOut = sample.getFadeOut();
        s.reverse = sample.isReversed();
        s.lockSampleParams = sample.isParamsLocked();
        // A fresh copy moved in: copy-assigning a juce::URL hands memcpy the null data of its
        // empty post data. A sample still loading is recorded with the file it loads.
        s.sampleFile = sample.getRequestedFile();
    }

    if (toSnapshot && processor != nullptr)
    {
        for (int t = 0; t < NumTracks; ++t)
            record.cueFlags[(size_t)t] = processor->getCueState(t) ? 1 : 0;
        for (int i = 0; i <= NumTracks; ++i)
            record.soloFlags[(size_t)i] = processor->getSoloState(i) ? 1 : 0;
    }
    record.initialized = true;
}

void KXActionManager::restore(bool fromSnapshot, uint8_t index)
{
    if (fromSnapshot ? index >= numSnapshots : index >= historySize)
        return;

    // A startAction made by a listener while the record is applied opens nothing.
    actionOpen = true;
    if (fromSnapshot)
        applyRecord(*snapshotRecord(index), true);
    else
        applyRecord(history[index], false);
    actionOpen = false;
}

void KXActionManager::applyRecord(const StateRecord& record, bool fromSnapshot)
{
    if (fromSnapshot)
    {
        model->setMasterVolume(record.masterVolume, false);
    }
    else
    {
        auto& transport = model->getTransport();
        if (!transport.syncToHost)
            transport.setTempo(record.tempo, true);
        model->setMasterVolume(record.masterVolume, false);
        transport.setManualTrigger(record.manualTrigger);
    }

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        auto* track = tracks[t].get();
        if (track == nullptr)
            continue;
        const auto& s = record.tracks[t];
        auto& sample = track->getSample();
        auto& dice = track->getDice();

        if (!fromSnapshot)
        {
            if (s.sampleFile.file.getFullPathName().isNotEmpty())
                track->loadSampleFile(s.sampleFile);
            else
                sample.clearFile();
            sample.setStartPosition(s.sampleStart, juce::sendNotificationAsync);
            sample.setEndPosition(s.sampleEnd, juce::sendNotificationAsync);
            sample.setFadeIn(s.fadeIn);
            sample.setFadeOut(s.fadeOut);
            sample.setReverse(s.reverse);
            sample.setLockParams(s.lockSampleParams);
            track->setTune(s.tune);
            track->setFilterActive(s.filterActive, true, false);
            track->setFilterFrequency(s.filterFrequency, true, false);
            track->setFilterResonance(s.filterResonance, true, false);
        }

        track->setFilterType(s.filterType, true);
        track->setInfinity(s.infinity, true, false);
        track->setInfinityTimes(s.infinityTimes, true);
        track->setBeatGroups(s.beatGroups, false);
        track->loadPattern(s.steps, fromSnapshot);
        // Quantization and shuffle are refused while the track is locked and delay is set after
        // the lock: the lock in force at each call decides, as it did when the state was made.
        track->setQuantization(s.quantization, true, false);
        track->setShuffle(s.shuffle, true);
        track->setRange(s.range, true);
        track->setVolume(s.volume, true, false);
        track->setPan(s.pan, true, false);
        track->setLockTrack(s.lockTrack, true, false);
        track->setSolo(s.solo, true, false, false);
        track->setMute(s.mute, true, false, false);
        track->setDelay((double)s.delay);
        dice.setLockSteps(s.lockSteps);
        dice.setLockDensity(s.lockDensity);
        dice.setLockPitch(s.lockPitch);
        dice.setLockVolume(s.lockVolume);
        dice.setLockPan(s.lockPan);
        dice.setPitchScaleId(s.pitchScaleId);
    }
}

void KXActionManager::startAction()
{
    // Undo steps are made on the message thread only: the ring has no lock against the audio
    // thread, and capturing allocates.
    if (!onMessageThread())
        return;
    // A recall made on the audio thread whose undo step has not been written yet comes first.
    commitRecallUndoStep();

    bool leftSnapshot = false;
    {
        const juce::ScopedLock sl(ringLock);
        if (actionOpen)
            return;
        actionOpen = true;
        edited = true;

        if (currentSnapshot != noSnapshot && !autosaveRemix())
        {
            currentSnapshot = noSnapshot;
            leftSnapshot = true;
        }

        // A new edit drops the states that redo could still replay.
        for (; undoDepth > 0; --undoDepth)
        {
            history[head].initialized = false;
            head = ringIndex(head - 1);
        }

        capture(false, head);
    }
    if (leftSnapshot)
        listeners.call([](Listener& l) { l.historyChanged(); });
}

void KXActionManager::endAction()
{
    if (!onMessageThread())
        return;

    uint8_t autosaveSlot = noSnapshot;
    {
        const juce::ScopedLock sl(ringLock);
        if (!actionOpen)
            return;
        actionOpen = false;
        if (currentSnapshot != noSnapshot && autosaveRemix())
            autosaveSlot = currentSnapshot;
        head = ringIndex(head + 1);
    }
    if (autosaveSlot != noSnapshot)
        saveSnapshot(autosaveSlot);
    listeners.call([](Listener& l) { l.undoStepsChanged(); });
}

bool KXActionManager::canUndo() const
{
    return undoDepth < maxUndoDepth && history[ringIndex(head - undoDepth - 1)].initialized;
}

void KXActionManager::undo()
{
    if (!onMessageThread())
        return;
    endAction();
    commitRecallUndoStep();

    const OptionalLock callback(callbackLock());
    const juce::ScopedLock sl(ringLock);
    if (undoDepth >= maxUndoDepth)
        return;
    const auto target = ringIndex(head - undoDepth - 1);
    if (!history[target].initialized)
        return;

    // The running state goes where redo finds it.
    if (undoDepth++ == 0)
        capture(false, head);
    restore(false, target);
    listeners.call([](Listener& l) { l.undoStepsChanged(); });
}

void KXActionManager::redo()
{
    if (!onMessageThread())
        return;
    endAction();
    commitRecallUndoStep();

    const OptionalLock callback(callbackLock());
    const juce::ScopedLock sl(ringLock);
    if (undoDepth <= 0)
        return;
    --undoDepth;
    restore(false, ringIndex(head - undoDepth));
    listeners.call([](Listener& l) { l.undoStepsChanged(); });
}

void KXActionManager::saveSnapshot(uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    snapshotSlots[slot].user = true;
    capture(true, slot);
    currentSnapshot = slot;
    listeners.call([](Listener& l) { l.historyChanged(); });
    listeners.call([slot](Listener& l) { l.snapshotChanged(slot); });
}

void KXActionManager::loadSnapshot(uint8_t slot)
{
    if (slot >= numSnapshots || !snapshotSlots[slot].initialized)
        return;

    if (!onMessageThread())
    {
        recallOffMessageThread(slot);
        return;
    }

    const OptionalLock callback(callbackLock());
    // A step of its own: the running state is captured and head moves on, so an undo right after
    // the recall brings back the state that was running before it. Inside an open step the
    // recall joins that step.
    const bool joinsOpenStep = actionOpen;
    startAction();
    {
        const juce::ScopedLock sl(ringLock);
        restore(true, slot);
        if (joinsOpenStep)
            actionOpen = true;
        else // closed as endAction would, without an autosave into the snapshot just recalled
            head = ringIndex(head + 1);
        currentSnapshot = slot;
        edited = false;
    }
    listeners.call([](Listener& l) { l.historyChanged(); });
}

void KXActionManager::recallOffMessageThread(uint8_t slot)
{
    const OptionalLock callback(callbackLock());
    // Recalls made before the message thread took the first one join its undo step.
    if (!recallUndoPending.load(std::memory_order_acquire))
    {
        captureInto(recallUndoRecord, false);
        recallUndoPending.store(true, std::memory_order_release);
        // Dropped while the message thread stands still: this recall gets no undo step.
        if (!inbox.post([this] { commitRecallUndoStep(); }))
            recallUndoPending.store(false, std::memory_order_release);
    }
    applyRecord(*snapshotRecord(slot), true);
    currentSnapshot = slot;
    edited = false;
    listeners.call([](Listener& l) { l.historyChanged(); });
}

void KXActionManager::commitRecallUndoStep()
{
    if (!recallUndoPending.load(std::memory_order_acquire))
        return;
    {
        const juce::ScopedLock sl(ringLock);
        // Inside an open step the recall joins it: that step already holds the state before it.
        if (!actionOpen)
        {
            for (; undoDepth > 0; --undoDepth)
            {
                history[head].initialized = false;
                head = ringIndex(head - 1);
            }
            history[head] = recallUndoRecord;
            head = ringIndex(head + 1);
        }
    }
    recallUndoPending.store(false, std::memory_order_release);
    listeners.call([](Listener& l) { l.historyChanged(); });
}

void KXActionManager::relocateSampleFiles(const std::function<juce::File(const juce::File&)>& relocated)
{
    // A recall's step still on its way joins the ring first, so that it is relocated too.
    commitRecallUndoStep();

    const OptionalLock callback(callbackLock());
    const juce::ScopedLock sl(ringLock);
    auto relocate = [&](StateRecord& record)
    {
        for (auto& s : record.tracks)
            if (!s.sampleFile.isEmpty())
                if (const auto file = relocated(s.sampleFile.file); file != s.sampleFile.file)
                    s.sampleFile = vek::File(file);
    };
    for (auto& record : history)
        relocate(record);
    // A snapshot slot gets a relocated copy, published whole, and only when a file moved: a key
    // may recall or save the slot on the audio thread meanwhile.
    for (uint8_t slot = 0; slot < numSnapshots; ++slot)
    {
        bool moved = false;
        {
            const auto record = snapshotRecord(slot);
            for (const auto& s : record->tracks)
                moved =
                    moved || (!s.sampleFile.isEmpty() && relocated(s.sampleFile.file) != s.sampleFile.file);
        }
        if (moved)
            changeSnapshot(slot, relocate);
    }
}

void KXActionManager::resetSnapshotSlot(uint8_t slot)
{
    auto& record = snapshotSlots[slot];
    record.initialized = false;
    record.lock = false;
    if (slot == currentSnapshot)
    {
        currentSnapshot = noSnapshot;
        listeners.call([](Listener& l) { l.historyChanged(); });
    }
    listeners.call([slot](Listener& l) { l.snapshotChanged(slot); });
}

void KXActionManager::resetSnapshot(uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    const auto& record = snapshotSlots[slot];
    if (!record.initialized && !record.lock)
        return;
    resetSnapshotSlot(slot);
}

void KXActionManager::moveSnapshot(uint8_t from, uint8_t to)
{
    if (from >= numSnapshots || to >= numSnapshots || from == to)
        return;
    // The source's record is copied whole into a spare published in the target, which keeps its
    // own lock; a key may save into either slot on the audio thread meanwhile.
    auto spare = snapshotRecords.claim();
    if (!spare)
        return;
    {
        // A copy moved in: copy-assigning the sample locations' juce::URLs hands memcpy a null pointer.
        const auto source = snapshotRecord(from);
        *spare = StateRecord(*source);
    }
    const bool filled = snapshotSlots[from].initialized;
    snapshotSlots[to].user = true;
    snapshotRecords.publish(to, std::move(spare));
    snapshotSlots[to].initialized = filled;
    snapshotSlots[from].initialized = false;

    if (currentSnapshot == from)
    {
        currentSnapshot = to;
        listeners.call([](Listener& l) { l.historyChanged(); });
    }
    listeners.call(
        [from, to](Listener& l)
        {
            l.snapshotChanged(from);
            l.snapshotChanged(to);
        });
}

void KXActionManager::generateSnapshot(uint8_t slot)
{
    if (slot >= numSnapshots)
        return;

    // The linear-group masks are built on the heap, and the variation copies the whole instrument:
    // asked for on another thread (the performance keys on the audio thread), it is posted here.
    if (!onMessageThread())
    {
        inbox.post([this, slot] { generateSnapshot(slot); });
        return;
    }

    if (slot == currentSnapshot)
    {
        currentSnapshot = noSnapshot;
        listeners.call([](Listener& l) { l.historyChanged(); });
    }
    // Captured and varied in a spare, published whole: a key may recall the slot meanwhile.
    auto spare = snapshotRecords.claim();
    if (!spare)
        return;
    auto& record = *spare;
    captureInto(record, true);

    // Each track's Remix variation goes into the slot; the running pattern stays as it is. A track
    // of the linear group only takes steps that no other track of the group plays.
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        auto* track = tracks[t].get();
        if (track == nullptr)
            continue;
        const auto free = track->isLinearGroup() ? track->getLinearGroupFreeSteps() : std::vector<bool>{};
        track->remixSteps(record.tracks[t].steps.data(), free);
    }

    record.cueFlags.fill(0);
    record.soloFlags.fill(0);
    snapshotSlots[slot].user = false;
    snapshotRecords.publish(slot, std::move(spare));
    snapshotSlots[slot].initialized = true;
    listeners.call([slot](Listener& l) { l.snapshotChanged(slot); });
}

void KXActionManager::reset()
{
    const OptionalLock callback(callbackLock());
    {
        const juce::ScopedLock sl(ringLock);
        head = 0;
        undoDepth = 0;
        actionOpen = false;
        currentSnapshot = noSnapshot;
        for (auto& record : history)
            record.initialized = false;
        for (auto& record : snapshotSlots)
        {
            record.initialized = false;
            record.lock = false;
        }
    }
    listeners.call([](Listener& l) { l.historyChanged(); });
}

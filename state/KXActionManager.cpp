#include "state/KXActionManager.h"

#include <mutex>

#include "state/KXManager.h"
#include "state/KXPlayhead.h"
#include "state/KXProcessor.h"

KXActionManager::KXActionManager(KXProcessor* p, KXManager* m,
                                 std::array<std::unique_ptr<KXTrack>, NumTracks>& t)
    : processor(p), model(m), tracks(t)
{
}

void KXActionManager::capture(bool toSnapshot, uint8_t index)
{
    if (toSnapshot ? index >= numSnapshots : index >= historySize)
        return;
    auto& record = toSnapshot ? snapshotSlots[index] : history[index];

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
        s.sampleFile = sample.getFile();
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

void KXActionManager::saveSnapshot(uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    capture(true, slot);
    snapshotSlots[slot].user = true;
    currentSnapshot = slot;
    listeners.call([](Listener& l) { l.historyChanged(); });
    listeners.call([slot](Listener& l) { l.snapshotChanged(slot); });
}

void KXActionManager::resetSnapshot(uint8_t slot)
{
    if (slot >= numSnapshots)
        return;
    auto& record = snapshotSlots[slot];
    if (!record.initialized && !record.lock)
        return;
    record.initialized = false;
    record.lock = false;
    if (slot == currentSnapshot)
    {
        currentSnapshot = noSnapshot;
        listeners.call([](Listener& l) { l.historyChanged(); });
    }
    listeners.call([slot](Listener& l) { l.snapshotChanged(slot); });
}

void KXActionManager::reset()
{
    const auto* lock = model->getCallbackLock();
    if (lock != nullptr)
        lock->enter();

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
    listeners.call([](Listener& l) { l.historyChanged(); });

    if (lock != nullptr)
        lock->exit();
}

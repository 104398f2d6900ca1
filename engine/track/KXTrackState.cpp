#include "engine/track/KXTrack.h"

#include "engine/KXEngineHost.h"
#include "engine/track/KXPlayhead.h"
#include "support/documents/Documents.h"

// The track's object in state documents: saving, loading in each loading mode, and sample paths.

namespace Keys = KXTrackStateKeys;

const juce::CriticalSection* KXTrack::processorLock() const
{
    return transport != nullptr ? transport->callbackLock : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Saving

juce::String KXTrack::getStoredSamplePath()
{
    const ScopedEdit edit(*this);
    const auto library = manager.getLibraryFolder();

    // The file the voice holds is written whether or not it is still on disk: a drive that is away
    // at save time must not cost the document its reference.
    const auto file = sample.getFile().file;
    const auto asked = sample.getRequestedFile().file;
    if (file != juce::File() && file == asked)
        return KXTrackStateValidator::storedSamplePath(file, library);

    // Loading, missing or undecodable: the path the document gave, unless the sample was asked for
    // something else since.
    if (namedSample.isNotEmpty() && sample.getRequestCount() == namedSampleRequest)
        return namedSample;
    // Still loading a file asked for otherwise: that file, not the one it replaces or none.
    if (asked != juce::File())
        return KXTrackStateValidator::storedSamplePath(asked, library);
    return {};
}

KXTrackStateRecord KXTrack::captureState()
{
    const ScopedEdit edit(*this);

    KXTrackStateRecord r = KXTrackStateRecord::defaultsFor(index);
    r.sample = getStoredSamplePath();
    r.startPosition = sample.getStartPosition();
    r.endPosition = sample.getEndPosition();
    r.fadeIn = sample.getFadeIn();
    r.fadeOut = sample.getFadeOut();
    r.reverse = sample.isReversed();
    r.lockSampleParams = sample.isParamsLocked();
    r.filterActive = filterActive;
    r.filterFrequency = filterFrequency;
    r.filterResonance = filterResonance;
    r.filterType = filterType;
    r.tune = tune;

    r.mute = isMute();
    r.solo = isSolo();
    r.lockTrack = isLockTrack();
    r.quantization = getQuantization();
    r.shuffle = shuffle;
    r.volume = volume;
    r.pan = pan;
    r.linearGroup = linearGroup;
    r.delay = delay;
    r.chokeGroup = chokeGroup;
    r.infinity = infinity;
    r.infinityTimes = infinityTimes;
    r.bypassDensity = isBypassDensity();
    r.bypassPan = isBypassPan();
    r.iconName = iconName;
    r.colour = colour;
    r.range = range;
    r.beatGroups = beatGroups;
    r.steps = steps;
    return r;
}

void KXTrack::saveState(vek::Writer& writer)
{
    // Held for the whole write, so that no edit and no block lands half way through it.
    const ScopedEdit edit(*this);
    captureState().write(writer);
    auto diceObject = writer.object(Keys::dice);
    dice.saveState(diceObject);
}

// ---------------------------------------------------------------------------------------------
// Loading

void KXTrack::loadState(const vek::Reader& reader, LoadingMode mode)
{
    applyPreparedState(prepareState(reader, mode));
}

KXTrack::PreparedState KXTrack::prepareState(const vek::Reader& reader, LoadingMode mode)
{
    PreparedState prepared;
    prepared.mode = mode;

    // Everything that can raise happens here: the track's keys and pattern, then a trial read of the
    // generator's object on a scratch generator.
    prepared.record = KXTrackStateRecord::defaultsFor(index);
    {
        const ScopedEdit edit(*this);
        prepared.record.steps = steps;
    }
    prepared.record.read(reader, mode);

    if (mode != LoadingMode::SoundsOnly && mode != LoadingMode::PatternOnly)
    {
        prepared.dice = std::make_shared<vek::Reader>(reader.object(Keys::dice));
        KXDice trial(manager, index);
        trial.loadState(*prepared.dice, manager.getLockMidiOutputNotes());
    }

    KXTrackStateValidator::validate(prepared.record, index);
    return prepared;
}

void KXTrack::applyPreparedState(const PreparedState& prepared)
{
    // Checked again: a prepared state may have been built or changed by its owner.
    auto record = prepared.record;
    KXTrackStateValidator::validate(record, index);
    const auto mode = prepared.mode;

    const bool noteLock = prepared.followNoteLock && manager.getLockMidiOutputNotes();
    const ScopedEdit edit(*this, processorLock());
    if (mode != LoadingMode::PatternOnly)
        applySound(record);
    if (prepared.dice != nullptr)
        dice.loadState(*prepared.dice, noteLock);
    if (mode != LoadingMode::SoundsOnly)
        applyPattern(record, noteLock);
    applyLocks(record, mode);
}

void KXTrack::applyState(KXTrackStateRecord record, LoadingMode mode)
{
    PreparedState prepared;
    prepared.record = std::move(record);
    prepared.mode = mode;
    applyPreparedState(prepared);
}

void KXTrack::applySound(const KXTrackStateRecord& r)
{
    // The document's sound replaces the current one whatever the current lock says; the stored lock
    // is set last and guards what was loaded.
    sample.setLockParams(false);
    loadSampleByName(r.sample);

    if (r.sample.isNotEmpty())
    {
        // Each setter keeps start <= end against the region it finds: widen first, then narrow.
        if (r.startPosition > sample.getEndPosition())
        {
            sample.setEndPosition(r.endPosition, juce::sendNotificationAsync);
            sample.setStartPosition(r.startPosition, juce::sendNotificationAsync);
        }
        else
        {
            sample.setStartPosition(r.startPosition, juce::sendNotificationAsync);
            sample.setEndPosition(r.endPosition, juce::sendNotificationAsync);
        }

        // Each fade setter shortens the other fade when the two would overlap: make room first.
        if (r.fadeIn > 1.0 - sample.getFadeOut())
        {
            sample.setFadeOut(r.fadeOut);
            sample.setFadeIn(r.fadeIn);
        }
        else
        {
            sample.setFadeIn(r.fadeIn);
            sample.setFadeOut(r.fadeOut);
        }
        sample.setReverse(r.reverse);
    }

    setFilterFrequency(r.filterFrequency, true, false);
    setFilterResonance(r.filterResonance, true, false);
    setFilterActive(r.filterActive, true, false);
    setFilterType(r.filterType, true);
    setTune(r.tune);
}

void KXTrack::applyPattern(const KXTrackStateRecord& r, bool noteLock)
{
    // A locked track refuses quantization, shuffle and delay; the stored lock is set last.
    setLockTrack(false);

    setMute(r.mute, true, false, false);
    setSolo(r.solo, true, false, false);
    setQuantization(r.quantization, true, false);
    setShuffle(r.shuffle);
    setVolume(r.volume, true, false);
    setPan(r.pan, true, false);
    setLinearGroupActive(r.linearGroup);
    setDelay((double)r.delay);
    setChokeGroup(r.chokeGroup, true);
    setInfinity(r.infinity, true);
    setInfinityTimes((uint8_t)r.infinityTimes, true);
    setBypass(KXSequencerMode::Density, r.bypassDensity);
    setBypass(KXSequencerMode::Pan, r.bypassPan);
    setIconName(r.iconName);
    setColourIndex(r.colour);
    setBeatGroups(r.beatGroups, true);
    setRange(r.range, true);

    // The stored joins replace those the beat groups just rebuilt.
    steps = r.steps;
    if (noteLock)
    {
        const auto note = (uint8_t)juce::jlimit<int32_t>(0, KXTrackBase::maxPitch,
                                                         dice.getFixedValue(KXSequencerMode::Pitch));
        for (auto& s : steps)
            s.pitch = note;
    }
}

void KXTrack::applyLocks(const KXTrackStateRecord& r, LoadingMode mode)
{
    if (mode != LoadingMode::PatternOnly)
        sample.setLockParams(r.lockSampleParams);
    if (mode != LoadingMode::SoundsOnly)
    {
        setLockTrack(r.lockTrack);
        notify([](Listener& l) { l.patternChanged(true); });
    }
}

// ---------------------------------------------------------------------------------------------
// Sample paths

void KXTrack::loadSampleByName(const juce::String& path)
{
    const ScopedEdit edit(*this);
    namedSample.clear();

    if (path.isEmpty())
    {
        sample.clearFile();
        return;
    }

    const auto normalised = path.replaceCharacter('\\', '/');
    const auto file = KXTrackStateValidator::resolveSamplePath(normalised, manager.getLibraryFolder());
    if (!file.has_value())
    {
        // Reported like a missing file, never followed, never written back.
        sample.clearFile();
        manager.addPopupMessage(KXPopupType::missingSamples, path);
        return;
    }

    // The document's sound replaces the previous one even while its file is away.
    if (!file->existsAsFile())
        sample.clearFile();
    loadSampleFile(vek::File(*file));

    namedSample = normalised;
    namedSampleRequest = sample.getRequestCount();
}

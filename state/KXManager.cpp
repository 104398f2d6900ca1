/*
 * Builds the instrument model, takes it down in a fixed order and holds the instrument-wide
 * settings. A setter typically compares with the stored atomic, returns on a repeat, stores the
 * value and then calls the listeners; master volume and complexity also go to the host unless the
 * host sent them. Dice mode, generation selection and the A.I. switch correct one another, so
 * their setters call each other or write each other's fields. Requests from the tracks are passed
 * on to the manager responsible.
 */
#include "state/KXManager.h"

#include <mutex>

#include "engine/track/KXPlayhead.h"
#include "library/KXLibraryLocations.h"
#include "state/KXOfflineProcessor.h"
#include "state/KXProcessor.h"
#include "support/KXHostValueEpoch.h"

// The managers in the initialiser list receive a reference to a model whose track slots and
// library managers are still null. The body fills these in, and the closing randomize needs both
// the tracks and the pattern source to be in place.
KXManager::KXManager(KXProcessor* owner, KXPlayhead* transport)
    : processor(owner), playhead(transport), popupController(std::make_unique<KXPopupController>()),
      actionManager(owner, this, tracks), performanceManager(*this), midiManager(*this),
      midiLearnManager(*this), controlsManager(*this)
{
    // The processor may be null, the transport may not: exportMidi, for one, reads the tempo
    // through it unchecked.
    jassert(playhead != nullptr);
    // Formats are registered before the tracks are built, because each track is handed this same
    // format manager.
    formatManager->registerBasicFormats();

    for (int i = 0; i < NumTracks; ++i)
    {
        tracks[(size_t)i] = std::make_unique<KXTrack>(*this, *formatManager, (uint8_t)i, playhead);
        // The listener list ignores a second registration.
        tracks[(size_t)i]->addListener(&performanceManager);
    }

    presetManager = std::make_unique<KXPresetManager>(*this);
    sampleManager = std::make_unique<KXSampleManager>(*this);
    // Random generations draw their source patterns from this library.
    controlsManager.getPatternPicker().setSource(presetManager.get());

    // The processor holds a plain pointer into this object, which the destructor clears again.
    if (processor != nullptr)
        processor->performanceManager = &performanceManager;

    offlineProcessor = std::make_unique<KXOfflineProcessor>(this, playhead);

    // A new instrument starts with a generated pattern on every track.
    controlsManager.randomize(0, false, true, KXDiceMode::Random, KXGenerationSelection::All);
}

KXManager::~KXManager()
{
    // A running render stops before anything it was copied from goes.
    offlineProcessor.reset();

    // No job may outlive the tracks and managers it works on. Load jobs own what they touch once a
    // blocking call returns: one stuck on a hung network mount is left behind when the pool goes.
    vek::cancelAllJobs(*pool, 0);
    // A library job that is left behind reaches nothing once its call returns.
    if (sampleManager != nullptr)
        sampleManager->detachJobs();
    if (presetManager != nullptr)
        presetManager->detachJobs();

    // Reset by hand because members go in reverse order of declaration: left to that, the tracks
    // would outlive the managers, among them the performance manager registered as their listener.
    for (auto& track : tracks)
        track.reset();

    if (processor != nullptr)
        processor->performanceManager = nullptr;
}

KXTrack* KXManager::getTrack(int index) const
{
    return index >= 0 && index < NumTracks ? tracks[(size_t)index].get() : nullptr;
}

void KXManager::addPopupMessage(KXPopupType type, const juce::String& text)
{
    popupController->addPopupMessage(type, text);
}

bool KXManager::hasHostParameters() const
{
    return KXControlsManager::hasHostParameters();
}

void KXManager::setValueNotifyingHost(KXExposedParameterId id, float value)
{
    controlsManager.setValueNotifyingHost(id, value);
}

void KXManager::randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode,
                          std::optional<KXGenerationSelection> selection)
{
    controlsManager.randomize(scope, aiActive, notify, mode, selection);
}

KXPatternPicker& KXManager::getPatternPicker()
{
    return controlsManager.getPatternPicker();
}

uint8_t KXManager::getTrackChannel(int track) const
{
    return midiManager.getTrackChannel(track);
}

bool KXManager::isHoldCue() const
{
    return performanceManager.isHoldCue();
}

juce::File KXManager::getLibraryFolder() const
{
    return KXLibraryLocations::get().getLibraryFolder();
}

// Without a processor there is no host to receive anything, so the answer is false.
bool KXManager::hostReceivesTrackMidi() const
{
    return processor != nullptr && processor->hostReceivesTrackMidi();
}

// A caller must handle null; exportMidi locks a local critical section instead.
const juce::CriticalSection* KXManager::getCallbackLock() const
{
    return processor != nullptr ? &processor->getCallbackLock() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Instrument-wide settings

void KXManager::setMasterVolume(float volume, bool fromHost)
{
    if (volume == masterVolume.load())
        return;
    // Held across the store and the notification. The mutex is recursive, so a listener called
    // directly may use another locking setter on the same thread.
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    masterVolume = volume;
    // Makes the host parameters' noted values stale. Say the host wrote 0.5 and the editor then
    // sets 0.8: in the old epoch the host's next 0.5 would be dropped as a repeat and the model
    // would stay at 0.8. The epoch moves after the store, so a host value noted in between goes
    // stale too.
    if (!fromHost)
        kx::hostValueEpoch::advance();
    if (KXControlsManager::hasHostParameters() && !fromHost)
        controlsManager.setValueNotifyingHost(MasterVolumeParameter, volume);
    // The value is loaded inside the callback, not captured, so a queued call delivers what the
    // model holds by then.
    listeners.call([this](Listener& l) { l.masterVolumeChanged(masterVolume.load()); });
}

void KXManager::announceMasterVolume()
{
    // Several host stores before one announcement reach the listeners as the latest value only.
    listeners.call([this](Listener& l) { l.masterVolumeChanged(masterVolume.load()); });
}

// notify governs the listeners alone: with it false, a change that did not come from the host is
// still sent to the host.
void KXManager::setGlobalComplexityPercentage(uint8_t percent, bool notify, bool fromHost)
{
    if (percent == globalComplexityPercentage.load())
        return;
    globalComplexityPercentage = percent;
    if (!fromHost)
        kx::hostValueEpoch::advance();
    // The host's range is 0 to 1, so 40 percent is sent as 0.4.
    if (KXControlsManager::hasHostParameters() && !fromHost)
        controlsManager.setValueNotifyingHost(ComplexityParameter, (float)percent / 100.0f);
    if (notify)
        listeners.call([this](Listener& l) { l.globalComplexityChanged(globalComplexityPercentage.load()); });
}

void KXManager::setCurrentEditorPanel(KXEditorPanel panel)
{
    if (panel == currentEditorPanel.load())
        return;
    currentEditorPanel = panel;
    listeners.call([this](Listener& l) { l.currentEditorPanelChanged(currentEditorPanel.load()); });
}

void KXManager::toggleEditorSize()
{
    listeners.call([](Listener& l) { l.editorSizeToggled(); });
}

void KXManager::setLockMidiOutputNotes(bool on)
{
    if (on == lockMidiOutputNotes.load())
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    lockMidiOutputNotes = on;
    listeners.call([this](Listener& l) { l.lockMidiOutputNotesChanged(lockMidiOutputNotes.load()); });
}

void KXManager::setSelectedTrack(uint8_t track)
{
    if (track == selectedTrack.load())
        return;
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    selectedTrack = track;
    listeners.call([this](Listener& l) { l.selectedTrackChanged(selectedTrack.load()); });
}

// Keeps two rules: Remix implies the Pattern selection, and any mode but Random implies the A.I.
// switch is off. Going from Random with All and A.I. on to Remix gives Pattern, A.I. off and three
// notifications.
void KXManager::setDiceMode(KXDiceMode mode)
{
    if (mode == diceMode.load())
        return;
    if (mode != KXDiceMode::Random)
    {
        if (mode == KXDiceMode::Remix && generationSelection.load() != KXGenerationSelection::Pattern)
        {
            generationSelection = KXGenerationSelection::Pattern;
            const std::lock_guard<vek::RecursiveMutex> lock(mutex);
            listeners.call([this](Listener& l) { l.generationSelectionChanged(generationSelection.load()); });
        }
        if (aiActive.load())
        {
            aiActive = false;
            listeners.call([this](Listener& l) { l.aiActiveChanged(aiActive.load()); });
        }
    }
    diceMode = mode;
    listeners.call([this](Listener& l) { l.diceModeChanged(diceMode.load()); });
}

void KXManager::setGenerationSelection(KXGenerationSelection selection)
{
    if (selection == generationSelection.load())
        return;
    generationSelection = selection;
    // Choosing All during Remix ends in Random with All. The call cannot bounce back, since
    // setDiceMode touches the selection only when entering Remix.
    if (selection != KXGenerationSelection::Pattern && diceMode.load() == KXDiceMode::Remix)
        setDiceMode(KXDiceMode::Random);
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    listeners.call([this](Listener& l) { l.generationSelectionChanged(generationSelection.load()); });
}

void KXManager::setAiActive(bool on)
{
    if (on == aiActive.load())
        return;
    aiActive = on;
    // Random skips the branch of setDiceMode that clears aiActive, so the value stored just above
    // survives. Switching off leaves the dice mode alone.
    if (on)
        setDiceMode(KXDiceMode::Random);
    listeners.call([this](Listener& l) { l.aiActiveChanged(aiActive.load()); });
}

void KXManager::setSequencerMode(KXSequencerMode mode)
{
    // Both closing setters return early when there is nothing to close, so repeating a mode sends
    // sequencerModeChanged alone.
    setFlamViewActive(false);
    sequencerMode = mode;
    setCurrentEditorPanel(KXEditorPanel::None);
    listeners.call([this](Listener& l) { l.sequencerModeChanged(sequencerMode.load()); });
}

void KXManager::setFlamViewActive(bool on)
{
    if (on == flamViewActive.load())
        return;
    flamViewActive = on;
    listeners.call([this](Listener& l) { l.flamViewActiveChanged(flamViewActive.load()); });
}

// There is no comparison and no listener call here: the tracks are told directly, even when the
// value is unchanged.
void KXManager::setLockStepsModeActive(bool on)
{
    lockStepsModeActive = on;
    for (auto& track : tracks)
        track->setLockStepsModeActive(on);
}

void KXManager::randomizeSamples()
{
    for (uint8_t t = 0; t < NumTracks; ++t)
        sampleManager->randomizeTrackSample(t, false);

    // One notification stands for all the tracks, and the lock is not held while their samples are
    // being chosen.
    const std::lock_guard<vek::RecursiveMutex> lock(mutex);
    listeners.call([](Listener& l) { l.wasRandomized(); });
}

void KXManager::resetDiceAndTracks()
{
    // Read once, so a selection changed during the loop cannot leave a mixture of tracks reset.
    const auto selected = selectedTrack.load();
    for (int i = 0; i < NumTracks; ++i)
    {
        // The selection counts from 1 and 0 means all: with 3 selected, only i = 2 gets past this
        // line.
        if (selected != 0 && selected != i + 1)
            continue;
        tracks[(size_t)i]->getDice().resetToDefaults();
        tracks[(size_t)i]->reset();
    }
}

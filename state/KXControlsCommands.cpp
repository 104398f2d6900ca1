/*
 * Carries out the commands that change many tracks at once: generating patterns, randomising or
 * resetting a lane, shifting, ranges, erasing and mixer reset. Which tracks are meant comes either
 * from the selected track or from a scope argument; in both, 0 stands for all and n for the track
 * at index n - 1. Generation, lane edits, erasing and preset stepping post themselves to the inbox
 * when called off the message thread and run again from there. Those of them that edit tracks open
 * one scoped action first, so that the changes to several tracks form a single undo step.
 */
#include <cmath>

#include "state/KXControlsManager.h"
#include "state/KXManager.h"

namespace
{
bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

// Random mode: the picker queues one source preset per track of the scope. False when nothing was
// queued (an empty library, or no preset of the selected genres).
bool queueRandomSources(KXManager& manager, uint8_t scope, bool aiActive, bool soundsOnly)
{
    // The clamped percentage serves both the picker's setting and the level passed on, so the two
    // always agree: 140 counts as 100 and -5 as 0.
    auto& picker = manager.getControlsManager().getPatternPicker();
    // Only a damaged document brings more than 100 %.
    const auto percent = juce::jlimit(0, 100, (int)manager.globalComplexityPercentage.load());
    picker.setComplexity(percent);
    // Scope 0 asks for NumTracks presets, any other scope for a single one.
    picker.prepareRandomPatterns(scope == 0 ? (uint8_t)NumTracks : (uint8_t)1, aiActive, soundsOnly,
                                 KXPatternPicker::levelOfComplexity(percent));
    return picker.hasQueuedKeys();
}

// SMART draws from the presets marked SMART that hold a step; with none such a press changes nothing,
// so it says why (once: not again while that word is still showing).
void sayWhenSmartHasNoSource(KXManager& manager)
{
    // A trial draw: the preset it finds is discarded, and only whether there was one counts.
    juce::Random any;
    if (manager.getControlsManager().getPatternPicker().getRandomSmartPreset(any).isNotEmpty())
        return;
    const auto& text = KXControlsManager::noSmartSourceMessage;
    if (!manager.getPopupController().isPending(KXPopupType::emptyWarning, text))
        manager.addPopupMessage(KXPopupType::emptyWarning, text);
}

void generateTrack(KXTrack& track, bool aiActive, KXDiceMode mode, KXGenerationSelection selection,
                   bool notify)
{
    track.randomizeAll(aiActive, mode, selection, notify);
}
} // namespace

// Calls fn for the selected track, or for each track when the selection is 0. A selection of 3
// reaches only index 2; one above NumTracks reaches none. The selection is read once, so a change
// during the loop can't mix two choices.
template <typename Fn>
void KXControlsManager::forEachTarget(Fn&& fn)
{
    const auto selected = manager.selectedTrack.load();
    if (selected > NumTracks)
        return;
    for (int t = 0; t < NumTracks; ++t)
        if (selected == 0 || selected == t + 1)
            if (auto* track = manager.getTrack(t))
                fn(*track);
}

// Generates for scope 0 (all tracks) or one track. A mode or selection given here overrides the
// manager's setting for this run only.
void KXControlsManager::randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode,
                                  std::optional<KXGenerationSelection> selection)
{
    // One generation at a time: a listener that asks for another while one runs gets it after.
    if (!onMessageThread() || generating)
    {
        // The optionals are posted as they are: when empty, the manager's settings are looked up
        // when the posted call runs, not when it was made.
        inbox.post([this, scope, aiActive, notify, mode, selection]
                   { randomize(scope, aiActive, notify, mode, selection); });
        return;
    }

    // Cleared again on every way out, including the early return when Random finds no source;
    // otherwise later calls would keep posting themselves.
    const juce::ScopedValueSetter<bool> running(generating, true);
    // Raised before the sources are checked, so a Random run that finds nothing is counted too.
    generationCount.fetch_add(1, std::memory_order_relaxed);
    const auto diceMode = mode.value_or(manager.diceMode.load());
    const auto what = selection.value_or(manager.generationSelection.load());
    bool resetLinearGroup = false;

    if (diceMode == KXDiceMode::Random)
    {
        if (!queueRandomSources(manager, scope, aiActive, what == KXGenerationSelection::Sounds))
            return; // nothing to generate from: no change, no undo step
        resetLinearGroup = what != KXGenerationSelection::Sounds;
    }
    else
    {
        if (diceMode == KXDiceMode::Smart)
            sayWhenSmartHasNoSource(manager);
        // Remix and a sounds-only run keep the patterns of linear-group tracks.
        resetLinearGroup = diceMode != KXDiceMode::Remix && what != KXGenerationSelection::Sounds;
    }

    // Opened only after Random's early return, and before the reset, so that undoing takes back
    // the reset together with the generation.
    const KXScopedAction step(manager.getActionManager());
    // Must come before the loop below, or it would wipe the patterns just generated.
    if (resetLinearGroup)
        resetLinearGroupTracks(scope);

    for (int t = 0; t < NumTracks; ++t)
        if (scope == 0 || scope == t + 1)
            generateTrack(*manager.getTrack(t), aiActive, diceMode, what, notify);
}

// Does nothing while a single track is selected. With no selection and scope 3, only the track at
// index 2 is reset, and only if it belongs to the linear group.
void KXControlsManager::resetLinearGroupTracks(uint8_t scope)
{
    if (manager.selectedTrack.load() != 0)
        return;
    // Only the tracks the generation covers: a one-track generation leaves the others' patterns.
    for (int t = 0; t < NumTracks; ++t)
    {
        auto* track = manager.getTrack(t);
        // Locked steps and locked lanes hold, as in every generation.
        if ((scope == 0 || scope == t + 1) && track->isLinearGroup())
            track->resetPatternKeepingLocks();
    }
}

void KXControlsManager::randomizeLane(KXSequencerMode lane, bool notify)
{
    if (!onMessageThread())
    {
        inbox.post([this, lane, notify] { randomizeLane(lane, notify); });
        return;
    }
    // Through the track's own lane randomisation: it tells the track's listeners that the pattern
    // changed and, when asked to, which lane was randomised.
    const KXScopedAction step(manager.getActionManager());
    switch (lane)
    {
    case KXSequencerMode::Steps:
        // The selection doubles as scope: at 0 all linear-group tracks are reset, at any other
        // value none. It has to happen before the steps are randomised.
        resetLinearGroupTracks(manager.selectedTrack.load());
        forEachTarget([notify](KXTrack& track) { track.randomizeSteps(notify); });
        break;
    case KXSequencerMode::Density:
        forEachTarget([notify](KXTrack& track) { track.randomizeDensity(notify); });
        break;
    case KXSequencerMode::Volume:
        forEachTarget([notify](KXTrack& track) { track.randomizeVolume(notify); });
        break;
    case KXSequencerMode::Pan:
        forEachTarget([notify](KXTrack& track) { track.randomizePan(notify); });
        break;
    case KXSequencerMode::Pitch:
        forEachTarget(
            [this, notify](KXTrack& track)
            {
                // While output notes are locked, pitches stay as they are; resetSequencerLane
                // keeps to the same rule.
                if (!manager.lockMidiOutputNotes.load())
                    track.randomizePitch(notify);
            });
        break;
    default:
        break;
    }
}

void KXControlsManager::resetSequencerLane()
{
    if (!onMessageThread())
    {
        inbox.post([this] { resetSequencerLane(); });
        return;
    }

    const KXScopedAction step(manager.getActionManager());
    // Read once, so switching the displayed lane meanwhile can't reset half of one lane and half
    // of another.
    const auto lane = manager.sequencerMode.load();
    forEachTarget(
        [this, lane](KXTrack& track)
        {
            for (uint8_t s = 0; s < NumSteps; ++s)
                switch (lane)
                {
                case KXSequencerMode::Steps:
                    // Joined steps and beat groups belong to the track as a whole, so they are
                    // restored once, before its first step is switched off.
                    if (s == 0)
                    {
                        track.separeAllSteps();
                        track.setBeatGroups(KXTrack::defaultBeatGroups(), false);
                    }
                    track.setStepActive(s, false);
                    break;
                case KXSequencerMode::Density:
                    track.setStepDensity(s, 0);
                    break;
                case KXSequencerMode::Pitch:
                    if (!manager.lockMidiOutputNotes.load())
                        track.setStepPitch(s, 60);
                    break;
                case KXSequencerMode::Volume:
                    track.setStepVolume(s, 100);
                    break;
                case KXSequencerMode::Pan:
                    track.setStepPan(s, 0);
                    break;
                default:
                    break;
                }
        });
}

void KXControlsManager::shiftForward()
{
    forEachTarget([](KXTrack& track) { track.shiftPattern(true); });
}

void KXControlsManager::shiftBackward()
{
    forEachTarget([](KXTrack& track) { track.shiftPattern(false); });
}

void KXControlsManager::transposePattern(bool up)
{
    forEachTarget([up](KXTrack& track) { track.transposePattern(up); });
}

void KXControlsManager::setRangeStart(uint8_t step)
{
    setRangeBound(step, false);
}

void KXControlsManager::setRangeEnd(uint8_t step)
{
    setRangeBound(step, true);
}

// Sets one end of the range on the selected track or, with none selected, on all of them. In the
// second case step is counted on the first track's grid and converted for tracks whose triplet
// mode differs.
void KXControlsManager::setRangeBound(uint8_t step, bool end)
{
    const auto selected = manager.selectedTrack.load();
    if (selected > NumTracks)
        return;

    const auto set = [end](KXTrack& track, uint8_t value, bool notify)
    {
        if (end)
            track.setRangeEnd(value, notify, false);
        else
            track.setRangeStart(value, notify, false);
    };

    if (selected != 0)
    {
        set(*manager.getTrack(selected - 1), step, true);
        return;
    }

    auto& first = *manager.getTrack(0);
    set(first, step, true);
    // Kept from before the loop as the reference each other track is compared with.
    const bool triplet = first.isTripletMode();
    for (int t = 1; t < NumTracks; ++t)
    {
        auto& track = *manager.getTrack(t);
        if (track.isTripletMode() == triplet)
        {
            set(track, step, true);
            continue;
        }
        // 24 steps against 32: the same place in the bar, halves away from zero.
        const double scaled = track.isTripletMode() ? step * 3.0 / 4.0 : step * 4.0 / 3.0;
        // From 32 to 24 steps, 10 gives 7.5 and so 8, and 31 gives 23.25 and so 23. From 24 to 32
        // steps, 6 gives 8 and 23 gives 30.67 and so 31.
        auto converted = (int)std::round(scaled);
        // Matters when step lies beyond the first track's own grid: 31 on a triplet grid scales to
        // 41 and is held at 31. A range start is limited only to what a byte holds, so 255 scaled
        // to 340 becomes 255 and doesn't wrap round to 84.
        if (end)
            converted = std::min(converted, track.isTripletMode() ? 23 : 31);
        set(track, (uint8_t)juce::jlimit(0, 255, converted), false);
    }
}

// Takes a zero-based index, unlike the scopes and selections above, where 0 means all tracks.
void KXControlsManager::eraseTrack(uint8_t trackIndex)
{
    if (trackIndex >= NumTracks)
        return;
    if (!onMessageThread())
    {
        inbox.post([this, trackIndex] { eraseTrack(trackIndex); });
        return;
    }

    const KXScopedAction step(manager.getActionManager());
    auto& track = *manager.getTrack(trackIndex);
    // The track lock and the step locks are lifted ahead of the erase, and all three changes share
    // one undo step.
    track.setLockTrack(false, true, false);
    track.resetLockSteps();
    track.erase();
}

void KXControlsManager::copyColumns(int from, int to)
{
    // The casts below keep only eight bits, so without this check column 256 would turn into
    // column 0.
    if (from < 0 || to < 0 || from > 255 || to > 255)
        return;
    // Source and destination are the same track, so each track copies within its own pattern,
    // whatever the selection.
    for (int t = 0; t < NumTracks; ++t)
    {
        auto* track = manager.getTrack(t);
        track->copyFromOther(track, (uint8_t)from, (uint8_t)to, 1, false);
    }
}

// Covers all tracks regardless of the selection. The volumes return to 0.9, the value readSnapshot
// also uses when none is stored.
void KXControlsManager::resetMixer()
{
    for (int t = 0; t < NumTracks; ++t)
    {
        auto* track = manager.getTrack(t);
        track->setVolume(0.9f, true, false);
        track->setPan(0, true, false);
    }
    manager.setMasterVolume(0.9f, false);
}

void KXControlsManager::setFixedPitchRangeActive(bool active)
{
    forEachTarget([active](KXTrack& track) { track.getDice().setFixedPitchRangeActive(active); });
}

void KXControlsManager::setFixedPitchRange(juce::Range<int> range)
{
    forEachTarget([range](KXTrack& track) { track.getDice().setFixedPitchRangeStepper(range); });
}

void KXControlsManager::nextPreset()
{
    stepPreset(1);
}

void KXControlsManager::previousPreset()
{
    stepPreset(-1);
}

// The sign of delta gives the direction: 1 for the next preset, -1 for the previous one.
void KXControlsManager::stepPreset(int8_t delta)
{
    // The editor and preset files belong to the message thread.
    if (!onMessageThread())
    {
        inbox.post([this, delta] { stepPreset(delta); });
        return;
    }

    // No open editor, no list: no undo step for nothing done.
    if (presetStepper != nullptr)
        presetStepper->stepPreset(delta);
}

/*
 * Gives a track a new pattern, a new sound or both from a preset file, reshuffles the steps it
 * already has, or regenerates a single lane. A preset generation collects the steps left free by
 * the linear group, picks a key and reads the file before it enters the track's edit scope. It
 * then overwrites the pattern inside that scope, and mergeWithLocks puts the locked values back
 * last. A remix needs no file and moves activity between unlocked steps in place. Listeners are
 * told once the new state stands.
 */
#include <algorithm>
#include <optional>

#include "engine/KXEngineHost.h"
#include "engine/dice/KXLaneGenerators.h"
#include "engine/dice/KXPatternPicker.h"
#include "engine/dice/KXPatternSource.h"
#include "engine/track/KXTrack.h"
#include "support/documents/Documents.h"

namespace
{
namespace Keys = KXTrackStateKeys;

// Steps switched on by the four triplet templates of tracks 0 and 1.
struct TripletTemplate
{
    // Entries past count are zero filler; read as steps they would switch on step 0, so {2, {9,
    // 21}} has to stop after two.
    uint8_t count;
    uint8_t steps[4];
};
// The steps count on a grid of three to a group: 0, 6, 12 and 18 open groups 0, 2, 4 and 6, while
// 9 and 21 open groups 3 and 7.
constexpr TripletTemplate tripletTemplates[2][4] = {
    {{4, {0, 6, 12, 18}}, {2, {0, 12}}, {4, {0, 6, 12, 18}}, {2, {0, 12}}},
    {{2, {9, 21}}, {2, {9, 21}}, {4, {3, 9, 15, 21}}, {3, {3, 9, 15}}},
};

// x / 2^32 >= 0.2 for an unsigned 32-bit draw: four times in five.
constexpr uint32_t tripletTemplateThreshold = 858993460u;

// What a generation takes from one track element of a preset, read before the track is locked so
// that no file work ever holds up playback.
struct PresetTrack
{
    KXTrack::BeatGroups beatGroups{};
    uint8_t quantization = NoteLength1_16;
    KXTrackBase::Steps steps;
    juce::String sample;
};

// Throws when the file is missing or can't be read. Without withPattern only the sample is filled
// in, and the other fields hold defaults that the caller must not use.
PresetTrack readPresetTrack(const juce::File& file, uint8_t trackIndex, const KXTrackBase::Steps& current,
                            bool withPattern)
{
    juce::MemoryBlock data;
    if (!file.existsAsFile() || !file.loadFileAsData(data))
        throw vek::SerializationError("preset file can't be read");

    juce::MemoryInputStream in(data, false);
    const vek::Reader root(in);
    const auto element = root.object(vek::indexedKey("track", trackIndex));

    PresetTrack preset;
    preset.sample = element.readStringProperty(Keys::sample, {}, vek::maxPathBytes);
    if (withPattern)
    {
        preset.beatGroups = KXTrackStateValidator::validBeatGroups(
            vek::readBytes16Or(element, Keys::beatGroups, KXTrack::defaultBeatGroups()));
        preset.quantization = vek::readFlagOr(element, Keys::quantization, NoteLength1_16);
        // readPattern works on this copy, so a failure halfway through leaves the live pattern
        // untouched.
        preset.steps = current;
        readPattern(preset.steps, element.object(Keys::pattern), Keys::steps);
    }
    return preset;
}
} // namespace

void KXTrack::randomizeAll(bool aiActive, KXDiceMode mode, KXGenerationSelection selection,
                           bool notifyListeners)
{
    juce::ignoreUnused(aiActive);
    // Remix changes nothing but step activity, so a locked Steps lane leaves it no work. The other
    // modes go on, as they can still change other lanes or the sound.
    if (lockTrack || (mode == KXDiceMode::Remix && dice.lockSteps))
        return;

    // Read before the track is locked: it locks the other tracks of the group one by one.
    StepFlags freeSteps;
    const StepFlags* free = nullptr;
    if (linearGroup)
    {
        linearGroupFreeSteps(freeSteps);
        free = &freeSteps;
    }

    auto& picker = manager.getPatternPicker();

    if (mode == KXDiceMode::Remix)
    {
        const ScopedEdit edit(*this);
        remixStepsMasked(steps.data(), free);
        if (notifyListeners)
            notify([](Listener& l) { l.patternChanged(true); });
        return;
    }

    // The audio thread stores this flag at the end of a block, so reading it here needs no voice
    // lock.
    if (selection != KXGenerationSelection::Pattern && sounding.load())
    {
        // Fade out before the sound changes.
        requestFadeOut();
    }

    const auto key = mode == KXDiceMode::Smart ? picker.getRandomSmartPreset(random) : picker.takeNextKey();
    // With an empty key nothing is loaded, yet the remix for few candidates and the notification
    // below still run.
    if (key.isNotEmpty())
        loadPresetPattern(key, selection, free);

    {
        const ScopedEdit edit(*this);
        // Few presets to choose from: vary the result so repeated presses still differ. The Steps
        // lane lock keeps every step's activity, here as everywhere.
        if (selection != KXGenerationSelection::Sounds && picker.hasFewCandidates() && !dice.lockSteps)
            remixStepsMasked(steps.data(), free);
        if (notifyListeners)
            notify([](Listener& l) { l.patternChanged(true); });
    }
}

// Enters the edit scope twice, briefly to copy the steps and again to swap the pattern, with the
// file read in between. lockTrack may be set meanwhile, so it is tested again inside the second
// scope.
void KXTrack::loadPresetPattern(const juce::String& key, KXGenerationSelection selection,
                                const StepFlags* free)
{
    auto* const source = manager.getPatternPicker().getSource();
    if (source == nullptr)
        return;

    const bool withPattern = selection != KXGenerationSelection::Sounds;
    const auto percent = std::min<int>(manager.getGlobalComplexityPercentage(), 100);
    // Rounds up to 0 .. 10, so that only 0 percent gives the empty pattern: 1 percent gives 109 /
    // 100 = 1, and 55 percent gives 649 / 100 = 6.
    const int patternLevel = (percent * 10 + 99) / 100;

    Steps current;
    {
        const ScopedEdit edit(*this);
        current = steps;
    }

    std::optional<PresetTrack> preset;
    try
    {
        // At level 0 the file is still read for its sample, but its pattern is not parsed.
        preset = readPresetTrack(source->getPresetFile(key), index, current, withPattern && patternLevel > 0);
    }
    catch (const std::exception&)
    {
        manager.addPopupMessage(KXPopupType::presetLoadError, source->getPresetDisplayName(key));
        return;
    }

    if (withPattern)
    {
        const ScopedEdit edit(*this);
        if (lockTrack)
            return;

        // Taken afresh rather than from the earlier copy, so locks and edits made during the file
        // read are respected.
        const auto old = steps;
        const auto oldGroups = beatGroups;

        if (patternLevel == 0)
        {
            // The emptiest pattern: every step off, groups ungrouped; the locks still hold.
            steps = defaultSteps();
            beatGroups = defaultBeatGroups();
        }
        else
        {
            beatGroups = preset->beatGroups;
            const auto q = preset->quantization;
            // Even values other than 0 count as triplet lengths.
            const bool presetTriplet = q != 0 && q % 2 == 0;

            // A straight preset on tracks 0 and 1 in triplet mode mostly gives way to a template.
            // The draw comes last in the test, so other cases use up no random number.
            if (tripletMode && !presetTriplet && index <= 1 &&
                (uint32_t)random.nextInt() >= tripletTemplateThreshold)
            {
                generateTripletTemplate(steps.data(), index);
            }
            else
            {
                steps = preset->steps;
                if (tripletMode != presetTriplet)
                    for (uint8_t g = 0; g < 8; ++g)
                        applyBeatGroup(g, false);
            }
        }

        // Has to follow every write to the steps and groups above, or those writes would override
        // the locks.
        mergeWithLocks(old, oldGroups, free);
    }

    // Runs after the edit scope has closed. A preset without a sample name leaves the current
    // sound in place.
    if (selection != KXGenerationSelection::Pattern && !sampleLock && preset->sample.isNotEmpty())
        loadSampleByName(preset->sample);
}

void KXTrack::resetPatternKeepingLocks()
{
    const ScopedEdit edit(*this);
    if (lockTrack)
        return;
    const auto old = steps;
    const auto oldGroups = beatGroups;
    steps = defaultSteps();
    beatGroups = defaultBeatGroups();
    mergeWithLocks(old, oldGroups, nullptr);
    notify([](Listener& l) { l.patternChanged(true); });
}

// Expects the new pattern already in steps and beatGroups, the previous one in old and oldGroups,
// and the caller's edit scope still open. Step fields without a lane lock here, such as flam, come
// from the new pattern.
void KXTrack::mergeWithLocks(const Steps& old, const BeatGroups& oldGroups, const StepFlags* free)
{
    const int size = tripletMode ? 3 : 4;
    const bool keepPitch = dice.lockPitch || manager.getLockMidiOutputNotes();

    for (int g = 0; g < 8; ++g)
    {
        // Straight shapes sit in entries 0 .. 7 and triplet shapes in 8 .. 15. Group 2 is entry 2
        // with steps 8 .. 11, or entry 10 with steps 6 .. 8.
        const size_t state = tripletMode ? 8u + (size_t)g : (size_t)g;
        const int first = g * size;

        bool anyLocked = false;
        for (int k = first; k < first + size; ++k)
            anyLocked = anyLocked || old[(size_t)k].lock;

        // If the shape is unchanged, the group is merged step by step below, and its unlocked
        // steps do take the new pattern.
        if (anyLocked && beatGroups[state] != oldGroups[state])
        {
            // A group holding locked steps keeps its shape and every step.
            beatGroups[state] = oldGroups[state];
            for (int k = first; k < first + size; ++k)
                steps[(size_t)k] = old[(size_t)k];
            continue;
        }

        for (int k = first; k < first + size; ++k)
        {
            auto& s = steps[(size_t)k];
            const auto& o = old[(size_t)k];
            if (o.lock)
            {
                s = o;
                continue;
            }
            // Drops a lock that came in with the new pattern; only locks the track already had
            // survive.
            s.lock = false;
            // A step taken by another track of the linear group keeps its old activity; it is not
            // forced off.
            if (dice.lockSteps || (free != nullptr && !(*free)[(size_t)k]))
                s.active = o.active;
            if (dice.lockDensity)
                s.density = o.density;
            if (keepPitch)
                s.pitch = o.pitch;
            if (dice.lockVolume)
                s.volume = o.volume;
            if (dice.lockPan)
                s.pan = o.pan;
        }
    }
}

void KXTrack::remixSteps(Step* target, const std::vector<bool>& free)
{
    StepFlags flags;
    // A list shorter than the pattern counts as no mask at all, so it is never read past its end.
    const bool masked = free.size() >= (size_t)NumSteps;
    if (masked)
        for (size_t k = 0; k < flags.size(); ++k)
            flags[k] = free[k];
    const ScopedEdit edit(*this);
    remixStepsMasked(target, masked ? &flags : nullptr);
}

// The caller holds the edit scope. Steps just switched off are candidates again in the second
// draw, so without a mask the number of active steps stays the same; with one it can fall when too
// few steps are free.
void KXTrack::remixStepsMasked(Step* target, const StepFlags* free)
{
    if (lockTrack)
        return;

    uint8_t list[NumSteps];
    int n = 0;
    for (uint8_t k = 0; k < NumSteps; ++k)
        if (target[k].active && !target[k].lock)
            list[n++] = k;
    if (n == 0)
        return;

    auto offEngine = makeShuffleEngine(random);
    if (n > 1)
        shuffleIndices(offEngine, list, n);
    // A fifth of the candidates, but at least one: 12 steps give 2, and 3 steps give 1.
    const int c = std::max(1, n / 5);
    for (int i = 0; i < c; ++i)
        target[list[i]].active = false;

    const bool masked = free != nullptr && linearGroup;
    int m = 0;
    for (uint8_t k = 0; k < NumSteps; ++k)
        if (!target[k].active && !target[k].lock && (!masked || (*free)[k]))
            list[m++] = k;

    auto onEngine = makeShuffleEngine(random);
    if (m >= 2)
        shuffleIndices(onEngine, list, m);
    for (int i = 0; i < std::min(c, m); ++i)
        target[list[i]].active = true;
}

std::vector<bool> KXTrack::getLinearGroupFreeSteps()
{
    StepFlags flags;
    linearGroupFreeSteps(flags);
    return std::vector<bool>(flags.begin(), flags.end());
}

// Call it without holding this track's edit, or two tracks doing so could wait for each other.
// This track's own steps do not count as taken.
void KXTrack::linearGroupFreeSteps(StepFlags& free)
{
    free.fill(true);
    for (int n = 0; n < NumTracks; ++n)
    {
        auto* other = manager.getTrack(n);
        if (other == nullptr || other == this || !other->isLinearGroup())
            continue;
        const ScopedEdit edit(*other);
        for (size_t k = 0; k < free.size(); ++k)
            if (other->steps[k].active)
                free[k] = false;
    }
}

// Overwrites every step, locked ones included, so mergeWithLocks must follow.
void KXTrack::generateTripletTemplate(Step* target, uint8_t row)
{
    for (uint8_t i = 0; i < NumSteps; ++i)
        target[i] = Step::defaultAt(i);

    jassert(row < 2);
    const auto& chosen = tripletTemplates[std::min<uint8_t>(row, 1)][random.nextInt(4)];
    for (uint8_t i = 0; i < chosen.count; ++i)
        target[chosen.steps[i]].active = true;
}

void KXTrack::randomizeLane(KXSequencerMode lane, bool notifyLane)
{
    const ScopedEdit edit(*this);
    if (!regenerateLane(*this, lane))
        return;

    // Sent whenever the lane was regenerated, whatever notifyLane says; that flag only governs the
    // lane's own message below.
    notify([lane](Listener& l) { l.patternChanged(lane == KXSequencerMode::Steps); });
    if (!notifyLane)
        return;
    notify(
        [lane, track = index](Listener& l)
        {
            switch (lane)
            {
            case KXSequencerMode::Steps:
                l.stepsRandomized(track);
                break;
            case KXSequencerMode::Density:
                l.densityRandomized(track);
                break;
            case KXSequencerMode::Pitch:
                l.pitchRandomized(track);
                break;
            case KXSequencerMode::Volume:
                l.volumeRandomized(track);
                break;
            case KXSequencerMode::Pan:
                l.panRandomized(track);
                break;
            }
        });
}

void KXTrack::randomizeSteps(bool notifyListeners)
{
    randomizeLane(KXSequencerMode::Steps, notifyListeners);
}

void KXTrack::randomizeDensity(bool notifyListeners)
{
    randomizeLane(KXSequencerMode::Density, notifyListeners);
}

void KXTrack::randomizePitch(bool notifyListeners)
{
    randomizeLane(KXSequencerMode::Pitch, notifyListeners);
}

void KXTrack::randomizeVolume(bool notifyListeners)
{
    randomizeLane(KXSequencerMode::Volume, notifyListeners);
}

void KXTrack::randomizePan(bool notifyListeners)
{
    randomizeLane(KXSequencerMode::Pan, notifyListeners);
}

#include "engine/track/KXTrack.h"
#include "engine/track/KXTrackStateRecord.h"

#include <algorithm>
#include <cstring>

#include "engine/KXEngineHost.h"

namespace
{
using Step = KXTrackBase::Step;
using Steps = KXTrackBase::Steps;

constexpr int lastStep = NumSteps - 1;

// Copies a step into place as a note of its own; the beat groups join it again afterwards.
void writeUnjoined(Steps& steps, int index, Step value)
{
    value.joinStart = (uint8_t)index;
    value.joinEnd = (uint8_t)index;
    steps[(size_t)index] = value;
}

// Rotates the unlocked steps of start..end by one position among the unlocked positions; locked
// steps keep their place and content. Returns false when every step of the range is locked.
bool rotateUnlockedSteps(Steps& steps, int start, int end, bool towardsStart)
{
    const auto unlocked = [&steps](int k) { return !steps[(size_t)k].lock; };

    int first = -1;
    if (towardsStart)
    {
        for (int k = start; k <= end && first < 0; ++k)
            if (unlocked(k))
                first = k;
    }
    else
    {
        for (int k = end; k >= start && first < 0; --k)
            if (unlocked(k))
                first = k;
    }
    if (first < 0)
        return false;

    const Step wrapped = steps[(size_t)first];
    if (towardsStart)
    {
        for (int i = start; i < end; ++i)
        {
            if (!unlocked(i))
                continue;
            int j = i + 1;
            while (j <= end && !unlocked(j))
                ++j;
            writeUnjoined(steps, i, j <= end ? steps[(size_t)j] : wrapped);
        }
        if (unlocked(end))
            writeUnjoined(steps, end, wrapped);
    }
    else
    {
        for (int i = end; i > start; --i)
        {
            if (!unlocked(i))
                continue;
            int j = i - 1;
            while (j >= start && !unlocked(j))
                --j;
            writeUnjoined(steps, i, j >= start ? steps[(size_t)j] : wrapped);
        }
        if (unlocked(start))
            writeUnjoined(steps, start, wrapped);
    }
    return true;
}

// Bit p set when pitch class p lies in the scale built on root.
uint16_t pitchClassMask(const kx::KXScale& scale, uint8_t root)
{
    uint16_t mask = 0;
    for (const auto degree : scale.degrees)
        if (degree < 12)
            mask = (uint16_t)(mask | (1u << ((degree + root) % 12)));
    return mask;
}

bool inScale(int pitch, uint16_t mask)
{
    return (mask & (1u << (pitch % 12))) != 0;
}

// The nearest pitch of the scale inside 0..127, the upper one when two are equally near.
uint8_t nearestInScale(int pitch, uint16_t mask)
{
    pitch = std::clamp(pitch, 0, (int)KXTrackBase::maxPitch);
    if (inScale(pitch, mask))
        return (uint8_t)pitch;
    for (int distance = 1; distance <= KXTrackBase::maxPitch; ++distance)
    {
        if (pitch + distance <= KXTrackBase::maxPitch && inScale(pitch + distance, mask))
            return (uint8_t)(pitch + distance);
        if (pitch - distance >= 0 && inScale(pitch - distance, mask))
            return (uint8_t)(pitch - distance);
    }
    return (uint8_t)pitch; // unreachable with a non-empty mask: every octave holds a scale note
}
} // namespace

KXTrack::Steps KXTrack::sanitizedPattern(const Steps& pattern)
{
    Steps result = pattern;
    KXTrackStateValidator::validateSteps(result);
    return result;
}

void KXTrack::shiftPattern(bool towardsStart)
{
    const ScopedEdit edit(*this);
    if (lockTrack || dice.lockSteps)
        return;

    const int start = range.start;
    const int end = range.end;
    if (end > lastStep || end - start + 1 < 2)
        return;

    const int beatSize = tripletMode ? 3 : 4;
    const size_t tableOffset = tripletMode ? 8 : 0;
    const int firstBeat = start / beatSize;
    const int lastBeat = std::min(end / beatSize, 7);

    bool grouped = false;
    for (int b = firstBeat; b <= lastBeat; ++b)
        grouped = grouped || beatGroups[tableOffset + (size_t)b] != beatSize;

    if (!grouped)
    {
        if (!rotateUnlockedSteps(steps, start, end, towardsStart))
            return;
        setBeatGroups(beatGroups, true);
        notify([](Listener& l) { l.patternChanged(true); });
        return;
    }

    // Some beat is grouped: whole beats move with their states. A range inside one beat stays.
    if (firstBeat == end / beatSize)
        return;

    // A beat moves when none of its steps is locked. Every step of the beat travels, not only
    // those its state plays, so that a beat's hidden steps and the second note of a two-note beat
    // survive the move.
    std::array<int, 8> movable{};
    int movableCount = 0;
    for (int k = firstBeat; k <= lastBeat; ++k)
    {
        bool allUnlocked = true;
        for (int n = 0; n < beatSize && k * beatSize + n <= lastStep; ++n)
            allUnlocked = allUnlocked && !steps[(size_t)(k * beatSize + n)].lock;
        if (allUnlocked)
            movable[(size_t)movableCount++] = k;
    }
    if (movableCount < 2)
        return;

    struct CarriedBeat
    {
        uint8_t state = 0;
        std::array<Step, 4> steps{};
    };
    std::array<CarriedBeat, 8> carried{};
    for (int i = 0; i < movableCount; ++i)
    {
        const int k = movable[(size_t)i];
        carried[(size_t)i].state = beatGroups[tableOffset + (size_t)k];
        for (int n = 0; n < beatSize; ++n)
            carried[(size_t)i].steps[(size_t)n] = steps[(size_t)(k * beatSize + n)];
    }

    for (int i = 0; i < movableCount; ++i)
    {
        const int source = towardsStart ? (i + 1) % movableCount : (i + movableCount - 1) % movableCount;
        const int k = movable[(size_t)i];
        for (int n = 0; n < beatSize; ++n)
            writeUnjoined(steps, k * beatSize + n, carried[(size_t)source].steps[(size_t)n]);
        beatGroups[tableOffset + (size_t)k] = carried[(size_t)source].state;
    }

    for (int i = 0; i < movableCount; ++i)
        applyBeatGroup((uint8_t)movable[(size_t)i], false);
    setBeatGroups(beatGroups, true);
    notify([](Listener& l) { l.patternChanged(true); });
}

void KXTrack::transposePattern(bool up)
{
    // One edit, so that playback never hears a half-transposed pattern.
    const ScopedEdit edit(*this);
    if (lockTrack || dice.lockSteps)
        return;
    // setStepPitch ignores anything above 127, so 127 stays on the way up and 0 (wrapping to 255)
    // on the way down; it also keeps locked steps as they are.
    for (uint8_t k = 0; k < NumSteps; ++k)
        setStepPitch(k, (uint8_t)(steps[k].pitch + (up ? 1 : -1)));
}

void KXTrack::fitPitchToScale()
{
    // The scale changes only on the message thread, where this runs: read it before locking.
    const uint16_t mask = pitchClassMask(dice.getPitchScale(), (uint8_t)(dice.getScaleRoot() % 12));

    const ScopedEdit edit(*this);
    if (mask != 0)
        for (auto& s : steps)
            if (!s.lock)
                s.pitch = nearestInScale(s.pitch, mask);
    notify([](Listener& l) { l.patternChanged(true); });
}

void KXTrack::loadPattern(const Steps& pattern, bool applyFixedNote)
{
    const ScopedEdit edit(*this);
    steps = sanitizedPattern(pattern);

    if (applyFixedNote && manager.getLockMidiOutputNotes())
    {
        const auto note = std::min((uint8_t)dice.getFixedValue(KXSequencerMode::Pitch), maxPitch);
        for (auto& s : steps)
            s.pitch = note;
    }

    notify([](Listener& l) { l.patternChanged(true); });
}

void KXTrack::setTemporarilyRandom(bool on, bool notifyListeners)
{
    {
        const ScopedEdit edit(*this);
        if (lockTrack || dice.lockSteps || on == temporarilyRandom)
            return;

        if (on)
        {
            backupSteps = steps;
            // A Random or Smart generation may reset the beat groups; the restore puts the
            // pattern back exactly, groups included.
            backupBeatGroups = beatGroups;
        }
        else
        {
            steps = backupSteps;
            beatGroups = backupBeatGroups;
            notify([](Listener& l) { l.patternChanged(true); });
        }
        // Stored before generating, so that a second switch-on meanwhile is refused.
        temporarilyRandom = on;
        hostValuesChanged();
    }

    // The generation takes the track's lock itself where it changes the pattern.
    if (on)
        manager.randomize((uint8_t)(index + 1), false, true, manager.getDiceMode(),
                          KXGenerationSelection::Pattern);

    if (notifyListeners)
        notify([this, value = temporarilyRandom.load()](Listener& l)
               { l.temporarilyRandomChanged((uint8_t)(index + 1), value); });
}

/*
 * Builds the MIDI-learn target table, the legacy root tags and the factory download address.
 * TargetBuilder appends rows in call order, so a row's index comes from its place in the calls and
 * is independent of its control id. The table is made during static initialisation from the
 * ControlId strings, which the header must therefore define above it.
 */
#include "support/tables/KXTextTables.h"

#include <initializer_list>

namespace kx
{
juce::String perTrackControlId(const juce::String& prefix, int trackNumber)
{
    return prefix + juce::String(trackNumber);
}

namespace detail
{
namespace
{
struct TargetBuilder
{
    std::array<KXMidiLearnTarget, NumMidiLearnTargets> table;
    size_t next = 0;

    void add(int controlId, const juce::String& name)
    {
        // Checked in debug builds only, so a new row needs NumMidiLearnTargets raised with it.
        jassert(next < table.size());
        table[next++] = KXMidiLearnTarget{static_cast<uint16_t>(controlId), name};
    }

    // Consecutive ids, one per name.
    void addRun(int firstId, std::initializer_list<juce::String> names)
    {
        for (const auto& name : names)
            add(firstId++, name);
    }

    // Eight ids for tracks 1..8, named prefix + track number.
    void addPerTrack(int firstId, const juce::String& prefix)
    {
        // Tracks count from 1 but ids from firstId: with 300, track 1 gets 300 and track 8 gets
        // 307.
        for (int track = 1; track <= 8; ++track)
            add(firstId + track - 1, perTrackControlId(prefix, track));
    }
};
} // namespace

std::array<KXMidiLearnTarget, NumMidiLearnTargets> makeMidiLearnTargets()
{
    using namespace ControlId;
    TargetBuilder b;

    // The row order is stored in every mappings file; new rows go only at the end.
    b.addRun(0, {GlobalDice, InfinityOnOff, InfinityStep, ResetAll, DiceRemixMode, DiceRandomMode, Mixer,
                 TemporarilyRandom, ChangePerformanceMode, Lock, ResetLock});
    b.addRun(20, {StepsEditor, DensityEditor, PitchEditor, FlamEditor, VolumeEditor, PanEditor});
    b.addRun(30, {StepsDice, StepsActive, StepsReset});
    b.addRun(40, {DensityDice, DensityActive, DensityReset});
    b.addRun(50, {PitchDice, PitchActive, PitchReset});
    b.addRun(60, {VolumeDice, VolumeActive, VolumeReset});
    b.addRun(70, {PanDice, PanActive, PanReset});
    b.addRun(200, {SelectAllTracks, RandomSample, SampleEditor, Quantization, ShiftLeft, ShiftRight,
                   TrackDelay, Shuffle});
    b.addRun(290, {FirstStep, LastStep});
    b.addPerTrack(300, SelectTrackPrefix);
    b.addPerTrack(310, TrackSoloPrefix);
    b.addPerTrack(320, TrackMutePrefix);
    b.addPerTrack(330, LockTrackPrefix);
    b.addPerTrack(340, EraseTrackPrefix);
    b.addPerTrack(600, PanTrackPrefix);
    b.addPerTrack(610, VolumeTrackPrefix);
    b.add(620, VolumeMaster);
    b.add(630, ResetMixer);
    b.addRun(700, {StartSample, EndSample, FilterActive, FilterFrequency, FilterResonance, FilterTypeLP,
                   FilterTypeBP, FilterTypeHP});
    b.addRun(800,
             {CueHold, SoloHold, SnapshotGenerate, SnapshotClearAll, SnapshotHold, PerformanceQuantization});
    b.addRun(900, {NextPreset, PreviousPreset});
    // Ids 11, 208 and 209 continue earlier runs, but their rows stay here as 116 to 118: moving
    // them up would shift the stored indices of other rows.
    b.add(11, Complexity);
    b.addRun(208, {TransposePitchDown, TransposePitchUp});

    // The calls above add up to 119 rows. With fewer, the rest would keep an empty name and id 0,
    // which belongs to GlobalDice.
    jassert(b.next == b.table.size());
    return b.table;
}

juce::String makeLegacyTag(const char* suffix)
{
    return juce::String("Halvorsteen.Brevonix3") + suffix;
}
} // namespace detail

juce::URL factoryContentUrl(const juce::String& host)
{
    auto base = host.trim();
    // FactoryContentPath brings its own leading slash. A host of slashes alone ends up empty and
    // gives the empty URL.
    while (base.endsWithChar('/'))
        base = base.dropLastCharacters(1);
    if (base.isEmpty())
        return {};
    if (!base.contains("://"))
        base = "https://" + base;
    return juce::URL(base + FactoryContentPath);
}
} // namespace kx

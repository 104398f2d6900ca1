// Every learnable control, dispatched with a value as a mapped message would: one table row per
// target (per-track rows stand for their eight targets), each naming what must have changed.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/track/KXPlayhead.h"
#include "midi/KXMidiLearnManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXManager.h"
#include "support/ApplicationDataFolder.h"
#include "testing/TempFolder.h"

namespace
{
// What a row's setup and check work on: one fresh model with shortcuts to its parts, and the
// counts taken just before the dispatch. Track indices here start at 0, while the model's
// selectedTrack uses 1 to 8 and 0 for all tracks.
struct Env
{
    KXManager& model;
    KXTrack& track(int t) { return *model.getTrack(t); }
    KXPlayhead& transport() { return model.getTransport(); }
    KXPerformanceManager& keys() { return model.getPerformanceManager(); }
    KXActionManager& actions() { return model.getActionManager(); }
    // Undo steps and generations made by the dispatch.
    int undoSteps() const { return (model.getActionManager().getHead() - headBefore + 40) % 40; }
    uint32_t generations() const
    {
        return model.getControlsManager().getGenerationCount() - generationsBefore;
    }

    // Taken after the setup, so its undo steps do not count. The head runs round 40 places, and
    // the added 40 keeps the difference positive: from 39 to 1 gives (1 - 39 + 40) % 40 = 2 steps.
    // Exactly 40 steps would read as 0.
    uint8_t headBefore = 0;
    // Also taken after the setup. The difference is unsigned, so it stays right even if the
    // counter wraps.
    uint32_t generationsBefore = 0;
};

using Setup = std::function<void(Env&, int track)>;
using Check = std::function<void(Env&, int track)>;

// One case of the table: bring the model into a state, dispatch one value, check the result.
// Several rows may name the same target to cover other values or states.
struct Row
{
    juce::String name; // a per-track row ends in a space and stands for tracks 1..8
    int value;
    // True for a controller message, false for a key. Some targets treat the two differently: a
    // key inverts the mixer panel and does nothing to infinity.
    bool controller;
    Setup setup;
    Check check;
    // Handed on to dispatch as it is; the rows below leave it at true.
    bool toggle = true;
};

// The test calls every row's setup, and calling an empty std::function would throw, so rows
// without preparation use this.
const Setup nothing = [](Env&, int) {};

// A per-lane check on the selected tracks (all eight by default).
template <typename Fn>
Check allTracks(Fn fn)
{
    // Copies fn, because the check runs long after this call has returned. The row's own track
    // number is ignored.
    return [fn](Env& e, int)
    {
        for (int t = 0; t < NumTracks; ++t)
            fn(e, t);
    };
}

// Builds the whole table. The first part has the rows for each target; the later part repeats some
// targets with other values, or in states where nothing may change.
std::vector<Row> rows()
{
    using Mode = KXSequencerMode;
    std::vector<Row> r;
    // Adds the three rows that each lane has: "Pitch" gives "Pitch Dice", "Pitch Active" and
    // "Pitch Reset".
    const auto laneRows = [&r](const juce::String& lane, Mode mode)
    {
        // Dice: one undo step of new lane values, skipped when the reference track holds a fixed value.
        r.push_back({lane + " Dice", 127, true, nothing,
                     [](Env& e, int) { EXPECT_EQ(e.undoSteps(), 1) << "one generation step"; }});
        r.push_back(
            {lane + " Active", 127, true, nothing,
             allTracks([mode](Env& e, int t) { EXPECT_TRUE(e.track(t).getDice().isLaneLocked(mode)); })});
        // Starts in the Steps view, so for the other four lanes the check also shows that the
        // reset switches the view to its lane.
        r.push_back({lane + " Reset", 1, false, [](Env& e, int) { e.model.setSequencerMode(Mode::Steps); },
                     [mode](Env& e, int)
                     {
                         EXPECT_EQ(e.model.sequencerMode.load(), mode);
                         EXPECT_EQ(e.undoSteps(), 1) << "the reset is one undo step";
                     }});
    };

    r.push_back({"Global Dice", 127, true, nothing, [](Env& e, int) { EXPECT_EQ(e.generations(), 1u); }});
    r.push_back({"Infinity On / Off", 127, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_TRUE(e.track(t).isInfinity()); })});
    // The top of the scale; a later row sends 0 and expects 1.
    r.push_back({"Infinity Step", 127, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getInfinityTimes(), 32); })});
    // The step is set first, since an empty pattern would look the same with or without a reset.
    r.push_back({"Reset All", 127, true, [](Env& e, int) { e.track(4).setStepActive(3, true); },
                 [](Env& e, int) { EXPECT_FALSE(e.track(4).getStep(3).active); }});
    r.push_back({"Dice Remix Mode", 127, true, nothing,
                 [](Env& e, int) { EXPECT_EQ(e.model.diceMode.load(), KXDiceMode::Remix); }});
    // Begins in Remix mode, so the check cannot pass on a model that was in Random mode all along.
    r.push_back({"Dice Random Mode", 127, true, [](Env& e, int) { e.model.setDiceMode(KXDiceMode::Remix); },
                 [](Env& e, int) { EXPECT_EQ(e.model.diceMode.load(), KXDiceMode::Random); }});
    r.push_back({"Mixer", 127, true, nothing, [](Env& e, int) {
                     EXPECT_EQ(e.model.currentEditorPanel.load(), KXEditorPanel::VolumeMixer);
                 }});
    r.push_back({"Temporarily Random", 127, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_TRUE(e.track(t).isTemporarilyRandom()); })});
    r.push_back({"Change performance mode", 127, false, nothing,
                 [](Env& e, int) { EXPECT_TRUE(e.transport().manualTrigger); }});
    r.push_back(
        {"Lock", 127, true, nothing, [](Env& e, int) { EXPECT_TRUE(e.model.lockStepsModeActive.load()); }});
    // The lock is on the seventh track while the first is selected, so a reset limited to the
    // selection would leave it in place.
    r.push_back({"Reset Lock", 127, true,
                 [](Env& e, int)
                 {
                     e.track(6).setStepLock(2, true);
                     e.model.setSelectedTrack(1);
                 },
                 [](Env& e, int) { EXPECT_FALSE(e.track(6).getStep(2).lock) << "whatever the selection"; }});
    // 64 of 127 is 50.4 percent, expected as the whole number 50.
    r.push_back({"Complexity", 64, true, nothing,
                 [](Env& e, int) { EXPECT_EQ(e.model.globalComplexityPercentage.load(), 50); }});

    const std::pair<const char*, Mode> editors[] = {{"Steps Editor", Mode::Steps},
                                                    {"Density Editor", Mode::Density},
                                                    {"Pitch Editor", Mode::Pitch},
                                                    {"Volume Editor", Mode::Volume},
                                                    {"Pan Editor", Mode::Pan}};
    for (const auto& [name, mode] : editors)
        r.push_back({name, 127, true,
                     [mode = mode](Env& e, int)
                     { e.model.setSequencerMode(mode == Mode::Steps ? Mode::Pan : Mode::Steps); },
                     [mode = mode](Env& e, int) { EXPECT_EQ(e.model.sequencerMode.load(), mode); }});
    r.push_back(
        {"Flam Editor", 1, true, nothing, [](Env& e, int) { EXPECT_TRUE(e.model.flamViewActive.load()); }});

    laneRows("Steps", Mode::Steps);
    laneRows("Density", Mode::Density);
    laneRows("Pitch", Mode::Pitch);
    laneRows("Volume", Mode::Volume);
    laneRows("Pan", Mode::Pan);

    // Selecting track 4 first makes the change to 0, all tracks, visible.
    r.push_back({"Select All Tracks", 127, true, [](Env& e, int) { e.model.setSelectedTrack(4); },
                 [](Env& e, int) { EXPECT_EQ(e.model.selectedTrack.load(), 0); }});
    // No sample library in a test home: the command runs and finds nothing to load.
    r.push_back({"Random Sample", 127, true, nothing,
                 [](Env& e, int) { EXPECT_FALSE(e.track(0).getSample().isLoaded()); }});
    // Needs a single selected track. With all tracks selected the panel stays closed, as a later
    // row checks.
    r.push_back({"Sample Editor", 127, true, [](Env& e, int) { e.model.setSelectedTrack(3); },
                 [](Env& e, int)
                 { EXPECT_EQ(e.model.currentEditorPanel.load(), KXEditorPanel::SampleEditor); }});
    r.push_back({"Quantization", 64, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getQuantization(), (KXNoteLength)5); })});
    // Loads the default pattern first, so the result does not depend on what a new model's track
    // contains. The step at index 5 must then be found at 4.
    r.push_back({"Shift Left", 127, true,
                 [](Env& e, int)
                 {
                     e.track(0).loadPattern(KXTrackBase::defaultSteps(), false);
                     e.track(0).setStepActive(5, true);
                 },
                 [](Env& e, int)
                 { EXPECT_TRUE(e.track(0).getStep(4).active) << "towards the range start"; }});
    r.push_back({"Shift Right", 127, true,
                 [](Env& e, int)
                 {
                     e.track(0).loadPattern(KXTrackBase::defaultSteps(), false);
                     e.track(0).setStepActive(5, true);
                 },
                 [](Env& e, int) { EXPECT_TRUE(e.track(0).getStep(6).active); }});
    r.push_back({"Track Delay", 127, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getDelay(), 250); })});
    // 64 of 127 would be 50.39 percent; the exact 50.0 shows that the value is rounded to a whole
    // percent.
    r.push_back({"Shuffle", 64, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getShuffle(), 50.0); })});
    r.push_back({"First Step", 64, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getRange().start, 16); })});
    r.push_back({"Last Step", 64, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getRange().end, 16); })});

    // The name is completed with 1 to 8 while t runs from 0 to 7, so "Select Track 1" runs with t
    // = 0 and expects 1.
    r.push_back({"Select Track ", 1, false, nothing,
                 [](Env& e, int t) { EXPECT_EQ(e.model.selectedTrack.load(), t + 1); }});
    r.push_back({"Track Solo ", 127, true, nothing, [](Env& e, int t) { EXPECT_TRUE(e.track(t).isSolo()); }});
    r.push_back(
        {"Track Mute ", 127, false, nothing, [](Env& e, int t) { EXPECT_TRUE(e.track(t).isMute()); }});
    r.push_back(
        {"Lock Track ", 127, true, nothing, [](Env& e, int t) { EXPECT_TRUE(e.track(t).isLockTrack()); }});
    // The setup's own change to the step is made before the undo head is noted, so the one step
    // counted is the erasing.
    r.push_back({"Erase Track ", 127, true, [](Env& e, int t) { e.track(t).setStepActive(9, true); },
                 [](Env& e, int t)
                 {
                     EXPECT_FALSE(e.track(t).getStep(9).active);
                     EXPECT_EQ(e.undoSteps(), 1);
                 }});
    // The right end of the scale. Further rows send 64 for the centre, 0, and 0 for the left end,
    // -50.
    r.push_back(
        {"Pan Track ", 127, true, nothing, [](Env& e, int t) { EXPECT_EQ(e.track(t).getPan(), 50); }});
    r.push_back({"Volume Track ", 64, true, nothing,
                 [](Env& e, int t) { EXPECT_FLOAT_EQ(e.track(t).getVolume(), 64.0f / 127.0f); }});
    // Ends in a space but is not a per-track row: there is no target "Volume Master 1", so it runs
    // once, and the space is part of the target's name.
    r.push_back({"Volume Master ", 127, true, nothing,
                 [](Env& e, int) { EXPECT_FLOAT_EQ(e.model.masterVolume.load(), 1.0f); }});
    // Moves one track and the master to different levels, so both must really return to 0.9.
    r.push_back({"Reset Mixer", 127, true,
                 [](Env& e, int)
                 {
                     e.track(3).setVolume(0.2f, true, false);
                     e.model.setMasterVolume(0.1f, false);
                 },
                 [](Env& e, int)
                 {
                     EXPECT_FLOAT_EQ(e.track(3).getVolume(), 0.9f);
                     EXPECT_FLOAT_EQ(e.model.masterVolume.load(), 0.9f);
                 }});
    // Selects track 3, which is index 2, and opens its region to the very end, so that a start
    // near the middle has room.
    const Setup regionOfTrack3 = [](Env& e, int)
    {
        e.model.setSelectedTrack(3);
        e.track(2).getSample().setEndPosition(1.0, juce::dontSendNotification);
    };
    // The expected value is divided as float and then widened. Dividing as double gives slightly
    // different digits, which EXPECT_DOUBLE_EQ would not accept.
    r.push_back({"Start Sample", 64, true, regionOfTrack3, [](Env& e, int) {
                     EXPECT_DOUBLE_EQ(e.track(2).getSample().getStartPosition(), (double)(64.0f / 127.0f));
                 }});
    r.push_back({"End Sample", 64, true, regionOfTrack3, [](Env& e, int) {
                     EXPECT_DOUBLE_EQ(e.track(2).getSample().getEndPosition(), (double)(64.0f / 127.0f));
                 }});
    r.push_back({"Filter Active", 127, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_TRUE(e.track(t).isFilterActive()); })});
    r.push_back(
        {"Filter Frequency", 127, true, nothing,
         allTracks([](Env& e, int t) { EXPECT_FLOAT_EQ(e.track(t).getFilterFrequency(), 20000.0f); })});
    // Raises one track above the minimum first, so the value 0 has something to change there.
    r.push_back({"Filter Resonance", 0, true,
                 [](Env& e, int) { e.track(1).setFilterResonance(7.0f, true, false); },
                 allTracks([](Env& e, int t) { EXPECT_FLOAT_EQ(e.track(t).getFilterResonance(), 1.0f); })});
    // Starts one track on high pass, so the message has to change it back.
    r.push_back({"Filter Type LP", 65, true,
                 [](Env& e, int) { e.track(0).setFilterType(FilterHighPass, true); },
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getFilterType(), FilterLowPass); })});
    // 65 is enough to choose the type. A later row sends 64 and expects the low pass to stay, so
    // the limit lies between the two.
    r.push_back({"Filter Type BP", 65, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getFilterType(), FilterBandPass); })});
    r.push_back({"Filter Type HP", 127, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getFilterType(), FilterHighPass); })});
    r.push_back({"Cue Hold", 127, true, nothing, [](Env& e, int) { EXPECT_TRUE(e.keys().isHoldCue()); }});
    // Even the value 0 turns the hold on: for a key the message itself counts, not its value.
    r.push_back({"Solo Hold", 0, false, nothing,
                 [](Env& e, int) { EXPECT_TRUE(e.keys().isHoldSolo()) << "each key message inverts"; }});
    // Looks at the first and the last of the slots, 0 and 23, and at a locked one between them,
    // which must stay empty.
    r.push_back({"Snapshot Generate", 127, true, [](Env& e, int) { e.actions().getSnapshot(4).lock = true; },
                 [](Env& e, int)
                 {
                     EXPECT_TRUE(e.actions().getSnapshot(0).initialized);
                     EXPECT_TRUE(e.actions().getSnapshot(23).initialized);
                     EXPECT_FALSE(e.actions().getSnapshot(4).initialized) << "locked";
                 }});
    r.push_back({"Snapshot Clear All", 127, true, [](Env& e, int) { e.actions().saveSnapshot(7); },
                 [](Env& e, int) { EXPECT_FALSE(e.actions().getSnapshot(7).initialized); }});
    r.push_back(
        {"Snapshot Hold", 127, false, nothing, [](Env& e, int) { EXPECT_TRUE(e.keys().isHoldSnapshot()); }});
    r.push_back({"Performance Quantization", 127, true, nothing,
                 [](Env& e, int) { EXPECT_TRUE(e.keys().isQuantMode()); }});
    // Without an open editor there is no preset list to step through: nothing changes.
    r.push_back({"Next Preset", 127, true, nothing, [](Env& e, int) { EXPECT_EQ(e.undoSteps(), 0); }});
    r.push_back({"Previous Preset", 127, true, nothing, [](Env& e, int) { EXPECT_EQ(e.undoSteps(), 0); }});
    // Only the direction is checked, not the distance. Track 1 is selected and its first step is
    // active at a known pitch, so there is a note to move.
    r.push_back({"Transpose Pitch Down", 127, true,
                 [](Env& e, int)
                 {
                     e.model.setSelectedTrack(1);
                     e.track(0).setStepActive(0, true);
                     e.track(0).setStepPitch(0, 60);
                 },
                 [](Env& e, int) { EXPECT_LT(e.track(0).getStep(0).pitch, 60); }});
    r.push_back({"Transpose Pitch Up", 127, true,
                 [](Env& e, int)
                 {
                     e.model.setSelectedTrack(1);
                     e.track(0).setStepActive(0, true);
                     e.track(0).setStepPitch(0, 60);
                 },
                 [](Env& e, int) { EXPECT_GT(e.track(0).getStep(0).pitch, 60); }});

    // The other ends of the scales, and values that do nothing.
    r.push_back({"Infinity Step", 0, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getInfinityTimes(), 1); })});
    // The same value as the row above that switches infinity on, but sent as a key.
    r.push_back(
        {"Infinity On / Off", 127, false, nothing,
         allTracks([](Env& e, int t) { EXPECT_FALSE(e.track(t).isInfinity()) << "keys do nothing"; })});
    r.push_back({"Pan Track ", 64, true, nothing, [](Env& e, int t) { EXPECT_EQ(e.track(t).getPan(), 0); }});
    r.push_back({"Pan Track ", 0, true, nothing, [](Env& e, int t) { EXPECT_EQ(e.track(t).getPan(), -50); }});
    r.push_back({"Volume Track ", 127, true, nothing,
                 [](Env& e, int t) { EXPECT_FLOAT_EQ(e.track(t).getVolume(), 1.0f); }});
    r.push_back({"Filter Type BP", 64, true, nothing,
                 allTracks([](Env& e, int t) { EXPECT_EQ(e.track(t).getFilterType(), FilterLowPass); })});
    r.push_back({"Sample Editor", 127, true, nothing, [](Env& e, int) {
                     EXPECT_EQ(e.model.currentEditorPanel.load(), KXEditorPanel::None) << "all tracks";
                 }});
    // Without a single selected track there is no sample to edit, so the start stays at 0.
    r.push_back({"Start Sample", 64, true, nothing, [](Env& e, int) {
                     EXPECT_DOUBLE_EQ(e.track(2).getSample().getStartPosition(), 0.0) << "all tracks";
                 }});
    r.push_back({"Complexity", 127, true, nothing,
                 [](Env& e, int) { EXPECT_EQ(e.model.globalComplexityPercentage.load(), 100); }});
    // The panel is opened first, so inverting has to close it; a key that only opened it would
    // fail here.
    r.push_back({"Mixer", 1, false,
                 [](Env& e, int) { e.model.setCurrentEditorPanel(KXEditorPanel::VolumeMixer); },
                 [](Env& e, int)
                 { EXPECT_EQ(e.model.currentEditorPanel.load(), KXEditorPanel::None) << "a key inverts"; }});
    r.push_back({"Cue Hold", 0, false, [](Env& e, int) { e.keys().setHoldCue(true); },
                 [](Env& e, int) { EXPECT_FALSE(e.keys().isHoldCue()) << "a release inverts too"; }});
    // The counterpart of the Dice row in laneRows: the same message, but the selected track, index
    // 2, holds a fixed value for this lane, so no undo step is made.
    r.push_back(
        {"Steps Dice", 127, true,
         [](Env& e, int)
         {
             e.model.setSelectedTrack(3);
             e.track(2).getDice().setFixedValueActive(KXSequencerMode::Steps, true, false, false, false);
         },
         [](Env& e, int) { EXPECT_EQ(e.undoSteps(), 0) << "the selected track holds a fixed value"; }});
    return r;
}

// Finds a target's index by its exact name, including case and trailing spaces, or returns -1. The
// test uses -1 both to recognise rows that are not per track and to catch misspelt names.
int targetNamed(const juce::String& name)
{
    for (int t = 0; t < kx::NumMidiLearnTargets; ++t)
        if (kx::MidiLearnTargets[(size_t)t].name == name)
            return t;
    return -1;
}
} // namespace

// Runs every row on a model of its own and finally checks that the rows together reached every
// target, so a target added without a row makes the test fail.
TEST(MidiLearnTargets, EveryTargetDrivesItsControlWithItsScaling)
{
    struct Folder
    {
        // Runs after the override below has ended, since locals are destroyed in reverse order; no
        // model is left by then that could still use the folder.
        ~Folder() { path.deleteRecursively(); }
        juce::File path = testing_support::makeUniqueTempFolder("midi-targets");
    } folder;
    // Must be in place before the first model is made, so that the test does not touch the user's
    // real application data.
    const vek::ScopedApplicationDataFolderOverride appData(folder.path);

    std::set<int> covered;
    for (const auto& row : rows())
    {
        // The space alone is not enough to tell; a numbered target must exist too. "Track Mute "
        // finds "Track Mute 1" and runs eight times.
        const bool perTrack = row.name.endsWithChar(' ') && targetNamed(row.name + "1") >= 0;
        for (int t = 0; t < (perTrack ? NumTracks : 1); ++t)
        {
            const auto name = perTrack ? row.name + juce::String(t + 1) : row.name;
            const int target = targetNamed(name);
            ASSERT_GE(target, 0) << name;
            // A set, so that several rows for one target count once in the comparison at the end.
            covered.insert(target);
            SCOPED_TRACE(name.toStdString());

            // New for each case, so no row sees what an earlier one changed. The model is given
            // the playhead and so is declared after it and destroyed before it.
            KXPlayhead playhead;
            KXManager model(playhead);
            // Delivers messages posted while the model was built, so that they do not arrive in
            // the middle of the case.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            Env env{model};
            row.setup(env, t);
            // Both counts are read between setup and dispatch; any earlier and the setup's own
            // steps would be counted as the target's.
            env.headBefore = model.getActionManager().getHead();
            env.generationsBefore = model.getControlsManager().getGenerationCount();
            model.getMidiLearnManager().dispatch((uint8_t)target, row.value, row.controller, row.toggle);
            // Lets work that the dispatch posted to the message thread finish before the result is
            // checked.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            row.check(env, t);
        }
    }
    // Fails if a target has no row, even when all the rows themselves pass.
    EXPECT_EQ(covered.size(), (size_t)kx::NumMidiLearnTargets);
}

/*
 * Runs the dice generation on a manager's tracks with presets of known content and checks what
 * reaches the steps and what the locks keep. The fixture writes preset files into a temporary
 * folder, lists their keys in a fake source and hands that source to the manager's pattern picker;
 * a test then prepares a track, calls generate and compares the steps with a copy taken before.
 * Requests made on another thread take effect only when the queued messages are delivered. The
 * remix tests skip the presets and call remixSteps on plain step arrays with a seeded random
 * generator.
 */
#include "TrackTestSupport.h"

#include <functional>
#include <set>
#include <thread>

#include "engine/dice/KXPatternPicker.h"
#include "engine/track/KXTrackStateRecord.h"
#include "support/documents/Documents.h"
#include "testing/AllocationCounter.h"
#include "testing/TempFolder.h"
#include "tests/engine/dice/FakePatternSource.h"

using namespace track_testing;
using dice_testing::FakePatternSource;
using Step = KXTrackBase::Step;
using Steps = KXTrackBase::Steps;

namespace
{
// The pattern preset "name" gives track n: steps k with (k + n + seed) % 3 == 0 active, pitch 40 + n,
// volume 70 + k, density 2, pan -10.
Steps presetSteps(int n, int seed)
{
    auto steps = KXTrackBase::defaultSteps();
    for (int k = 0; k < NumSteps; ++k)
    {
        auto& s = steps[(size_t)k];
        // Track 2 with seed 0 plays steps 1, 4, 7 and so on. Seeds that differ by 3 give the same
        // steps, so eight presets hold three distinct patterns per track.
        s.active = (k + n + seed) % 3 == 0;
        s.pitch = (uint8_t)(40 + n);
        s.volume = (uint8_t)(70 + k);
        s.density = 2;
        s.pan = -10;
    }
    return steps;
}

using Edit = std::function<void(int track, KXTrackStateRecord&)>;

// A preset file: the eight track elements of an instrument state.
void writePreset(const juce::File& file, int seed, const Edit& edit = {})
{
    juce::MemoryBlock block;
    ASSERT_TRUE(vek::writeDocument(block,
                                   [&](vek::Writer& root)
                                   {
                                       for (int n = 0; n < NumTracks; ++n)
                                       {
                                           auto record = KXTrackStateRecord::defaultsFor((uint8_t)n);
                                           // The edit runs after the steps are filled, so it can
                                           // override single fields. An empty Edit must not be
                                           // called, since std::function then throws.
                                           record.steps = presetSteps(n, seed);
                                           if (edit)
                                               edit(n, record);
                                           auto object = root.object(vek::indexedKey("track", (unsigned)n));
                                           record.write(object);
                                       }
                                   }));
    ASSERT_TRUE(file.replaceWithData(block.getData(), block.getSize()));
}

std::vector<bool> activeFlags(const KXTrack& t)
{
    std::vector<bool> out;
    for (const auto& s : t.getSteps())
        out.push_back(s.active);
    return out;
}
} // namespace

class Randomize : public TrackFixture
{
protected:
    void SetUp() override
    {
        source.folder = testing_support::makeUniqueTempFolder("Randomize");
        picker().setSource(&source);
    }

    void TearDown() override
    {
        // The source is a member of this class and is destroyed before the base fixture's members,
        // so the picker must drop its pointer here.
        picker().setSource(nullptr);
        source.folder.deleteRecursively();
    }

    KXPatternPicker& picker() { return manager.getControlsManager().getPatternPicker(); }

    // Presets "U0" .. "U<count-1>", filed at level 2, each with its own seed.
    void addPresets(int count, const Edit& edit = {})
    {
        for (int i = 0; i < count; ++i)
        {
            // Key "U3" belongs to the file 3.kxp, written with seed 3; the key has a letter that
            // the file name lacks.
            writePreset(source.folder.getChildFile(juce::String(i) + ".kxp"), i, edit);
            source.add(2, 0, "U" + juce::String(i));
        }
    }

    // Scope 0 addresses all the tracks and n + 1 addresses track n: 3 is passed for track(2) and 1
    // for track(0).
    void generate(uint8_t scope, KXDiceMode mode, KXGenerationSelection selection)
    {
        manager.getControlsManager().randomize(scope, false, true, mode, selection);
    }

    // Some step values no preset holds, and a locked step 5.
    void prepareTrack(KXTrack& t)
    {
        for (uint8_t k = 0; k < NumSteps; ++k)
        {
            // Presets hold pitch 40 to 47, volume 70 and up, density 2 and pan -10, so a value
            // from here that is still present shows that generation left that lane alone.
            Step s = Step::defaultAt(k);
            s.active = k % 2 == 0;
            s.pitch = 90;
            s.volume = 20;
            s.density = 4;
            s.pan = 33;
            t.setStep(k, s);
        }
        // Locked after the loop, so that step 5 already has its values and no later setStep
        // replaces it. Being odd, it is also inactive, so a generator that switches it on is
        // noticed too.
        t.setStepLock(5, true);
    }

    FakePatternSource source;
};

TEST_F(Randomize, RandomTakesEachTrackFromAQueuedPreset)
{
    addPresets(8);
    generate(0, KXDiceMode::Random, KXGenerationSelection::All);
    EXPECT_FALSE(picker().hasQueuedKeys());

    // Every track holds its own element of one of the presets.
    for (int n = 0; n < NumTracks; ++n)
    {
        bool matched = false;
        // A track that reads another track's element fails, because pitch 40 + n differs per
        // track. Which preset it took stays open, as seeds 0, 3 and 6 look alike.
        for (int seed = 0; seed < 8; ++seed)
            matched = matched || track(n).getSteps() == presetSteps(n, seed);
        EXPECT_TRUE(matched) << n;
    }
}

TEST_F(Randomize, LocksHoldInEveryModeAndSelection)
{
    addPresets(8);
    source.smart = {"U3"};
    const KXDiceMode modes[] = {KXDiceMode::Random, KXDiceMode::Remix, KXDiceMode::Smart};
    const KXGenerationSelection selections[] = {KXGenerationSelection::All, KXGenerationSelection::Pattern,
                                                KXGenerationSelection::Sounds};
    const int complexities[] = {0, 40, 100, 200};
    for (const auto mode : modes)
        for (const auto selection : selections)
            for (const int complexity : complexities)
            {
                auto& t = track(2);
                t.getDice().setLockPitch(true);
                t.getDice().setLockPan(true);
                prepareTrack(t);
                manager.globalComplexityPercentage = (uint8_t)complexity;
                const auto before = t.getSteps();

                generate(3, mode, selection);

                const auto& after = t.getSteps();
                EXPECT_EQ(after[5], before[5]) << (int)mode << " " << (int)selection << " " << complexity;
                for (size_t k = 0; k < after.size(); ++k)
                {
                    EXPECT_EQ(after[k].pitch, 90) << k;
                    EXPECT_EQ(after[k].pan, 33) << k;
                }
                t.setStepLock(5, false);
            }
}

TEST_F(Randomize, LockedStepsLaneKeepsActivityWhileValuesArrive)
{
    addPresets(1);
    auto& t = track(2);
    prepareTrack(t);
    t.getDice().setLockSteps(true);
    const auto before = activeFlags(t);

    // Both modes must respect the lane lock: Remix, which moves active steps, and Random, whose
    // preset plays steps 1, 4, 7 where the track plays the even ones.
    generate(3, KXDiceMode::Remix, KXGenerationSelection::Pattern);
    EXPECT_EQ(activeFlags(t), before);

    generate(3, KXDiceMode::Random, KXGenerationSelection::Pattern);
    EXPECT_EQ(activeFlags(t), before);
    EXPECT_EQ(t.getStep(0).pitch, 42); // values come from the preset
    EXPECT_EQ(t.getStep(0).volume, 70);
}

TEST_F(Randomize, GroupWithALockedStepKeepsItsShape)
{
    // The preset groups beat 1 as a single note; the track's beat 1 holds a locked step.
    addPresets(4,
               [](int, KXTrackStateRecord& r)
               {
                   // The edit goes into each track of all four presets, so the result does not
                   // depend on the pick. Step 5 gets join 4 to 7, step 9 gets 8 to 11.
                   r.beatGroups[1] = 1;
                   r.beatGroups[2] = 1;
                   for (uint8_t k = 4; k < 12; ++k)
                   {
                       r.steps[k].joinStart = (uint8_t)(k < 8 ? 4 : 8);
                       r.steps[k].joinEnd = (uint8_t)(k < 8 ? 7 : 11);
                   }
               });
    auto& t = track(2);
    prepareTrack(t);
    const auto before = t.getSteps();

    generate(3, KXDiceMode::Random, KXGenerationSelection::Pattern);

    // Step 5 is locked and lies in steps 4 to 7, so the whole group stays: its state remains 4 and
    // even its unlocked steps keep their values.
    EXPECT_EQ(t.getBeatGroups()[1], 4);
    for (int k = 4; k < 8; ++k)
        EXPECT_EQ(t.getStep(k), before[(size_t)k]) << k;
    // The group without a locked step takes the preset's shape.
    EXPECT_EQ(t.getBeatGroups()[2], 1);
    EXPECT_EQ(t.getStep(9).joinStart, 8);
}

TEST_F(Randomize, ComplexityZeroEmptiesOnlyWhatTheLocksLeaveFree)
{
    addPresets(1);
    auto& t = track(2);
    prepareTrack(t);
    t.getDice().setLockVolume(true);
    manager.globalComplexityPercentage = 0;

    generate(3, KXDiceMode::Random, KXGenerationSelection::Pattern);

    EXPECT_TRUE(t.getStep(5).lock);
    for (int k = 0; k < NumSteps; ++k)
    {
        // Step 5 was off before the run, so its activity would prove nothing; its lock flag is
        // checked instead.
        if (k != 5)
            EXPECT_FALSE(t.getStep(k).active) << k;
        EXPECT_EQ(t.getStep(k).volume, 20) << k;
    }
}

TEST_F(Randomize, RemixMovesAFifthOfTheActiveSteps)
{
    // The counts sit on both sides of multiples of five: 4, 5 and 9 give 1 move, 10 and 14 give 2,
    // 15 gives 3 and 24 gives 4.
    for (const int n : {1, 4, 5, 9, 10, 14, 15, 24})
    {
        // A single run may move fewer steps than allowed, so only the largest number over 30 seeds
        // is compared with the limit.
        int mostMoved = 0;
        for (int seed = 0; seed < 30; ++seed)
        {
            auto& t = track(4);
            t.random.setSeed(seed);
            Steps steps = KXTrackBase::defaultSteps();
            for (int k = 0; k < n; ++k)
                steps[(size_t)k].active = true;
            const auto before = steps;
            t.remixSteps(steps.data(), {});

            int off = 0, on = 0;
            for (size_t k = 0; k < steps.size(); ++k)
            {
                off += before[k].active && !steps[k].active;
                on += !before[k].active && steps[k].active;
            }
            EXPECT_EQ(off, on) << n;
            mostMoved = std::max(mostMoved, off);
        }
        EXPECT_EQ(mostMoved, std::max(1, n / 5)) << n;
    }

    // Nothing active and unlocked: nothing changes.
    Steps none = KXTrackBase::defaultSteps();
    none[3].active = true;
    none[3].lock = true;
    const auto before = none;
    track(4).remixSteps(none.data(), {});
    EXPECT_EQ(none, before);
}

TEST_F(Randomize, SeededRemixRepeats)
{
    Steps a = presetSteps(0, 0), b = presetSteps(0, 0);
    track(1).random.setSeed(99);
    track(1).remixSteps(a.data(), {});
    // Without setting the seed again the second call would go on with the random sequence of the
    // first.
    track(1).random.setSeed(99);
    track(1).remixSteps(b.data(), {});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, presetSteps(0, 0));
}

TEST_F(Randomize, SmartTakesASmartPreset)
{
    addPresets(3);
    // Three presets are listed but only U1 is smart, so every track must match seed 1; track 0
    // plays steps 2, 5, 8 and so on.
    source.smart = {"U1"};
    generate(0, KXDiceMode::Smart, KXGenerationSelection::Pattern);
    for (int n = 0; n < NumTracks; ++n)
        EXPECT_EQ(track(n).getSteps(), presetSteps(n, 1)) << n;
}

TEST_F(Randomize, NothingToPickChangesNothing)
{
    auto& t = track(2);
    prepareTrack(t);
    const auto before = t.getSteps();
    generate(0, KXDiceMode::Random, KXGenerationSelection::All);
    EXPECT_EQ(t.getSteps(), before);
}

TEST_F(Randomize, UnreadablePresetIsReportedAndChangesNothing)
{
    source.add(2, 0, "Umissing");
    auto& t = track(2);
    prepareTrack(t);
    const auto before = t.getSteps();
    generate(3, KXDiceMode::Random, KXGenerationSelection::All);
    deliverQueued();
    // Only the variation that few candidates bring changes which steps play.
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_TRUE(t.getSteps()[k].hasSameValues(before[k]) || t.getSteps()[k].active != before[k].active)
            << k;
    EXPECT_EQ(t.getStep(5), before[5]);
    const auto* popup = manager.getPopupController().getNewestPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->type, KXPopupType::presetLoadError);
    EXPECT_TRUE(popup->message.contains("missing"));
}

TEST_F(Randomize, LinearGroupTracksShareOutTheSteps)
{
    addPresets(8);
    // Drawn from presets with different seeds, the tracks can collide: track 0 with seed 1 and
    // track 1 with seed 0 both play steps 2, 5, 8. The group has to settle this so that at most
    // one track plays each step.
    for (int n : {0, 1, 2})
        track(n).setLinearGroupActive(true);
    generate(0, KXDiceMode::Random, KXGenerationSelection::Pattern);
    for (int k = 0; k < NumSteps; ++k)
    {
        int active = 0;
        for (int n : {0, 1, 2})
            active += track(n).getStep(k).active ? 1 : 0;
        EXPECT_LE(active, 1) << k;
    }
}

TEST_F(Randomize, LinearGroupResetKeepsLockedSteps)
{
    auto& t = track(0);
    prepareTrack(t);
    t.setLinearGroupActive(true);
    t.getDice().setLockVolume(true);
    const auto before = t.getSteps();
    manager.getControlsManager().resetLinearGroupTracks(0);
    EXPECT_EQ(t.getStep(5), before[5]);
    EXPECT_FALSE(t.getStep(4).active);
    EXPECT_EQ(t.getStep(4).pitch, 60);
    EXPECT_EQ(t.getStep(4).volume, 20);
}

TEST_F(Randomize, TripletTracksZeroAndOneMostlyTakeATemplate)
{
    addPresets(4);
    auto& t = track(0);
    t.setQuantization(NoteLength1_16T, false, false);
    ASSERT_TRUE(t.isTripletMode());
    // The active steps are collected in ascending order, so they can be compared directly with
    // these two templates. The presets mark each third step and match neither.
    const std::set<std::vector<int>> templates{{0, 6, 12, 18}, {0, 12}};
    int fromTemplate = 0;
    for (int i = 0; i < 40; ++i)
    {
        generate(1, KXDiceMode::Random, KXGenerationSelection::Pattern);
        std::vector<int> on;
        for (int k = 0; k < NumTripletSteps; ++k)
            if (t.getStep(k).active)
                on.push_back(k);
        fromTemplate += templates.count(on) > 0 ? 1 : 0;
    }
    EXPECT_GT(fromTemplate, 20);
    EXPECT_LT(fromTemplate, 40);
}

TEST_F(Randomize, GenerationOffTheMessageThreadRunsOnIt)
{
    addPresets(8);
    auto& t = track(2);
    prepareTrack(t);
    t.setStepLock(5, false);
    const auto before = t.getSteps();
    onOtherThread([this] { generate(3, KXDiceMode::Random, KXGenerationSelection::Pattern); });
    EXPECT_EQ(t.getSteps(), before);
    deliverQueued();
    EXPECT_NE(t.getSteps(), before);
}

TEST_F(Randomize, LaneOperationsKeepLockedSteps)
{
    auto& t = track(2);
    prepareTrack(t);
    t.randomizeVolume(true);
    t.randomizePan(true);
    t.randomizeDensity(true);
    EXPECT_EQ(t.getStep(5).volume, 20);
    EXPECT_EQ(t.getStep(5).pan, 33);
    EXPECT_EQ(t.getStep(5).density, 4);

    manager.lockMidiOutputNotes = true;
    // Discards the calls recorded so far, so that the next take shows only what randomizePitch
    // caused; with the output notes locked that must be nothing.
    takeCalls();
    t.randomizePitch(true);
    EXPECT_EQ(takeCalls(), Calls{});
    manager.lockMidiOutputNotes = false;
}

TEST_F(Randomize, RequestFromAnotherThreadNeitherAllocatesNorGenerates)
{
    addPresets(8);
    const auto before = track(2).getSteps();
    auto& controls = manager.getControlsManager();
    const auto generations = controls.getGenerationCount();
    // Starts at 1 so that the test fails if the lambda never stores its count.
    size_t allocations = 1;
    onOtherThread(
        [&]
        {
            testing_support::ScopedAllocationCount count;
            generate(3, KXDiceMode::Random, KXGenerationSelection::All);
            generate(0, KXDiceMode::Remix, {});
            allocations = count.count();
        });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(track(2).getSteps(), before);
    EXPECT_EQ(controls.getGenerationCount(), generations);
    deliverQueued();
    // Each of the two requests gives a generation of its own; they are not merged while waiting.
    EXPECT_EQ(controls.getGenerationCount(), generations + 2);
}

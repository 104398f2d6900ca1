// A track's object in state documents: round trips in each loading mode, a hand-made document, the
// order in which locks are applied, and the stored sample path.
#include "TrackStateTestSupport.h"

using namespace trackstate_testing;
using track_testing::Calls;

namespace
{
// Leaves the join fields as the default step has them; a test that compares the result with a step
// of a track sets them to the step's index first.
KXTrackBase::Step makeStep(bool active, uint8_t density, uint8_t pitch, uint8_t flam, uint8_t volume,
                           int8_t pan, bool lock)
{
    KXTrackBase::Step s;
    s.active = active;
    s.density = density;
    s.pitch = pitch;
    s.flam = flam;
    s.volume = volume;
    s.pan = pan;
    s.lock = lock;
    return s;
}
} // namespace

// The fixture prepares two tracks whose settings differ: the source is muted with tune -5, the
// target soloed with tune 7. After a load, a compared value therefore tells which side it comes
// from.
class TrackState : public TrackStateFixture
{
protected:
    // Every saved value away from its default, both locks set last.
    void configureSource(KXTrack& t)
    {
        ASSERT_TRUE(loadAndWait(t, kick));
        auto& s = t.getSample();
        // The fades of 0.1 and 0.3 together stay below the full length, so the overlap rule on
        // loading leaves them as they are.
        s.setStartPosition(0.2, juce::dontSendNotification);
        s.setEndPosition(0.7, juce::dontSendNotification);
        s.setFadeIn(0.1);
        s.setFadeOut(0.3);
        s.setReverse(true);
        t.setFilterFrequency(3000.0f, true, false);
        t.setFilterResonance(4.0f, true, false);
        t.setFilterActive(true, true, false);
        t.setFilterType(FilterBandPass, true);
        t.setTune(-5);

        t.setMute(true, true, false, false);
        t.setQuantization(NoteLength1_8, true, false);
        t.setShuffle(30.0);
        t.setVolume(0.5f, true, false);
        t.setPan(-20, true, false);
        t.setLinearGroupActive(true);
        t.setDelay(40.0);
        t.setChokeGroup(3, true);
        t.setInfinity(true, true);
        t.setInfinityTimes(8, true);
        t.setBypass(KXSequencerMode::Density, true);
        t.setBypass(KXSequencerMode::Pan, true);
        t.setIconName("Kick");
        t.setColourIndex(7);
        // In each half one or two groups leave the state the others have, 4 in the first eight and
        // 3 in the last eight, so both halves are seen to travel.
        t.setBeatGroups({2, 4, 4, 1, 4, 4, 4, 4, 3, 1, 3, 3, 3, 3, 3, 3}, true);
        t.setRange({4, 27}, true);
        t.setStep(18, makeStep(true, 3, 72, 20, 90, 10, true));
        // Density 5, pitch 127, flam 120, volume 127 and pan -50 stand at the ends of their
        // ranges; loading must let them through unchanged.
        t.setStep(21, makeStep(true, 5, 127, 120, 127, -50, false));

        auto& d = t.getDice();
        d.setLockSteps(true);
        d.setScaleRoot(5);
        d.setFixedValueActive(KXSequencerMode::Volume, true, false, false, false);
        d.setFixedValueStepper(KXSequencerMode::Volume, 77, false, false, false);

        // With these locks on, setters such as setShuffle and setTune have no effect, so
        // everything else has to be set before.
        t.setLockTrack(true);
        s.setLockParams(true);
        settle();
    }

    // Other values, none locked: what a load has to replace or keep.
    void configureTarget(KXTrack& t)
    {
        ASSERT_TRUE(loadAndWait(t, snare));
        auto& s = t.getSample();
        s.setStartPosition(0.1, juce::dontSendNotification);
        s.setEndPosition(0.9, juce::dontSendNotification);
        s.setFadeIn(0.05);
        s.setFadeOut(0.05);
        t.setFilterFrequency(800.0f, true, false);
        t.setFilterResonance(2.0f, true, false);
        t.setFilterType(FilterHighPass, true);
        t.setTune(7);

        // Solo where the source has mute, so a load has to clear one flag as well as set the
        // other.
        t.setSolo(true, true, false, false);
        t.setQuantization(NoteLength1_4, true, false);
        t.setShuffle(10.0);
        t.setVolume(0.7f, true, false);
        t.setPan(15, true, false);
        t.setDelay(100.0);
        t.setChokeGroup(1, true);
        t.setInfinityTimes(3, true);
        t.setIconName("Snare");
        t.setColourIndex(3);
        t.setRange({0, 15}, true);
        t.setStep(1, makeStep(true, 1, 50, 0, 60, 5, false));
        // A lane lock the source does not have, so that replaced and kept dice settings can be
        // told apart.
        t.getDice().setLockPan(true);
        settle();
    }
};

TEST_F(TrackState, RoundTripInEachModeReplacesOnlyWhatTheModeCovers)
{
    // The playhead is declared before the manager that is built on it and so is destroyed after
    // it.
    KXPlayhead sourcePlayhead;
    KXManager sourceManager{sourcePlayhead};
    auto& source = *sourceManager.getTrack(2);
    configureSource(source);
    const auto saved = source.captureState();
    const auto savedDice = describeDice(source.getDice());
    const auto document = savedTrack(source);
    EXPECT_EQ(saved.sample, "Drums/Kick.wav");

    for (auto mode : {LoadingMode::Everything, LoadingMode::SoundsOnly, LoadingMode::PatternOnly})
    {
        SCOPED_TRACE((int)mode);
        auto& t = track(2);
        // The Everything round leaves the document's locks on the track. They are taken off here,
        // or some of configureTarget's setters would have no effect in the next round.
        t.setLockTrack(false);
        t.getSample().setLockParams(false);
        t.getDice().resetToDefaults();
        configureTarget(t);
        const auto old = t.captureState();
        const auto oldDice = describeDice(t.getDice());

        loadTrack(t, document, mode);
        settle();
        const auto now = t.captureState();

        // Everything covers sound, pattern and dice; each partial mode covers its own part alone,
        // and neither of them touches the dice.
        const bool sounds = mode != LoadingMode::PatternOnly;
        const bool pattern = mode != LoadingMode::SoundsOnly;
        EXPECT_EQ(describeSound(now), describeSound(sounds ? saved : old));
        EXPECT_EQ(describePattern(now), describePattern(pattern ? saved : old));
        EXPECT_EQ(describeDice(t.getDice()), mode == LoadingMode::Everything ? savedDice : oldDice);
        EXPECT_EQ(t.getSample().getFile().file, sounds ? kick : snare);
        EXPECT_TRUE(missingFiles().isEmpty());
    }
}

TEST_F(TrackState, LoadedSettingsAreNotBlockedByLocksOfEitherSide)
{
    // The document is locked on both counts and the track is too: every stored value still lands,
    // and the stored locks hold afterwards.
    KXPlayhead sourcePlayhead;
    KXManager sourceManager{sourcePlayhead};
    auto& source = *sourceManager.getTrack(2);
    configureSource(source);
    const auto document = savedTrack(source);

    auto& t = track(2);
    configureTarget(t);
    // Locked only after configureTarget, as in the source. The load must get past these locks,
    // although setters called from outside are refused.
    t.setLockTrack(true);
    t.getSample().setLockParams(true);

    loadTrack(t, document, LoadingMode::Everything);
    settle();
    EXPECT_EQ(t.getQuantization(), NoteLength1_8);
    EXPECT_DOUBLE_EQ(t.getShuffle(), 30.0);
    EXPECT_EQ(t.getDelay(), 40);
    EXPECT_EQ(t.getTune(), -5);
    EXPECT_DOUBLE_EQ(t.getSample().getFadeIn(), 0.1);
    EXPECT_DOUBLE_EQ(t.getSample().getFadeOut(), 0.3);
    EXPECT_TRUE(t.isLockTrack());
    EXPECT_TRUE(t.getSample().isParamsLocked());

    // Locks guard what was loaded.
    t.setShuffle(80.0);
    t.setTune(3);
    EXPECT_DOUBLE_EQ(t.getShuffle(), 30.0);
    EXPECT_EQ(t.getTune(), -5);

    // An unlocked document unlocks the track.
    KXPlayhead otherPlayhead;
    KXManager other{otherPlayhead};
    other.getTrack(2)->setShuffle(55.0);
    other.getTrack(2)->setTune(2);
    // The track is still locked from the first document, so this load has to get past the locks
    // once more and then take them off.
    loadTrack(t, savedTrack(*other.getTrack(2)), LoadingMode::Everything);
    EXPECT_FALSE(t.isLockTrack());
    EXPECT_FALSE(t.getSample().isParamsLocked());
    EXPECT_DOUBLE_EQ(t.getShuffle(), 55.0);
    EXPECT_EQ(t.getTune(), 2);
}

// Bytes built from the key texts, not from the code under test.
TEST_F(TrackState, HandMadeDocumentLoadsToTheExpectedTrack)
{
    auto& t = track(2);
    // Step 20 lies past the sixteen records written below and must come through the load
    // untouched.
    t.setStep(20, makeStep(true, 2, 40, 0, 100, 0, false));

    const auto document = trackDocument(
        2,
        [](vek::Writer& w)
        {
            w.writeStringProperty(key("sample"), "Drums\\Kick.wav"); // as written on Windows
            w.writeBoolProperty(key("mute"), true);
            w.writeBoolProperty(key("lockTrack"), true);
            // Enums are stored as bytes: 8 stands for NoteLength1_16T here and, further down, 2
            // for FilterHighPass, as the checks after the load confirm.
            w.writeEnumProperty(key("quantization"), (uint8_t)8);
            w.writeDoubleProperty(key("shuffle"), 25.0);
            w.writeFloatProperty(key("volume"), 0.25f);
            w.writeInt8Property(key("pan"), -30);
            w.writeIntProperty(key("delay"), 120);
            // The tune is stored under the key "transpose".
            w.writeIntProperty(key("transpose"), 12);
            w.writeByteProperty(key("chokeGroup"), 2);
            w.writeBoolProperty(key("filterActive"), true);
            w.writeFloatProperty(key("filterFrequency"), 5000.0f);
            w.writeFloatProperty(key("filterResonance"), 3.0f);
            w.writeEnumProperty(key("filterType"), (uint8_t)2);
            w.writeBoolProperty(key("infinity"), true);
            w.writeIntProperty(key("infinity-times"), 8);
            w.writeBoolProperty(key("bypassPan"), true);
            w.writeStringProperty(key("iconName"), "nounspark667684");
            w.writeByteProperty(key("colour"), 9);
            w.writeDoubleProperty(key("start-position"), 0.25);
            w.writeDoubleProperty(key("end-position"), 0.75);
            w.writeDoubleProperty(key("fadeIn"), 0.2);
            w.writeBoolProperty(key("reverse"), true);
            w.writeByteProperty(key("start"), 2);
            w.writeByteProperty(key("end"), 20);
            // The beat groups go under this literal id and not under key("beatGroups"), which a
            // saved document does not contain. They are one block of 16 bytes, one for each group.
            w.writeBytes16Property(0xF6A14F22u, {4, 2, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3});
            {
                // The inner block ends the life of the pattern object before the dice object is
                // opened beside it.
                auto pattern = w.object(key("pattern"));
                // Sixteen records, fields in another order, no join fields.
                pattern.writeRecords(key("steps"), 16,
                                     [&](size_t k)
                                     {
                                         pattern.writeByteField(key("pitch"), (uint8_t)(40 + k));
                                         pattern.writeBoolField(key("active"), k % 2 == 0);
                                         pattern.writeByteField(key("volume"), 90);
                                         pattern.writeInt8Field(key("pan"), -5);
                                         // Only record 3 has density and flam, which fixes the
                                         // step these values must arrive at.
                                         pattern.writeByteField(key("density"), k == 3 ? 4 : 0);
                                         pattern.writeByteField(key("flam"), k == 3 ? 30 : 0);
                                         pattern.writeBoolField(key("lock"), k == 5);
                                     });
            }
            auto dice = w.object(key("dice"));
            dice.writeBoolProperty(key("lockPitch"), true);
            dice.writeByteProperty(key("scaleRoot"), 4);
        });

    loadTrack(t, document, LoadingMode::Everything);
    settle();

    EXPECT_EQ(t.getSample().getFile().file, kick);
    EXPECT_DOUBLE_EQ(t.getSample().getStartPosition(), 0.25);
    EXPECT_DOUBLE_EQ(t.getSample().getEndPosition(), 0.75);
    EXPECT_DOUBLE_EQ(t.getSample().getFadeIn(), 0.2);
    // The document names no fade out, parameter lock, solo, linear group or density bypass; these
    // checks expect the defaults, 0 or off.
    EXPECT_DOUBLE_EQ(t.getSample().getFadeOut(), 0.0);
    EXPECT_TRUE(t.getSample().isReversed());
    EXPECT_FALSE(t.getSample().isParamsLocked());
    EXPECT_TRUE(t.isMute());
    EXPECT_FALSE(t.isSolo());
    EXPECT_TRUE(t.isLockTrack());
    EXPECT_EQ(t.getQuantization(), NoteLength1_16T);
    EXPECT_TRUE(t.isTripletMode());
    EXPECT_DOUBLE_EQ(t.getShuffle(), 25.0);
    EXPECT_FLOAT_EQ(t.getVolume(), 0.25f);
    EXPECT_EQ(t.getPan(), -30);
    EXPECT_EQ(t.getDelay(), 120);
    EXPECT_EQ(t.getTune(), 12);
    EXPECT_EQ(t.getChokeGroup(), 2);
    EXPECT_FALSE(t.isLinearGroup());
    EXPECT_TRUE(t.isFilterActive());
    EXPECT_FLOAT_EQ(t.getFilterFrequency(), 5000.0f);
    EXPECT_FLOAT_EQ(t.getFilterResonance(), 3.0f);
    EXPECT_EQ(t.getFilterType(), FilterHighPass);
    EXPECT_TRUE(t.isInfinity());
    EXPECT_EQ(t.getInfinityTimes(), 8);
    EXPECT_FALSE(t.isBypassDensity());
    EXPECT_TRUE(t.isBypassPan());
    EXPECT_EQ(t.getIconName(), "nounspark667684");
    EXPECT_EQ(t.getColourIndex(), 9);
    EXPECT_EQ(t.getRange(), (KXTrackRange{2, 20}));
    EXPECT_EQ(t.getBeatGroups(), (KXTrack::BeatGroups{4, 2, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3}));
    for (int k = 0; k < 16; ++k)
    {
        const auto& s = t.getStep(k);
        EXPECT_EQ(s.pitch, 40 + k);
        EXPECT_EQ(s.active, k % 2 == 0);
        EXPECT_EQ(s.volume, 90);
        EXPECT_EQ(s.pan, -5);
        EXPECT_EQ(s.lock, k == 5);
        EXPECT_EQ(s.joinStart, k); // no join fields: unjoined, replacing the beat group's join
        EXPECT_EQ(s.joinEnd, k);
    }
    EXPECT_EQ(t.getStep(3).density, 4);
    EXPECT_EQ(t.getStep(3).flam, 30);
    auto kept = makeStep(true, 2, 40, 0, 100, 0, false); // no record: kept as it was
    // The track gives an unjoined step its own index as join start and end, which makeStep does
    // not fill in.
    kept.joinStart = kept.joinEnd = 20;
    EXPECT_EQ(t.getStep(20), kept);
    EXPECT_TRUE(t.getDice().isLaneLocked(KXSequencerMode::Pitch));
    EXPECT_EQ(t.getDice().getScaleRoot(), 4);
}

TEST_F(TrackState, ObjectWithOnlyPatternAndDiceLoadsAllDefaults)
{
    KXPlayhead sourcePlayhead;
    KXManager sourceManager{sourcePlayhead};
    auto& t = track(2);
    configureSource(*sourceManager.getTrack(2));
    // Loads a fully configured document first, so that the defaults of the second load have
    // something to replace.
    loadTrack(t, savedTrack(*sourceManager.getTrack(2)), LoadingMode::Everything);
    settle();

    const auto document =
        trackDocument(2,
                      [](vek::Writer& w)
                      {
                          {
                              auto pattern = w.object(key("pattern"));
                              writePattern(pattern, KXTrackBase::defaultSteps(), key("steps"));
                          }
                          auto dice = w.object(key("dice"));
                      });
    loadTrack(t, document, LoadingMode::Everything);
    settle();

    auto expected = KXTrackStateRecord::defaultsFor(2);
    // An absent loop count reads as 2 and replaces the 8 from the first load.
    expected.infinityTimes = 2;
    expected.reverse = true; // without a sample the region, fades and reverse are not read
    EXPECT_EQ(describeSound(t.captureState()), describeSound(expected));
    EXPECT_EQ(describePattern(t.captureState()), describePattern(expected));
    // An absent sample path unloads the kick from the first load.
    EXPECT_FALSE(t.getSample().isLoaded());
    EXPECT_EQ(t.getIconName(), kx::DefaultTrackIcons[2]);
    EXPECT_EQ(t.getColourIndex(), 4);
}

TEST_F(TrackState, SoundsOnlyNeedsNoPatternAndSendsNoPatternChange)
{
    auto& t = track(2);
    const auto before = describePattern(t.captureState());
    const auto document = trackDocument(2,
                                        [](vek::Writer& w)
                                        {
                                            w.writeStringProperty(key("sample"), "Snare.wav");
                                            w.writeIntProperty(key("transpose"), -3);
                                            // Shuffle belongs to the pattern part, so a SoundsOnly
                                            // load has to ignore it; the pattern is compared
                                            // below.
                                            w.writeDoubleProperty(key("shuffle"), 60.0);
                                        });
    // Empties the recorder, so that only calls caused by the load are looked at.
    takeCalls();
    loadTrack(t, document, LoadingMode::SoundsOnly);
    settle();

    EXPECT_EQ(t.getSample().getFile().file, snare);
    EXPECT_EQ(t.getTune(), -3);
    EXPECT_EQ(describePattern(t.captureState()), before);
    // rfind with position 0 matches only at the start of the text, so this asks whether the call
    // begins with "patternChanged".
    for (const auto& call : takeCalls())
        EXPECT_NE(call.rfind("patternChanged", 0), 0u) << call;
}

TEST_F(TrackState, PatternLoadEndsWithOnePatternChange)
{
    auto& t = track(2);
    KXPlayhead otherPlayhead;
    KXManager other{otherPlayhead};
    other.getTrack(2)->setShuffle(20.0);
    const auto document = savedTrack(*other.getTrack(2));
    takeCalls();
    loadTrack(t, document, LoadingMode::PatternOnly);
    const auto calls = takeCalls();
    // back() on an empty vector is undefined, so the test must stop here if nothing was recorded.
    // There is no settle() before, so the change has to be reported by the time loadTrack returns.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "patternChanged true");
}

TEST_F(TrackState, FailedLoadLeavesTheTrackAsItWas)
{
    // Each document fails somewhere after values that would have applied: nothing may change.
    const auto withProperties = [](vek::Writer& w)
    {
        // These three values are valid and cover pattern, sound and sample. A loader that applied
        // values as it read them would leave traces of them when a later element fails.
        w.writeDoubleProperty(key("shuffle"), 70.0);
        w.writeIntProperty(key("transpose"), 9);
        w.writeStringProperty(key("sample"), "Snare.wav");
    };
    struct Case
    {
        const char* name;
        LoadingMode mode;
        std::function<void(vek::Writer&)> fill;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"pattern missing", LoadingMode::PatternOnly, withProperties, "element not found"},
        {"dice missing", LoadingMode::Everything,
         [&](vek::Writer& w)
         {
             withProperties(w);
             auto pattern = w.object(key("pattern"));
             writePattern(pattern, KXTrackBase::defaultSteps(), key("steps"));
         },
         "element not found"},
        {"pattern is no object", LoadingMode::PatternOnly,
         [&](vek::Writer& w)
         {
             withProperties(w);
             // An integer under the key of an object: the element is found, but its type is wrong,
             // which gives another message than a missing one.
             w.writeIntProperty(key("pattern"), 1);
         },
         "element type error"},
        {"steps missing", LoadingMode::PatternOnly,
         [&](vek::Writer& w)
         {
             withProperties(w);
             // Opened and left empty, so the pattern is found and the search for its steps fails.
             auto pattern = w.object(key("pattern"));
         },
         "element not found"},
        {"two-byte pitch field", LoadingMode::PatternOnly,
         [&](vek::Writer& w)
         {
             withProperties(w);
             auto pattern = w.object(key("pattern"));
             pattern.writeRecords(key("steps"), 32,
                                  [&](size_t k)
                                  {
                                      pattern.writeBoolField(key("active"), true);
                                      // Records 0 to 29 are readable and set their steps active;
                                      // the error comes with record 30. Steps must therefore be
                                      // collected first and reach the track only when all have
                                      // been read.
                                      if (k == 30)
                                          pattern.writeStringField(key("pitch"), "x");
                                  });
         },
         "wrong property size"},
        {"four-byte shuffle", LoadingMode::PatternOnly,
         [&](vek::Writer& w)
         {
             // A float has four bytes where a double's eight are expected; the reader refuses it
             // and does not convert.
             w.writeFloatProperty(key("shuffle"), 70.0f);
             auto pattern = w.object(key("pattern"));
             writePattern(pattern, KXTrackBase::defaultSteps(), key("steps"));
         },
         "wrong property size"},
        {"damaged generator value", LoadingMode::Everything,
         [&](vek::Writer& w)
         {
             withProperties(w);
             {
                 auto pattern = w.object(key("pattern"));
                 writePattern(pattern, KXTrackBase::defaultSteps(), key("steps"));
             }
             auto dice = w.object(key("dice"));
             // A valid setting ahead of the damaged one: the dice must not keep it, and neither
             // may the track keep the pattern and sounds read before.
             dice.writeBoolProperty(key("lockSteps"), true);
             dice.writeUInt16Property(key("scaleRoot"), 300); // a byte key holding two bytes
         },
         "wrong property size"},
    };

    auto& t = track(2);
    ASSERT_TRUE(loadAndWait(t, kick));
    t.setStep(4, makeStep(true, 1, 30, 0, 100, 0, false));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto before = t.captureState();
        const auto dice = describeDice(t.getDice());
        // Clears the calls of the set-up and of the previous case, since a failed load must not
        // announce anything.
        takeCalls();
        try
        {
            loadTrack(t, trackDocument(2, c.fill), c.mode);
            // Reached only when no exception came; the failure is recorded and the remaining
            // checks and cases still run.
            ADD_FAILURE() << "loaded";
        }
        catch (const vek::SerializationError& e)
        {
            EXPECT_STREQ(e.what(), c.error);
        }
        // Gives a sample load that was wrongly started time to finish, so that Snare.wav would
        // show up in the file check below.
        settle();
        EXPECT_EQ(describeSound(t.captureState()), describeSound(before));
        EXPECT_EQ(describePattern(t.captureState()), describePattern(before));
        EXPECT_EQ(describeDice(t.getDice()), dice);
        EXPECT_EQ(t.getSample().getFile().file, kick);
        EXPECT_TRUE(takeCalls().empty());
    }
}

TEST_F(TrackState, RecordListsOfOtherLengths)
{
    auto& t = track(2);
    const auto withRecords = [](size_t count)
    {
        return trackDocument(2,
                             [count](vek::Writer& w)
                             {
                                 auto pattern = w.object(key("pattern"));
                                 pattern.writeRecords(key("steps"), count,
                                                      [&](size_t k)
                                                      {
                                                          pattern.writeBoolField(key("active"), true);
                                                          // Pitch equals the record's number, up to 39 here,
                                                          // so each step shows which record it was filled
                                                          // from.
                                                          pattern.writeByteField(key("pitch"),
                                                                                 (uint8_t)(k % 100));
                                                      });
                             });
    };

    loadTrack(t, withRecords(40), LoadingMode::PatternOnly); // records past the 32nd are ignored
    for (int k = 0; k < NumSteps; ++k)
        EXPECT_EQ(t.getStep(k).pitch, k);

    // A record would switch step 20 on and change its pitch 99; the list of 16 ends at step 15 and
    // does not reach it.
    t.setStep(20, makeStep(false, 0, 99, 0, 100, 0, false));
    loadTrack(t, withRecords(16), LoadingMode::PatternOnly);
    EXPECT_EQ(t.getStep(15).pitch, 15);
    EXPECT_EQ(t.getStep(20).pitch, 99);
    EXPECT_FALSE(t.getStep(20).active);
}

TEST_F(TrackState, LockedMidiOutputNotesOverrideLoadedPitches)
{
    auto& t = track(2);
    // Three pitches compete: the track's fixed 36, the document's 90 on step 3 and the document's
    // fixed 70. With output notes locked during the load, 36 must win.
    t.getDice().setFixedValueStepper(KXSequencerMode::Pitch, 36, false, false, false);
    manager.lockMidiOutputNotes = true;

    KXPlayhead otherPlayhead;
    KXManager other{otherPlayhead};
    other.getTrack(2)->setStep(3, makeStep(true, 0, 90, 0, 100, 0, false));
    other.getTrack(2)->getDice().setFixedValueStepper(KXSequencerMode::Pitch, 70, false, false, false);
    loadTrack(t, savedTrack(*other.getTrack(2)), LoadingMode::Everything);
    // Unlocked before the checks, so 36 must really be stored in the steps and not merely be shown
    // while the lock is on.
    manager.lockMidiOutputNotes = false;

    for (int k = 0; k < NumSteps; ++k)
        EXPECT_EQ(t.getStep(k).pitch, 36);
    // The fixed pitch is kept as well, although Everything mode otherwise loads the dice.
    EXPECT_EQ(t.getDice().getFixedValue(KXSequencerMode::Pitch), 36);
}

TEST_F(TrackState, SavedDocumentUsesTheKeyTable)
{
    auto& t = track(2);
    t.setInfinityTimes(8, true);
    const auto document = savedTrack(t);
    // false means the stream does not copy the data, so the document must outlive both stream and
    // reader.
    juce::MemoryInputStream in(document, false);
    vek::Reader root(in);
    const auto object = root.object(trackKey(2));

    const auto groups = object.findElement(0xF6A14F22u);
    ASSERT_TRUE(groups.has_value());
    EXPECT_TRUE(groups->is(vek::SerializationV2Detail::ElementType::property,
                           vek::SerializationV2Detail::ValueKind::rawBytes));
    EXPECT_EQ(groups->size, 16u);
    EXPECT_FALSE(object.findElement(key("beatGroups")).has_value());
    // The fallback passed to each read differs from the expected value, for example 0 against 8
    // and 9 against 0, so a missing key fails the check instead of passing by its fallback.
    EXPECT_EQ(object.readIntProperty(key("infinity-times"), 0), 8);
    EXPECT_EQ(object.readEnumProperty(key("quantization"), (uint8_t)0), 7);
    EXPECT_EQ(object.readEnumProperty(key("filterType"), (uint8_t)9), 0);
    EXPECT_EQ(object.readByteProperty(key("colour"), 0), 4);
    EXPECT_EQ(object.readInt8Property(key("pan"), 1), 0);
    EXPECT_DOUBLE_EQ(object.readDoubleProperty(key("end-position"), 0.0), 1.0);
    EXPECT_TRUE(object.findObject(key("dice")).has_value());
    int records = 0;
    object.object(key("pattern"))
        .readRecords(key("steps"),
                     [&](size_t, const vek::Reader::RecordFields& f)
                     {
                         ++records;
                         // One field for each member of a step: active, density, pitch, flam,
                         // volume, pan, lock and both join ends. Fields are written even when they
                         // hold defaults.
                         EXPECT_EQ(f.size(), 9u);
                     });
    EXPECT_EQ(records, 32);
}

// ---------------------------------------------------------------------------------------------
// Sample paths

TEST_F(TrackState, SamplePathsAreStoredRelativeInsideTheLibraryAndFullOutside)
{
    auto& t = track(2);
    ASSERT_TRUE(loadAndWait(t, kick));
    EXPECT_EQ(t.getStoredSamplePath(), "Drums/Kick.wav");
    ASSERT_TRUE(loadAndWait(t, outside));
    EXPECT_EQ(t.getStoredSamplePath(), outside.getFullPathName());

    // A full path from the document is taken as it is.
    t.loadSampleByName(outside.getFullPathName());
    settle();
    EXPECT_EQ(t.getSample().getFile().file, outside);

    // Relative paths follow the library when it moves.
    const auto moved = temp.file("Moved");
    const auto movedKick = createdFile(moved.getChildFile("Drums/Kick.wav"));
    ASSERT_TRUE(kick.copyFileTo(movedKick));
    // The old file still exists, so finding the copy proves that the path is resolved against the
    // current folder.
    KXLibraryLocations::get().setLibraryFolder(moved);
    t.loadSampleByName("Drums\\Kick.wav");
    settle();
    EXPECT_EQ(t.getSample().getFile().file, movedKick);
    // The backslash path resolves against the new folder and is stored again with a forward slash.
    EXPECT_EQ(t.getStoredSamplePath(), "Drums/Kick.wav");
    EXPECT_TRUE(missingFiles().isEmpty());
}

TEST_F(TrackState, SampleMissingAtSaveKeepsItsPath)
{
    auto& t = track(2);
    ASSERT_TRUE(loadAndWait(t, kick));
    // The drive goes away: the voice still holds the sound, the file is gone.
    ASSERT_TRUE(kick.moveFileTo(kick.withFileExtension("away")));
    // The path must not depend on the file still existing, or saving while a drive is away would
    // lose the reference.
    EXPECT_EQ(t.captureState().sample, "Drums/Kick.wav");

    const auto document = savedTrack(t);
    juce::MemoryInputStream in(document, false);
    vek::Reader root(in);
    EXPECT_EQ(root.object(trackKey(2)).readStringProperty(key("sample"), {}), "Drums/Kick.wav");
}

TEST_F(TrackState, SampleMissingAtLoadIsReportedAndSavedAgain)
{
    auto& t = track(2);
    ASSERT_TRUE(loadAndWait(t, snare));
    const auto document =
        trackDocument(2, [](vek::Writer& w) { w.writeStringProperty(key("sample"), "Drums/Gone.wav"); });
    loadTrack(t, document, LoadingMode::SoundsOnly);
    settle();

    EXPECT_FALSE(t.getSample().isLoaded()); // the previous sample does not stay in its place
    // The whole list is compared, so the missing file must be reported once, by its full path in
    // the library.
    EXPECT_EQ(missingFiles(), juce::StringArray(library.getChildFile("Drums/Gone.wav").getFullPathName()));
    // The reference is kept although nothing is loaded, so saving again does not lose it.
    EXPECT_EQ(t.getStoredSamplePath(), "Drums/Gone.wav");

    // Once the sample is asked for something else, the old reference is gone.
    ASSERT_TRUE(loadAndWait(t, snare));
    EXPECT_EQ(t.getStoredSamplePath(), "Snare.wav");
    // After clearing, neither Snare.wav nor the earlier Gone.wav may come back as the stored path.
    t.getSample().clearFile();
    EXPECT_EQ(t.getStoredSamplePath(), "");
}

TEST_F(TrackState, SamplePathBeingLoadedIsSaved)
{
    auto& t = track(2);
    t.loadSampleByName("Drums/Kick.wav");
    EXPECT_EQ(t.getStoredSamplePath(), "Drums/Kick.wav"); // whether or not the job has finished
    settle();
    EXPECT_EQ(t.getStoredSamplePath(), "Drums/Kick.wav");
}

TEST_F(TrackState, RelativePathsThatLeaveTheLibraryAreRefused)
{
    auto& t = track(2);
    // Each path contains "..", with either kind of slash. The second passes through Drums before
    // it climbs out, and "Drums/.." ends at the library folder itself; both are refused too.
    for (const juce::String path : {"../Outside/Clap.wav", "Drums/../../Outside/Clap.wav",
                                    "..\\Outside\\Clap.wav", "./../Outside/Clap.wav", "Drums/..", ".."})
    {
        SCOPED_TRACE(path.toStdString());
        // A loaded sample before each round makes the empty state afterwards the work of the
        // refused path.
        ASSERT_TRUE(loadAndWait(t, snare));
        dismissPopups();
        loadTrack(t, trackDocument(2, [&](vek::Writer& w) { w.writeStringProperty(key("sample"), path); }),
                  LoadingMode::SoundsOnly);
        settle();
        EXPECT_FALSE(t.getSample().isLoaded());
        EXPECT_NE(t.getSample().getFile().file, outside);
        // A refused path is reported as it was written, not as a full path, and it is not stored,
        // unlike a missing file inside the library.
        EXPECT_EQ(missingFiles(), juce::StringArray(path));
        EXPECT_EQ(t.getStoredSamplePath(), "");
    }

    // Without a known library folder no relative path resolves.
    KXLibraryLocations::get().setLibraryFolder({});
    t.loadSampleByName("Snare.wav");
    settle();
    EXPECT_FALSE(t.getSample().isLoaded());
}

TEST_F(TrackState, PreparingChangesNothingUntilApplied)
{
    // An owner can read every track of a document before it changes any.
    KXPlayhead otherPlayhead;
    KXManager other{otherPlayhead};
    other.getTrack(1)->setShuffle(45.0);
    other.getTrack(2)->setShuffle(65.0);
    juce::MemoryBlock document;
    ASSERT_TRUE(vek::writeDocument(document,
                                   [&](vek::Writer& root)
                                   {
                                       for (int n : {1, 2})
                                       {
                                           // Each track's object ends with its loop round, before
                                           // the next one is opened.
                                           auto object = root.object(trackKey(n));
                                           other.getTrack(n)->saveState(object);
                                       }
                                   }));

    juce::MemoryInputStream in(document, false);
    vek::Reader root(in);
    // prepareState reads and keeps the values in its result without changing the track;
    // applyPreparedState does the changing.
    auto first = track(1).prepareState(root.object(trackKey(1)), LoadingMode::Everything);
    auto second = track(2).prepareState(root.object(trackKey(2)), LoadingMode::Everything);
    // Track 3 is not in the document. Its failure comes after two successful reads, and tracks 1
    // and 2 must still have their default shuffle.
    EXPECT_THROW(track(3).prepareState(root.object(trackKey(3)), LoadingMode::Everything),
                 vek::SerializationElementNotFoundError);
    EXPECT_DOUBLE_EQ(track(1).getShuffle(), 0.0);
    EXPECT_DOUBLE_EQ(track(2).getShuffle(), 0.0);

    second.record.shuffle = 1.0e6; // an owner's change is checked too
    track(1).applyPreparedState(first);
    track(2).applyPreparedState(second);
    EXPECT_DOUBLE_EQ(track(1).getShuffle(), 45.0);
    // 1.0e6 was set after the reading, so the limit of 100 must be enforced when the state is
    // applied.
    EXPECT_DOUBLE_EQ(track(2).getShuffle(), 100.0);
}

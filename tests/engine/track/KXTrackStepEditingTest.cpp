/*
 * Checks edits of single steps, of joins between steps and of the playing range, mainly what is
 * accepted, clamped or refused. Step values outside their limits are dropped with no notification,
 * while range ends are clamped to the pattern. A step lock and a track lock each block value
 * setters, with the exceptions listed in the table. The last test follows a range change during
 * playback, where an offset keeps the current step in place.
 */
#include "TrackTestSupport.h"

using namespace track_testing;

namespace
{
// One row of the table: setup brings the track into its starting state, operation is the edit
// under test, check reads the result, and expected lists just the calls made by the operation.
struct StepCase
{
    const char* name;
    std::function<void(KXTrack&)> setup;
    std::function<void(KXTrack&)> operation;
    std::function<void(const KXTrack&)> check;
    Calls expected;
};

using Step = KXTrackBase::Step;
} // namespace

class KXTrackStepEditing : public TrackFixture
{
};

TEST_F(KXTrackStepEditing, SingleStepOperations)
{
    const auto none = [](KXTrack&) {};
    const auto lockStep5 = [](KXTrack& t) { t.setStepLock(5, true); };
    const auto lockTrack = [](KXTrack& t) { t.setLockTrack(true); };

    // Differs from the default in its active flag, volume and lock, so the row that uses it can
    // show that setStep writes them even through a step lock and a track lock.
    Step loud;
    loud.active = true;
    loud.volume = 127;
    loud.lock = true;

    const std::vector<StepCase> cases = {
        {"density 6 is ignored",
         none,
         [](KXTrack& t) { t.setStepDensity(5, 6); },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5).density, 0); },
         {}},
        {"density 5 is accepted",
         none,
         [](KXTrack& t) { t.setStepDensity(5, 5); },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5).density, 5); },
         {"stepChanged 2 5"}},
        {"volume 128 is ignored",
         none,
         [](KXTrack& t) { t.setStepVolume(5, 128); },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5).volume, 100); },
         {}},
        {"volume 127 is accepted",
         none,
         [](KXTrack& t) { t.setStepVolume(5, 127); },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5).volume, 127); },
         {"stepChanged 2 5"}},
        {"pan 51 and -51 are ignored",
         none,
         [](KXTrack& t)
         {
             // Values just past each end are refused and not clamped; with clamping, the pan would
             // end at -50 instead of staying 0.
             t.setStepPan(5, 51);
             t.setStepPan(5, -51);
         },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5).pan, 0); },
         {}},
        {"pan -50 and 50 are accepted",
         none,
         [](KXTrack& t)
         {
             t.setStepPan(5, -50);
             t.setStepPan(6, 50);
         },
         [](const KXTrack& t)
         {
             EXPECT_EQ(t.getStep(5).pan, -50);
             EXPECT_EQ(t.getStep(6).pan, 50);
         },
         {"stepChanged 2 5", "stepChanged 2 6"}},
        {"flam 121 is ignored, 120 accepted",
         none,
         [](KXTrack& t)
         {
             // The refused value comes first. One notification for two calls shows that 121 was
             // dropped and not stored as 120.
             t.setStepFlam(5, 121);
             t.setStepFlam(5, 120);
         },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5).flam, 120); },
         {"stepChanged 2 5"}},
        {"pitch 128 is ignored",
         none,
         [](KXTrack& t) { t.setStepPitch(5, 128); },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5).pitch, 60); },
         {}},
        {"an equal pitch still notifies",
         none,
         [](KXTrack& t) { t.setStepPitch(5, 60); },
         [](const KXTrack&) {},
         {"stepChanged 2 5"}},
        {"an equal active flag does not",
         none,
         [](KXTrack& t) { t.setStepActive(5, false); },
         [](const KXTrack&) {},
         {}},
        {"a step out of the pattern is ignored",
         none,
         [](KXTrack& t)
         {
             // Valid steps are 0 to 31, so 32 is the first index past the end; 200 and 40 lie
             // further out.
             t.setStepActive(32, true);
             t.setStepLock(200, true);
             t.resetStep(40);
         },
         [](const KXTrack&) {},
         {}},
        {"a locked step refuses value setters",
         lockStep5,
         [](KXTrack& t)
         {
             t.setStepActive(5, true);
             t.setStepVolume(5, 3);
             t.setStepPitch(5, 61);
         },
         [](const KXTrack& t)
         {
             EXPECT_FALSE(t.getStep(5).active);
             EXPECT_EQ(t.getStep(5).volume, 100);
         },
         {}},
        {"setStepLock unlocks a locked step",
         lockStep5,
         [](KXTrack& t)
         {
             // The lock setter has to work on a locked step, or a step could not be unlocked this
             // way. Both the unlocking and the edit it makes possible are reported.
             t.setStepLock(5, false);
             t.setStepActive(5, true);
         },
         [](const KXTrack& t) { EXPECT_TRUE(t.getStep(5).active); },
         {"stepChanged 2 5", "stepChanged 2 5"}},
        {"resetStep resets and unlocks a locked step",
         lockStep5,
         [](KXTrack& t) { t.resetStep(5); },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5), Step::defaultAt(5)); },
         {"stepChanged 2 5"}},
        {"setStep overwrites a locked step on a locked track",
         [](KXTrack& t)
         {
             t.setStepLock(5, true);
             t.setLockTrack(true);
         },
         [loud](KXTrack& t) { t.setStep(5, loud); },
         [](const KXTrack& t)
         {
             EXPECT_TRUE(t.getStep(5).active);
             EXPECT_EQ(t.getStep(5).volume, 127);
             EXPECT_TRUE(t.getStep(5).lock);
         },
         {"stepChanged 2 5"}},
        {"setStep differing only in joins changes nothing",
         none,
         [](KXTrack& t)
         {
             // setStep leaves join bounds out of both the comparison and the write. The value
             // differs from the stored step in those two fields alone, so nothing changes and
             // nothing is sent.
             auto v = Step::defaultAt(5);
             v.joinStart = 0;
             v.joinEnd = 9;
             t.setStep(5, v);
         },
         [](const KXTrack& t) { EXPECT_EQ(t.getStep(5), Step::defaultAt(5)); },
         {}},
        {"a locked track refuses value setters and resetStep",
         lockTrack,
         [](KXTrack& t)
         {
             t.setStepActive(5, true);
             t.setStepDensity(5, 2);
             t.resetStep(5);
         },
         [](const KXTrack& t) { EXPECT_FALSE(t.getStep(5).active); },
         {}},
        {"a locked track still takes step locks",
         lockTrack,
         [](KXTrack& t) { t.setStepLock(5, true); },
         [](const KXTrack& t) { EXPECT_TRUE(t.getStep(5).lock); },
         {"stepChanged 2 5"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestModel m;
        auto& t = *m.manager.getTrack(2);
        c.setup(t);
        // Drops the calls made by setup, such as those of a lock, so the comparison covers the
        // operation alone.
        m.listener.calls.clear();
        c.operation(t);
        c.check(t);
        EXPECT_EQ(m.listener.calls, c.expected);
    }
}

TEST_F(KXTrackStepEditing, JoinsAndTheirSeparation)
{
    auto& t = track();
    // Joining must clear this lock, so it is set on a step inside the coming group.
    t.setStepLock(5, true);
    takeCalls();

    // The ends may be given in either order: 7, 4 joins steps 4 to 7. Each member stores the
    // bounds of the whole group, and the neighbours 3 and 8 keep their own.
    t.setJoined(7, 4);
    for (int k = 4; k <= 7; ++k)
    {
        EXPECT_EQ(t.getStep(k).joinStart, 4);
        EXPECT_EQ(t.getStep(k).joinEnd, 7);
        EXPECT_FALSE(t.getStep(k).lock);
    }
    EXPECT_EQ(t.getStep(3).joinEnd, 3);
    EXPECT_EQ(t.getStep(8).joinStart, 8);

    // Any member finds the group through its stored bounds. Separating resets all four steps to
    // their defaults, not just their joins.
    t.separeSteps(6);
    for (int k = 4; k <= 7; ++k)
        EXPECT_EQ(t.getStep(k), Step::defaultAt((uint8_t)k));

    t.separeSteps(6); // not joined: nothing
    EXPECT_EQ(takeCalls(), (Calls{"patternChanged true", "patternChanged true"}));

    // A join that cuts an older one leaves the older one's other steps as they were.
    t.setJoined(0, 3);
    // Overlaps the join 0 to 3. Steps 2 and 3 now belong to 2 to 5, while 0 and 1 still name 3 as
    // their end, so the bounds stored in a step need not agree with those of its neighbour.
    t.setJoined(2, 5);
    EXPECT_EQ(t.getStep(1).joinEnd, 3);
    EXPECT_EQ(t.getStep(3).joinStart, 2);

    // A step reset after a join plays as a note of its own.
    t.setJoined(4, 7);
    t.resetStep(8);
    t.setStepActive(8, true);
    EXPECT_EQ(t.getStep(8).joinStart, 8);
    EXPECT_EQ(t.getStep(8).joinEnd, 8);

    takeCalls();
    // Separates the whole pattern with one patternChanged, not one call per group or step.
    t.separeAllSteps();
    for (int k = 0; k < NumSteps; ++k)
    {
        EXPECT_EQ(t.getStep(k).joinStart, k);
        EXPECT_EQ(t.getStep(k).joinEnd, k);
    }
    EXPECT_EQ(takeCalls(), (Calls{"patternChanged true"}));
}

TEST_F(KXTrackStepEditing, RangeSettersClampAndRefuse)
{
    auto& t = track();

    t.setRangeStart(10, true);
    // An end before the start is refused outright and not moved up to the start.
    t.setRangeEnd(8, true); // before the start: refused
    EXPECT_EQ(t.getRange(), (KXTrackRange{10, 31}));
    // Start and end may be equal, which gives a range of one step.
    t.setRangeStart(31, true);
    t.setRangeStart(32, true); // after the end: refused
    EXPECT_EQ(t.getRange(), (KXTrackRange{31, 31}));
    t.setRangeStart(5, false); // stored, not notified
    EXPECT_EQ(takeCalls(), (Calls{"rangeChanged 2 10..31", "rangeChanged 2 31..31"}));

    t.setRangeEnd(3, true); // before the start 5: refused
    EXPECT_EQ(t.getRange(), (KXTrackRange{5, 31}));
    EXPECT_EQ(takeCalls(), Calls{});

    // An end above the limit whose clamped value is the stored end is still stored and notified.
    t.setRangeEnd(40, true);
    EXPECT_EQ(t.getRange(), (KXTrackRange{5, 31}));
    EXPECT_EQ(takeCalls(), (Calls{"rangeChanged 2 5..31"}));

    t.setLockTrack(true);
    takeCalls();
    t.setRange({0, 15}, false);
    t.setRangeStart(0, true);
    t.setRangeEnd(20, true);
    EXPECT_EQ(t.getRange(), (KXTrackRange{5, 31}));
    EXPECT_EQ(takeCalls(), Calls{});
    // With true as the second argument the new range gets past the track lock and is reported; the
    // same call with false was refused above.
    t.setRange({0, 15}, true);
    EXPECT_EQ(t.getRange(), (KXTrackRange{0, 15}));
    EXPECT_EQ(takeCalls(), (Calls{"rangeChanged 2 0..15"}));
}

TEST_F(KXTrackStepEditing, RangesStayOrderedAndAtLeastOneStepLong)
{
    auto& t = track();

    // A reversed range, as a damaged document could bring one.
    t.setRange({20, 4}, false);
    EXPECT_EQ(t.getRange(), (KXTrackRange{4, 20}));
    EXPECT_EQ(t.getRange().length(), 17);

    // Both ends lie past the pattern, so both are clamped to 31 and one step remains. The length
    // must not reach 0, because playback takes the step counter modulo the length.
    t.setRange({40, 35}, false);
    EXPECT_EQ(t.getRange(), (KXTrackRange{31, 31}));
    EXPECT_EQ(t.getRange().length(), 1);

    // Samples the byte values in steps of 17 and 13, giving 16 × 20 = 320 pairs that include
    // reversed and too large ones. The assertions stop the test at the first bad range.
    for (int start = 0; start < 256; start += 17)
        for (int end = 0; end < 256; end += 13)
        {
            t.setRange({(uint8_t)start, (uint8_t)end}, false);
            const auto r = t.getRange();
            ASSERT_LE(r.start, r.end);
            ASSERT_LE(r.end, 31);
            ASSERT_GE(r.length(), 1);
        }
}

TEST_F(KXTrackStepEditing, TripletRangeLimit)
{
    auto& t = track();
    t.setQuantization(NoteLength1_16T, false, true);
    ASSERT_TRUE(t.isTripletMode());

    // A triplet pattern has 24 steps, so its highest index is 23; a range lying wholly above that
    // shrinks to the last step.
    t.setRange({25, 31}, false);
    EXPECT_EQ(t.getRange(), (KXTrackRange{23, 23}));
    t.setRange({0, 31}, false);
    EXPECT_EQ(t.getRange(), (KXTrackRange{0, 23}));
    t.setRangeStart(5, true);
    t.setRangeEnd(30, true);
    EXPECT_EQ(t.getRange(), (KXTrackRange{5, 23}));
}

TEST_F(KXTrackStepEditing, RangeChangeWhilePlayingKeepsTheStepBeingPlayed)
{
    auto& t = track();
    // Sets a consistent playing position by hand: with the default range of 32 steps, 44 % 32 =
    // 12, which is the current step.
    t.playing = true;
    t.currentStep = 12;
    t.stepCounter = 44;

    // The new range has 24 steps, so the counter alone would pick 8 + 44 % 24 = 28. The offset 12
    // - 28 = -16 makes up the difference, and step 12 goes on playing.
    t.setRangeStart(8, true);
    EXPECT_EQ(t.getRange(), (KXTrackRange{8, 31}));
    EXPECT_EQ(t.stepOffset, -16);

    // The step playback picks for the same counter is the current step again.
    const auto r = t.getRange();
    const int length = r.length();
    // The remainder is taken in unsigned and then cast, so that adding a negative offset stays
    // signed arithmetic. Here x is -16 + 24 + 20 = 28.
    const int64_t x = t.stepOffset + length + (int64_t)(t.stepCounter % (uint64_t)length);
    // The remainder of a negative number is negative in C++, so the length is added and the
    // remainder taken again to land within the range. Here 28 % 24 = 4, and 8 + 4 = 12.
    const int chosen = r.start + (int)(((x % length) + length) % length);
    EXPECT_EQ(chosen, 12);

    // The length is now 13: 44 % 13 = 5 picks step 13, so the offset becomes -1. It is worked out
    // afresh and not added to the earlier -16.
    t.setRangeEnd(20, true);
    EXPECT_EQ(t.stepOffset, 12 - (8 + 44 % 13));

    // Not playing: the offset is left alone.
    t.playing = false;
    // With playback stopped there is no current step to keep, so the offset stays at -1 although
    // the range changes.
    t.setRange({0, 31}, false);
    EXPECT_EQ(t.stepOffset, 12 - (8 + 44 % 13));
}

// Damaged and hostile track objects: every value is checked before it reaches the track, and a
// document that cannot be read leaves the track exactly as it was.
#include "TrackStateTestSupport.h"

using namespace trackstate_testing;

namespace
{
// The other fields keep their defaults. A pair that names the step itself, such as joined(3, 3) on
// step 3, is no join.
KXTrackBase::Step joined(uint8_t first, uint8_t last)
{
    KXTrackBase::Step s;
    s.joinStart = first;
    s.joinEnd = last;
    return s;
}
} // namespace

class TrackStateHostile : public TrackStateFixture
{
protected:
    // A document written from a record, with one value made hostile.
    juce::MemoryBlock documentOf(const KXTrackStateRecord& r)
    {
        return trackDocument(2,
                             [&](vek::Writer& w)
                             {
                                 r.write(w);
                                 // Loading everything needs a dice object, even an empty one;
                                 // without it each case would end in an exception.
                                 auto dice = w.object(key("dice"));
                             });
    }

    // After any load the track holds only values that validation leaves as they are.
    static void expectValid(KXTrack& t)
    {
        const auto now = t.captureState();
        // Validates a copy of the captured state and compares it with the original: a value that
        // validation would still change, such as a tune of 30, shows up as a difference.
        auto checked = now;
        KXTrackStateValidator::validate(checked, t.getIndex());
        EXPECT_EQ(describeSound(now), describeSound(checked));
        EXPECT_EQ(describePattern(now), describePattern(checked));
    }
};

TEST_F(TrackStateHostile, OutOfRangeValuesAreClampedOrReplaced)
{
    using Record = KXTrackStateRecord;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::function<void(Record&)> damage;
        std::function<void(KXTrack&)> check;
    };
    // Each case damages one default record, loads it and states the result. Numbers past a limit
    // go to that limit, as tune 100000 becomes 24, while values that name nothing known or are not
    // finite are replaced: quantization 200 becomes 1/16 and a volume of minus infinity becomes
    // 0.9, not 0. The loop count 257 must give 32; cut to a byte it would be 1 and look valid.
    const std::vector<Case> cases = {
        {"quantization past the table", [](Record& r) { r.quantization = (KXNoteLength)200; },
         [](KXTrack& t) { EXPECT_EQ(t.getQuantization(), NoteLength1_16); }},
        {"unknown filter type", [](Record& r) { r.filterType = (KXFilterType)9; },
         [](KXTrack& t) { EXPECT_EQ(t.getFilterType(), FilterLowPass); }},
        {"tune far up", [](Record& r) { r.tune = 100000; }, [](KXTrack& t) { EXPECT_EQ(t.getTune(), 24); }},
        {"tune far down", [](Record& r) { r.tune = INT32_MIN; },
         [](KXTrack& t) { EXPECT_EQ(t.getTune(), -24); }},
        {"delay too long", [](Record& r) { r.delay = 1 << 30; },
         [](KXTrack& t) { EXPECT_EQ(t.getDelay(), 250); }},
        {"negative delay", [](Record& r) { r.delay = -40; }, [](KXTrack& t) { EXPECT_EQ(t.getDelay(), 0); }},
        {"shuffle not a number", [&](Record& r) { r.shuffle = nan; },
         [](KXTrack& t) { EXPECT_DOUBLE_EQ(t.getShuffle(), 0.0); }},
        {"shuffle too large", [](Record& r) { r.shuffle = 1.0e9; },
         [](KXTrack& t) { EXPECT_DOUBLE_EQ(t.getShuffle(), 100.0); }},
        {"volume too loud", [](Record& r) { r.volume = 7.0f; },
         [](KXTrack& t) { EXPECT_FLOAT_EQ(t.getVolume(), 1.0f); }},
        {"volume infinite", [&](Record& r) { r.volume = -inf; },
         [](KXTrack& t) { EXPECT_FLOAT_EQ(t.getVolume(), 0.9f); }},
        {"pan past the left", [](Record& r) { r.pan = -128; },
         [](KXTrack& t) { EXPECT_EQ(t.getPan(), -50); }},
        {"cutoff above hearing", [](Record& r) { r.filterFrequency = 1.0e9f; },
         [](KXTrack& t) { EXPECT_FLOAT_EQ(t.getFilterFrequency(), 20000.0f); }},
        {"negative cutoff", [](Record& r) { r.filterFrequency = -1.0f; },
         [](KXTrack& t) { EXPECT_FLOAT_EQ(t.getFilterFrequency(), 20.0f); }},
        {"resonance 0", [](Record& r) { r.filterResonance = 0.0f; },
         [](KXTrack& t) { EXPECT_FLOAT_EQ(t.getFilterResonance(), 1.0f); }},
        {"unknown choke group", [](Record& r) { r.chokeGroup = 200; },
         [](KXTrack& t) { EXPECT_EQ(t.getChokeGroup(), 0); }},
        {"no loops between regenerations", [](Record& r) { r.infinityTimes = 0; },
         [](KXTrack& t) { EXPECT_EQ(t.getInfinityTimes(), 1); }},
        {"loop count above a byte", [](Record& r) { r.infinityTimes = 257; },
         [](KXTrack& t) { EXPECT_EQ(t.getInfinityTimes(), 32); }},
        {"unknown colour", [](Record& r) { r.colour = 99; },
         [](KXTrack& t) { EXPECT_EQ(t.getColourIndex(), 4); }},
        {"region outside the file", [](Record& r) { r.startPosition = -1.0, r.endPosition = 5.0; },
         [](KXTrack& t)
         {
             EXPECT_DOUBLE_EQ(t.getSample().getStartPosition(), 0.0);
             EXPECT_DOUBLE_EQ(t.getSample().getEndPosition(), 1.0);
         }},
        {"region backwards", [](Record& r) { r.startPosition = 0.8, r.endPosition = 0.2; },
         [](KXTrack& t)
         {
             // Both ends are valid, so they are swapped rather than reset to the whole file.
             EXPECT_DOUBLE_EQ(t.getSample().getStartPosition(), 0.2);
             EXPECT_DOUBLE_EQ(t.getSample().getEndPosition(), 0.8);
         }},
        {"region not a number", [&](Record& r) { r.startPosition = nan, r.endPosition = nan; },
         [](KXTrack& t)
         {
             // NaN compares false with everything, so clamping and swapping by comparison cannot
             // repair it; the region becomes the whole file.
             EXPECT_DOUBLE_EQ(t.getSample().getStartPosition(), 0.0);
             EXPECT_DOUBLE_EQ(t.getSample().getEndPosition(), 1.0);
         }},
        {"fades longer than the sound", [](Record& r) { r.fadeIn = 2.0, r.fadeOut = 0.5; },
         [](KXTrack& t)
         {
             // Fade in is clamped to 1.0 and takes the whole length, which leaves 1.0 - 1.0 = 0
             // for the fade out.
             EXPECT_DOUBLE_EQ(t.getSample().getFadeIn(), 1.0);
             EXPECT_DOUBLE_EQ(t.getSample().getFadeOut(), 0.0);
         }},
        {"overlapping fades", [](Record& r) { r.fadeIn = 0.75, r.fadeOut = 0.5; },
         [](KXTrack& t)
         {
             // Fade in wins: 0.75 stays and the fade out of 0.5 is cut to the remaining 0.25.
             EXPECT_DOUBLE_EQ(t.getSample().getFadeIn(), 0.75);
             EXPECT_DOUBLE_EQ(t.getSample().getFadeOut(), 0.25);
         }},
        {"range past the pattern and backwards",
         [](Record& r) {
             r.range = {200, 3};
         },
         [](KXTrack& t) {
             // 200 is clamped to the last step, 31, and the ends {31, 3} are then put in order.
             EXPECT_EQ(t.getRange(), (KXTrackRange{3, 31}));
         }},
        {"beat groups of no known state",
         [](Record& r) { r.beatGroups = {0, 9, 2, 4, 4, 4, 4, 4, 2, 0, 1, 3, 3, 3, 3, 3}; },
         [](KXTrack& t) {
             // The halves have different rules. In the first eight, 0 and 9 become 4 and a 2 is
             // kept; in the last eight, 2 and 0 become 3 while a 1 is left alone.
             EXPECT_EQ(t.getBeatGroups(),
                       (KXTrack::BeatGroups{4, 4, 2, 4, 4, 4, 4, 4, 3, 3, 1, 3, 3, 3, 3, 3}));
         }},
        {"step values past their ranges",
         [](Record& r)
         {
             auto& s = r.steps[6];
             s.density = 99, s.pitch = 200, s.flam = 250, s.volume = 255, s.pan = 100;
         },
         [](KXTrack& t)
         {
             // The field types can hold all these inputs, so they do not limit them; the ranges
             // end at 5, 127, 120, 127 and 50.
             const auto& s = t.getStep(6);
             EXPECT_EQ(s.density, 5);
             EXPECT_EQ(s.pitch, 127);
             EXPECT_EQ(s.flam, 120);
             EXPECT_EQ(s.volume, 127);
             EXPECT_EQ(s.pan, 50);
         }},
        {"joins pointing away from their step",
         [](Record& r)
         {
             r.steps[0] = joined(40, 2);  // outside the pattern
             r.steps[1] = joined(5, 9);   // does not hold its step
             r.steps[2] = joined(2, 200); // ends past the pattern
         },
         [](KXTrack& t)
         {
             for (int k = 0; k < 3; ++k)
                 EXPECT_FALSE(t.getStep(k).isJoined()) << k;
         }},
        {"a join its steps disagree about",
         [](Record& r)
         {
             // Steps 8, 9 and 11 claim the join 8 to 11 but step 10 claims only itself. One
             // dissenting step dissolves the whole join.
             r.steps[8] = joined(8, 11);
             r.steps[9] = joined(8, 11);
             r.steps[10] = joined(10, 10);
             r.steps[11] = joined(8, 11);
             r.steps[12] = joined(12, 14); // a whole join beside it stays
             r.steps[13] = joined(12, 14);
             r.steps[14] = joined(12, 14);
         },
         [](KXTrack& t)
         {
             for (int k = 8; k < 12; ++k)
                 EXPECT_FALSE(t.getStep(k).isJoined()) << k;
             // A dissolved step refers to itself again, while step 13 keeps its place in the
             // intact join 12 to 14.
             EXPECT_EQ(t.getStep(9).joinStart, 9);
             EXPECT_EQ(t.getStep(13).joinStart, 12);
             EXPECT_EQ(t.getStep(13).joinEnd, 14);
         }},
    };

    // The cases share one track. Each loads a complete record in Everything mode, so nothing of
    // the previous case should remain.
    auto& t = track(2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto record = KXTrackStateRecord::defaultsFor(2);
        record.sample = "Snare.wav"; // region and fades are applied only with a sample
        c.damage(record);
        loadTrack(t, documentOf(record), LoadingMode::Everything);
        // Checked right after the load, before settle(), so the repaired values must be on the
        // track as soon as loadTrack returns.
        c.check(t);
        expectValid(t);
    }
    settle();
}

TEST_F(TrackStateHostile, TruncatedDocumentsChangeNothing)
{
    // A second manager supplies the document, so the track under test does not already hold the
    // values that a partial load would bring.
    KXPlayhead otherPlayhead;
    KXManager other{otherPlayhead};
    other.getTrack(2)->setShuffle(40.0);
    other.getTrack(2)->setStep(3, joined(3, 3));
    const auto document = savedTrack(*other.getTrack(2));

    auto& t = track(2);
    // A tune away from the default shows a load that resets the track before it fails.
    t.setTune(5);
    const auto before = t.captureState();
    // Lengths 0, 7, 14 and so on stay below the full size, so each cut document is incomplete, the
    // empty one included.
    for (size_t length = 0; length < document.getSize(); length += 7)
    {
        juce::MemoryBlock cut(document.getData(), length);
        EXPECT_THROW(loadTrack(t, cut, LoadingMode::Everything), vek::SerializationError) << length;
    }
    EXPECT_EQ(describeSound(t.captureState()), describeSound(before));
    EXPECT_EQ(describePattern(t.captureState()), describePattern(before));
}

TEST_F(TrackStateHostile, MutatedDocumentsLoadFullyOrNotAtAll)
{
    // A document with every kind of value, the sample missing so that no file is ever opened.
    KXPlayhead otherPlayhead;
    KXManager other{otherPlayhead};
    auto& source = *other.getTrack(2);
    source.setQuantization(NoteLength1_8T, true, false);
    source.setBeatGroups({2, 3, 1, 4, 4, 4, 4, 4, 1, 3, 1, 3, 3, 3, 3, 3}, true);
    source.setShuffle(35.0);
    source.setFilterFrequency(900.0f, true, false);
    source.setStep(7, {true, 3, 70, 40, 80, -20, true, 7, 7});
    source.getDice().setScaleRoot(3);
    source.loadSampleByName("Drums/Gone.wav");
    const auto original = savedTrack(source);
    other.getPopupController().removePopupMessage(KXPopupType::missingSamples, 0);

    auto& t = track(2);
    // The fixed seed makes each run damage the same bytes, so a failure can be repeated from the
    // round number it prints.
    juce::Random random(20240611);
    int loaded = 0;
    for (int round = 0; round < 400; ++round)
    {
        juce::MemoryBlock document(original);
        auto* bytes = static_cast<uint8_t*>(document.getData());
        // One to four bytes are overwritten. The count is drawn once, and a byte may get its old
        // value, so some documents can stay intact.
        for (int n = 1 + random.nextInt(4); n > 0; --n)
            bytes[random.nextInt((int)document.getSize())] = (uint8_t)random.nextInt(256);
        const auto mode = (LoadingMode)random.nextInt(3);

        // Taken anew each round, because a load that succeeds changes the track the next round
        // starts from.
        const auto before = t.captureState();
        const auto diceBefore = describeDice(t.getDice());
        try
        {
            loadTrack(t, document, mode);
        }
        catch (const vek::SerializationError&)
        {
            EXPECT_EQ(describeSound(t.captureState()), describeSound(before)) << round;
            EXPECT_EQ(describePattern(t.captureState()), describePattern(before)) << round;
            EXPECT_EQ(describeDice(t.getDice()), diceBefore) << round;
            continue;
        }
        ++loaded;
        expectValid(t);

        // The steps are the document's, checked: nothing of the previous pattern survives a
        // pattern load that succeeded.
        if (mode != LoadingMode::SoundsOnly)
        {
            juce::MemoryInputStream in(document, false);
            vek::Reader root(in);
            // Steps without a record keep their earlier values, so the expected steps start from
            // the previous pattern and readPattern writes the document's records over them.
            auto expected = before.steps;
            readPattern(expected, root.object(trackKey(2)).object(key("pattern")), key("steps"));
            auto now = t.captureState();
            // Only the steps are exchanged in the fresh capture, so the comparison says nothing
            // about the other pattern values.
            now.steps = expected;
            EXPECT_EQ(describePattern(t.captureState()), describePattern(now)) << round;
        }
        if (round % 50 == 0)
            dismissPopups();
    }
    EXPECT_GT(loaded, 50); // the mutations reach values, not only headers
    dismissPopups();
}

/*
 * Checks the note events that writeMidiPattern puts into a MIDI sequence, at 960 ticks to the
 * quarter note. Tests set up a track, export it, then run the sequence through two checks: a
 * structural pass over note-on and note-off order, and a comparison of the events as text with a
 * list built from expected times. Expected times follow one rule: time starts at 0 at the first
 * step of the range, and a plain note ends one tick before the next step begins. The randomized
 * test has no expected list and relies on the structural pass alone.
 */
#include "TrackTestSupport.h"

#include <functional>
#include <map>
#include <sstream>

using namespace track_testing;
using Step = KXTrackBase::Step;

namespace
{
// "tick status key velocity", the status in hex.
std::vector<std::string> eventsOf(const juce::MidiMessageSequence& sequence)
{
    // Times go through the stream's default six significant digits here and in notes(), so 1920.0
    // / 9 reads 213.333 on both sides and rounding noise in the last bits of a double cannot fail
    // a comparison.
    std::vector<std::string> out;
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEventPointer(i)->message;
        std::ostringstream line;
        // The casts to int make the bytes print as numbers rather than characters. Three bytes are
        // read whatever the message is, which fits note-ons and note-offs.
        line << m.getTimeStamp() << " " << std::hex << (int)m.getRawData()[0] << std::dec << " "
             << (int)m.getRawData()[1] << " " << (int)m.getRawData()[2];
        out.push_back(line.str());
    }
    return out;
}

// Every note-on of a key is followed by its note-off, strictly later, before the key sounds again.
void expectWellFormed(const juce::MidiMessageSequence& sequence, const std::string& context)
{
    // Start time of the note now sounding on a key. The channel is not part of the entry, so the
    // check suits a sequence on one channel. The assertions return from this helper only; a caller
    // that wants to stop has to ask HasFatalFailure().
    std::map<int, double> open;
    double previous = 0.0;
    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        const auto& m = sequence.getEventPointer(i)->message;
        const double time = m.getTimeStamp();
        // Equal times pass, so a note-off and the next note-on may share a tick, but the note-off
        // has to come first in the sequence or the next check fails.
        ASSERT_GE(time, previous) << context;
        previous = time;
        if (m.isNoteOn())
        {
            ASSERT_EQ(open.count(m.getNoteNumber()), 0u) << context << " at " << time;
            open[m.getNoteNumber()] = time;
        }
        else
        {
            ASSERT_TRUE(m.isNoteOff()) << context;
            const auto it = open.find(m.getNoteNumber());
            ASSERT_NE(it, open.end()) << context << " at " << time;
            // Strictly greater: a note of zero length fails even when its events are in the right
            // order.
            ASSERT_GT(time, it->second) << context;
            open.erase(it);
        }
    }
    EXPECT_TRUE(open.empty()) << context;
}

// Builds the text eventsOf() gives for notes that follow one another without overlap: a note-on,
// then its note-off with velocity 0. Channels count from 1, so channel 10 gives status 99 and 89.
std::vector<std::string> notes(std::initializer_list<std::tuple<double, double, int>> onOffVelocity,
                               int channel = 1, int key = 60)
{
    std::vector<std::string> out;
    for (const auto& [on, off, velocity] : onOffVelocity)
    {
        std::ostringstream a, b;
        a << on << " " << std::hex << (0x90 + channel - 1) << std::dec << " " << key << " " << velocity;
        b << off << " " << std::hex << (0x80 + channel - 1) << std::dec << " " << key << " 0";
        out.push_back(a.str());
        out.push_back(b.str());
    }
    return out;
}
} // namespace

class MidiExport : public TrackFixture
{
protected:
    // Setting 0 exports on channel 1, which is the default channel of notes().
    void SetUp() override { manager.getMidiManager().trackOutputs[2].channel = 0; }

    std::vector<std::string> exported()
    {
        juce::MidiMessageSequence sequence;
        track().writeMidiPattern(sequence);
        expectWellFormed(sequence, "");
        return eventsOf(sequence);
    }

    void activate(int first, int last)
    {
        for (int k = first; k <= last; ++k)
            track().setStepActive((uint8_t)k, true);
    }
};

TEST_F(MidiExport, EventTable)
{
    struct Case
    {
        const char* name;
        // Receives the playhead as well as the track, because delays and flams are in milliseconds
        // and their length in ticks depends on the tempo.
        std::function<void(KXTrack&, KXPlayhead&)> setup;
        std::vector<std::string> expected;
    };

    // The fixture's activate() would reach the fixture's track, while each case runs on a track of
    // its own. The setups hold this lambda by reference, so it has to outlive the table.
    const auto activateSteps = [](KXTrack& t, int first, int last)
    {
        for (int k = first; k <= last; ++k)
            t.setStepActive((uint8_t)k, true);
    };

    const std::vector<Case> cases{
        {"straight 1/16",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 3}, false);
             activateSteps(t, 0, 3);
         },
         notes({{0, 239, 100}, {240, 479, 100}, {480, 719, 100}, {720, 959, 100}})},
        {"swung 1/16",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 3}, false);
             // Full shuffle splits a pair of steps 3 to 1: 480 ticks become 360 and 120.
             t.setShuffle(100);
             activateSteps(t, 0, 3);
         },
         notes({{0, 359, 100}, {360, 479, 100}, {480, 839, 100}, {840, 959, 100}})},
        {"swing pairs count from the range start",
         [&](KXTrack& t, KXPlayhead&)
         {
             // Step 1 gets the long half because it opens the range. Counted from the start of the
             // pattern it would be the short second half of a pair.
             t.setRange({1, 3}, false);
             t.setShuffle(100);
             activateSteps(t, 1, 3);
         },
         notes({{0, 359, 100}, {360, 479, 100}, {480, 839, 100}})},
        {"swung 1/8T",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setQuantization(NoteLength1_8T, false, true);
             t.setRange({0, 2}, false);
             // A triplet eighth is 320 ticks, so the pair of 640 splits into 480 and 160; the
             // third step opens a new pair and lasts 480 again.
             t.setShuffle(100);
             activateSteps(t, 0, 2);
         },
         notes({{0, 479, 100}, {480, 639, 100}, {640, 1119, 100}})},
        {"delayed 1/4",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setQuantization(NoteLength1_4, false, true);
             t.setRange({0, 1}, false);
             // 100 ms at 120 bpm is 0.2 of a quarter note, or 192 ticks. Both ends of a note move,
             // so the last one runs past the 1920 ticks of the range.
             t.setDelay(100);
             activateSteps(t, 0, 1);
         },
         notes({{192, 1151, 100}, {1152, 2111, 100}})},
        {"delayed 1/16: the delay is in quarter-note ticks, not step ticks",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 1}, false);
             t.setDelay(100);
             activateSteps(t, 0, 1);
         },
         notes({{192, 431, 100}, {432, 671, 100}})},
        {"delayed 1/8T at 90 bpm",
         [&](KXTrack& t, KXPlayhead& p)
         {
             // At 90 bpm the 50 ms delay is 0.075 of a quarter note: 72 ticks, where 120 bpm would
             // give 96.
             p.setTempo(90, false);
             t.setQuantization(NoteLength1_8T, false, true);
             t.setRange({0, 0}, false);
             t.setDelay(50);
             activateSteps(t, 0, 0);
         },
         notes({{72, 391, 100}})},
        {"inactive steps take their time",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 3}, false);
             t.setShuffle(100);
             // Steps 0 to 2 are silent but still take 360, 120 and 360 ticks, which puts step 3 at
             // 840.
             activateSteps(t, 3, 3);
         },
         notes({{840, 959, 100}})},
        {"eight sub-hits",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 0}, false);
             activateSteps(t, 0, 0);
             // The density is not the number of hits: 5 gives eight, 2 gives three and 1 gives two
             // in this table. Here 240 ticks divide into eight hits of 30.
             t.setStepDensity(0, 5);
         },
         notes({{0, 29, 100},
                {30, 59, 100},
                {60, 89, 100},
                {90, 119, 100},
                {120, 149, 100},
                {150, 179, 100},
                {180, 209, 100},
                {210, 239, 100}})},
        {"three sub-hits over a joined 1/8T note",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setQuantization(NoteLength1_8T, false, true);
             t.setRange({0, 1}, false);
             t.setJoined(0, 1);
             activateSteps(t, 0, 0);
             // The hits divide the whole joined length, 640 ticks, not the first step's 320. A
             // third of 640 is no whole number, so the times stay fractional.
             t.setStepDensity(0, 2);
         },
         notes({{0, 1920.0 / 9 - 1, 100}, {1920.0 / 9, 3840.0 / 9 - 1, 100}, {3840.0 / 9, 639, 100}})},
        {"joined straight steps are one note",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 3}, false);
             activateSteps(t, 0, 3);
             t.setJoined(0, 3);
         },
         notes({{0, 959, 100}})},
        {"flam",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 0}, false);
             activateSteps(t, 0, 0);
             // 10 ms at 120 bpm is 19.2 ticks. The grace note takes the step's start at half
             // velocity and ends a tick before the main note, which is the one pushed back.
             t.setStepFlam(0, 10);
         },
         notes({{0, 18.2, 50}, {19.2, 239, 100}})},
        {"flam over a joined note scales with it",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 1}, false);
             t.setJoined(0, 1);
             activateSteps(t, 0, 0);
             // Two joined steps double the flam to 38.4 ticks.
             t.setStepFlam(0, 10);
         },
         notes({{0, 37.4, 50}, {38.4, 479, 100}})},
        {"flam shorter than a tick ends its grace note before the main note",
         [&](KXTrack& t, KXPlayhead& p)
         {
             p.setTempo(40, false);
             t.setRange({0, 0}, false);
             activateSteps(t, 0, 0);
             // 1 ms at 40 bpm is 0.64 ticks. Ending a full tick early would put the note-off
             // before its note-on, so the grace note ends halfway, at 0.32.
             t.setStepFlam(0, 1);
         },
         notes({{0, 0.32, 50}, {0.64, 239, 100}})},
        {"flam longer than a sub-hit plays the grace notes alone",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 0}, false);
             activateSteps(t, 0, 0);
             t.setStepDensity(0, 1);
             // 120 ms is 230.4 ticks, beyond the 120 of a sub-hit, so no room is left for a main
             // note.
             t.setStepFlam(0, 120);
         },
         notes({{0, 119, 50}, {120, 239, 50}})},
        {"a silent grace note is left out",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 0}, false);
             activateSteps(t, 0, 0);
             // Half of volume 1 comes out as velocity 0, and a MIDI note-on with velocity 0 counts
             // as a note-off. The main note still keeps its flam offset of 19.2.
             t.setStepVolume(0, 1);
             t.setStepFlam(0, 10);
         },
         notes({{19.2, 239, 1}})},
        {"key and velocity",
         [&](KXTrack& t, KXPlayhead&)
         {
             t.setRange({0, 0}, false);
             activateSteps(t, 0, 0);
             t.setStepPitch(0, 36);
             t.setStepVolume(0, 127);
         },
         notes({{0, 239, 127}}, 1, 36)},
        {"start after end",
         [&](KXTrack& t, KXPlayhead&)
         {
             activateSteps(t, 0, 31);
             // Written straight to the field, past setRange(). An inverted range exports nothing,
             // even with all the steps active.
             t.range = {5, 3};
         },
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh model for each case keeps tempo, shuffle and joins from leaking into the next.
        // SetUp() only touched the fixture's manager, so the channel is set again here.
        TestModel m;
        m.manager.getMidiManager().trackOutputs[2].channel = 0;
        auto& t = *m.manager.getTrack(2);
        c.setup(t, m.playhead);

        juce::MidiMessageSequence sequence;
        t.writeMidiPattern(sequence);
        expectWellFormed(sequence, c.name);
        EXPECT_EQ(eventsOf(sequence), c.expected);
    }
}

TEST_F(MidiExport, ChannelSetting)
{
    track().setRange({0, 0}, false);
    activate(0, 0);
    for (const auto& [setting, channel] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {10, 10}, {16, 16}, {20, 16}})
    {
        // Settings above 16 are held at 16, so 20 exports on the same channel as 16.
        manager.getMidiManager().trackOutputs[2].channel = (uint8_t)setting;
        EXPECT_EQ(exported(), notes({{0, 239, 100}}, channel)) << setting;
    }
}

TEST_F(MidiExport, DamagedJoinsStillEnd)
{
    auto& t = track();
    t.setRange({0, 3}, false);
    // Default-built steps carry joins 0..0: a join end before the step itself.
    for (auto& s : t.steps)
    {
        s = Step{};
        s.active = true;
    }
    EXPECT_EQ(exported(), notes({{0, 239, 100}, {240, 479, 100}, {480, 719, 100}, {720, 959, 100}}));

    // A join end past the pattern ends at its last step.
    t.steps[2].joinEnd = 200;
    // Steps 0 and 1 fall silent but keep their 480 ticks. Step 3 stays active, yet adds no note
    // because the join from step 2 covers it.
    t.steps[0].active = false;
    t.steps[1].active = false;
    // Steps 2 to 31 are 30 steps of 240 ticks, or 15 * 480. The joined note is not cut at the
    // range end, step 3.
    EXPECT_EQ(exported(), notes({{480, 480 + 15 * 480 - 1, 100}}));

    // A damaged range end stops at the pattern's end.
    t.steps = KXTrackBase::defaultSteps();
    t.steps[31].active = true;
    t.range = {31, 255};
    EXPECT_EQ(exported(), notes({{0, 239, 100}}));
}

TEST_F(MidiExport, NoteOffAlwaysFollowsItsNoteOn)
{
    // Every note length, tempos down to 20 bpm (where a 1 ms flam is a third of a tick), swing,
    // delay, grouped beats, sub-hits, flams and ranges at random.
    auto& t = track();
    // The fixed seed draws the same values on each run, so the round number in a failure message
    // is enough to find it again.
    juce::Random random(20240613);
    for (int round = 0; round < 240; ++round)
    {
        playhead.setTempo(random.nextBool() ? 20.0 + random.nextInt(280) : 120.0, false);
        t.setQuantization((KXNoteLength)(round % NumNoteLengths), false, true);
        t.setShuffle(random.nextInt(101));
        t.setDelay(random.nextInt(251));
        auto groups = t.getBeatGroups();
        for (size_t g = 0; g < 8; ++g)
        {
            groups[g] = (uint8_t)(1 + random.nextInt(4));
            groups[8 + g] = random.nextBool() ? 1 : 3;
        }
        t.setBeatGroups(groups, true);
        for (uint8_t k = 0; k < NumSteps; ++k)
        {
            t.setStepActive(k, random.nextInt(3) != 0);
            t.setStepDensity(k, (uint8_t)random.nextInt(6));
            // Half the draws stay within 0 to 2 ms, so that flams shorter than a tick come up
            // often; the rest go up to 120 ms, longer than many sub-hits.
            t.setStepFlam(k, random.nextBool() ? (uint8_t)random.nextInt(121) : (uint8_t)random.nextInt(3));
            t.setStepVolume(k, (uint8_t)random.nextInt(128));
            t.setStepPitch(k, (uint8_t)random.nextInt(128));
        }
        // Asked for after the note length and beat groups are set, so the range fits this round.
        // With a last step of 15 and a start of 10, the end falls between 10 and 15.
        const int last = t.getLastPlayableStep();
        const int start = random.nextInt(last + 1);
        t.setRange({(uint8_t)start, (uint8_t)(start + random.nextInt(last + 1 - start))}, false);
        takeCalls();

        juce::MidiMessageSequence sequence;
        t.writeMidiPattern(sequence);
        expectWellFormed(sequence, "round " + std::to_string(round));
        // Stops at the first broken round, since a fatal assertion in the helper does not end this
        // loop by itself.
        if (HasFatalFailure())
            return;
    }
}

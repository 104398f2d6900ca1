// Where a track's hits land: the step clock against the transport, in audio and in MIDI, and the
// offline render copy against live playback.
#include <functional>

#include "engine/track/KXRenderTrack.h"
#include "engine/track/PlaybackTestSupport.h"

using namespace playback_test;

namespace
{
void activate(KXTrack& t, std::initializer_list<int> stepsOn)
{
    for (int k : stepsOn)
        t.setStepActive((uint8_t)k, true);
}
} // namespace

// Each case plays one pattern from one transport position; hits are counted from the run's first
// sample, in audio (the click of the test sample) and as MIDI note-ons.
TEST(PlaybackTiming, HitsLandOnTheirSamples)
{
    struct Case
    {
        const char* name;
        std::function<void(KXTrack&)> pattern;
        int64_t startPosition;
        int64_t length;
        std::vector<int64_t> hits;
        double tempo = 120.0;
    };
    const std::vector<Case> cases = {
        // 120 bpm at 44.1 kHz: a 1/16 pair is 11025 samples, step 1 falls on 5512.5.
        {"straight",
         [](KXTrack& t) {
             activate(t, {0, 1});
         },
         0,
         11025,
         {0, 5513}},
        {"swing 0.75",
         [](KXTrack& t) {
             activate(t, {0, 1}), t.setShuffle(100.0);
         },
         0,
         11025,
         {0, 8269}},
        // 5 samples (0.00045 pairs) before the boundary of pair 2: step 4 plays at once, and only once.
        {"start snap",
         [](KXTrack& t) {
             activate(t, {3, 4});
         },
         22045,
         5000,
         {0}},
        {"start inside a step",
         [](KXTrack& t) {
             activate(t, {0, 1});
         },
         100,
         11025,
         {5413}},
        {"delay 100 ms",
         [](KXTrack& t) {
             activate(t, {0, 1}), t.setDelay(100.0);
         },
         0,
         11025,
         {4410, 9923}},
        {"density 3 plays quarters",
         [](KXTrack& t) { activate(t, {0}), t.setStepDensity(0, 3); },
         0,
         5500,
         {0, 1379, 2757, 4135}},
        // At 130 bpm a beat is 20353.8 samples, so its thirds fall between samples.
        {"beat group in state 3 plays triplets",
         [](KXTrack& t)
         {
             auto groups = KXTrack::defaultBeatGroups();
             groups[0] = 3;
             t.setBeatGroups(groups, true);
             activate(t, {0});
         },
         0,
         20000,
         {0, 6785, 13570},
         130.0},
        {"flam 30 ms", [](KXTrack& t) { activate(t, {0}), t.setStepFlam(0, 30); }, 0, 5500, {0, 1323}},
        // A 1/16T step is 3675 samples; a slot boundary exactly on a sample still belongs to the slot before.
        {"triplet note length",
         [](KXTrack& t) {
             activate(t, {0, 1, 2}), t.setQuantization(NoteLength1_16T, false, true);
         },
         0,
         9000,
         {0, 3676, 7350}},
        {"range 2..3 loops",
         [](KXTrack& t) {
             activate(t, {0, 2, 3}), t.setRange({2, 3}, false);
         },
         0,
         20000,
         {0, 5513, 11025, 16538}},
        {"joined note spreads its sub-hits",
         [](KXTrack& t) {
             activate(t, {0, 1}), t.setJoined(0, 1), t.setStepDensity(0, 1);
         },
         0,
         11025,
         {0, 5513}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlaybackRig rig(44100.0, c.tempo);
        auto& t = rig.load(0, rig.clickFile());
        c.pattern(t);
        rig.prepare();
        rig.start(c.startPosition);
        const auto out = rig.render({0}, c.length);
        EXPECT_EQ(hitsIn(out.audio[0]), c.hits);
        EXPECT_EQ(noteOnsIn(out.midi[0]), c.hits);
    }
}

TEST(PlaybackTiming, MidiNotesCarryChannelPitchAndVelocityAtTheirBlockPositions)
{
    struct Case
    {
        uint8_t channel;
        int noteOn, noteOff;
    };
    for (auto c : {Case{0, 0x90, 0x80}, Case{1, 0x90, 0x80}, Case{10, 0x99, 0x89}, Case{16, 0x9F, 0x8F},
                   Case{40, 0x9F, 0x8F}})
    {
        SCOPED_TRACE((int)c.channel);
        PlaybackRig rig(44100.0, 120.0, 100);
        rig.manager.getMidiManager().trackOutputs[3].channel = c.channel;
        auto& t = rig.track(3); // no sample: MIDI flows all the same
        t.setStepActive(0, true);
        t.setStepPitch(0, 200); // refused: stays 60
        t.setStepActive(1, true);
        t.setStepPitch(1, 72);
        t.setStepVolume(1, 90);
        t.setStepFlam(1, 30);
        rig.prepare();
        // As in a host's pre-roll: the transport sits 8 samples before 0 and each block is placed 8
        // samples into the buffer, so the run starts on the block's first sample.
        rig.start(-8);
        const auto out = rig.render({3}, 7000, 8);
        const std::vector<MidiEvent> expected = {
            {0, c.noteOn, 60, 100},          {5513, c.noteOff, 60, 0},        {5513, c.noteOn, 72, 45},
            {5513 + 1323, c.noteOff, 72, 0}, {5513 + 1323, c.noteOn, 72, 90},
        };
        ASSERT_EQ(out.midi[0].size(), expected.size());
        for (size_t e = 0; e < expected.size(); ++e)
        {
            EXPECT_EQ(out.midi[0][e].sample, expected[e].sample) << e;
            EXPECT_EQ(out.midi[0][e].status, expected[e].status) << e;
            EXPECT_EQ(out.midi[0][e].data1, expected[e].data1) << e;
            EXPECT_EQ(out.midi[0][e].data2, expected[e].data2) << e;
        }
    }
}

// The offline copy walks the range with its own cursor but shares the clock, hits and output stage:
// for a pattern played from position 0 both give the same samples.
TEST(PlaybackTiming, RenderCopyMatchesLivePlayback)
{
    PlaybackRig rig(44100.0, 120.0, 128);
    juce::Random random(3);
    juce::AudioBuffer<float> noise(1, 30000);
    for (int i = 0; i < noise.getNumSamples(); ++i)
        noise.setSample(0, i, (random.nextFloat() - 0.5f) * (1.0f - (float)i / 30000.0f));
    auto& t = rig.load(1, sample_test::writeWav(rig.temp.file("noise.wav"), noise));

    activate(t, {2, 3, 4, 6, 9, 12, 13});
    t.setRange({2, 13}, false);
    t.setStepDensity(3, 2);
    t.setStepFlam(4, 40);
    t.setJoined(9, 11);
    t.setStepDensity(9, 4);
    t.setStepPitch(6, 65);
    t.setStepPan(12, -30);
    t.setStepVolume(13, 127);
    t.setShuffle(40.0);
    t.setDelay(20.0);
    t.setTune(-3);
    t.setVolume(0.7f, false, true);
    t.setPan(10, false, true);
    t.setFilterType(FilterBandPass, false);
    t.setFilterFrequency(2500.0f, false, true);
    t.setFilterResonance(3.0f, false, true);
    t.setFilterActive(true, false, true);
    rig.prepare();

    KXRenderTrack copy(&rig.transport, t, NumSteps, false);
    copy.openSample();
    copy.prepareToPlay(128);
    const int64_t length = copy.getRenderLength();
    juce::AudioBuffer<float> rendered(2, (int)length), block(2, 128);
    rig.transport.renderPosition = 0;
    while (rig.transport.renderPosition < length)
    {
        const int n = (int)std::min<int64_t>(128, length - rig.transport.renderPosition);
        block.clear();
        copy.renderNextBlock(juce::AudioSourceChannelInfo(&block, 0, n));
        for (int ch = 0; ch < 2; ++ch)
            rendered.copyFrom(ch, (int)rig.transport.renderPosition, block, ch, 0, n);
        rig.transport.renderPosition += n;
    }

    rig.start();
    const auto live = rig.render({1}, length).audio[0];
    ASSERT_GT(live.getMagnitude(0, (int)length), 0.05f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int)length; ++i)
            ASSERT_EQ(live.getSample(ch, i), rendered.getSample(ch, i))
                << "channel " << ch << " sample " << i;
}

// The sequencer view highlights the step that will sound two blocks from now.
TEST(PlaybackTiming, DisplayedStepRunsTwoBlocksAhead)
{
    PlaybackRig rig(44100.0, 120.0, 512);
    auto& t = rig.track(0);
    t.setRange({0, 1}, false);
    rig.prepare();
    rig.start();

    rig.render({0}, 9 * 512); // the last block looked ahead to 4096 + 1024 < 5513
    EXPECT_EQ(t.displayedStep.load(), 0);
    rig.render({0}, 512); // 4608 + 1024 reaches step 1
    EXPECT_EQ(t.currentStep, 0);
    EXPECT_EQ(t.displayedStep.load(), 1);

    rig.render({0}, 11 * 512); // 10240 + 1024 passes the end of the range: back to its start
    EXPECT_EQ(t.currentStep, 1);
    EXPECT_EQ(t.displayedStep.load(), 0);
}

// A host that loops back inside a note moves the note's progress backwards: the sub-hit phase wraps,
// so the hit plays again where the loop lands, and the next sub-hit still falls on its sample.
TEST(PlaybackTiming, HostLoopingBackInsideANoteReplaysItsSubHit)
{
    PlaybackRig rig(44100.0, 120.0, 64);
    auto& t = rig.load(0, rig.clickFile());
    activate(t, {0});
    t.setStepDensity(0, 1); // hits at 0 and half the step, 2757
    rig.prepare();
    rig.start();
    const auto first = rig.render({0}, 31 * 64);
    EXPECT_EQ(noteOnsIn(first.midi[0]), std::vector<int64_t>{0});

    rig.transport.position = 984; // back by 1000 samples, inside the first half of the note
    const auto looped = rig.render({0}, 2000);
    const std::vector<int64_t> expected{0, 2757 - 984};
    EXPECT_EQ(noteOnsIn(looped.midi[0]), expected);
    EXPECT_EQ(hitsIn(looped.audio[0]), expected);
}

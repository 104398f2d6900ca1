// What a track's voice does over a run: chokes, the transport stop, previews and cue ends, erasing,
// missing sounds, and values out of range that reach playback from documents.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "engine/track/PlaybackTestSupport.h"

using namespace playback_test;

namespace
{
// Level of a hit of the constant test sound at step volume 100 and track volume 0.9.
const float hitGain = std::pow(10.0f, (100.0f - 127.0f) * 24.0f / 127.0f / 20.0f);
constexpr float constantLevel = 0.5f;

juce::File constantFile(PlaybackRig& rig, int length = 100000)
{
    return sample_test::writeWav(rig.temp.file("constant" + juce::String(length) + ".wav"),
                                 sample_test::constant(length, constantLevel));
}

struct CueListener : KXTrack::Listener
{
    int cueEnds = 0;
    void cueEnded(uint8_t) override { ++cueEnds; }
};
} // namespace

TEST(PlaybackVoice, AHitFadesTheOtherTracksOfItsChokeGroupWithinTheBlock)
{
    PlaybackRig rig;
    const auto sound = constantFile(rig);
    auto& choking = rig.load(0, sound);
    auto& choked = rig.load(1, sound);
    choking.setStepActive(2, true); // 11025
    choked.setStepActive(0, true);
    choked.setStepActive(2, true);
    choked.setDelay(51.0); // 2249 samples: the choked track plays at 2249 and 13274
    for (auto* t : {&choking, &choked})
        t->setChokeGroup(1, false);
    rig.prepare();
    rig.start();

    // The hit at 11025 lies in the block from 11008; the track rendered after the choking one fades
    // from the start of that block over 50 ms (2205 samples) and stops where the fade ends.
    const int fadeStart = 11008, fadeEnd = fadeStart + 2205;
    const auto first = rig.render({0, 1}, 13248).audio[1];
    const float level = constantLevel * hitGain * 0.9f;
    EXPECT_NEAR(first.getSample(0, fadeStart - 1), level, 1e-5f);
    EXPECT_NEAR(first.getSample(0, fadeStart), level, 1e-5f);
    EXPECT_NEAR(first.getSample(0, fadeStart + 1102), level * (1.0f - 1102.0f / 2205.0f), 1e-4f);
    EXPECT_EQ(first.getMagnitude(0, fadeEnd, 13248 - fadeEnd), 0.0f);
    EXPECT_FALSE(choked.getSample().isPlaying());

    // The choked track's next hit, in the very next block, sounds again at full level.
    const auto after = rig.render({0, 1}, 2000).audio[1];
    EXPECT_EQ(after.getMagnitude(0, 0, 13274 - 13248), 0.0f);
    EXPECT_NEAR(after.getSample(0, 13274 - 13248 + 100), level, 1e-5f);
}

TEST(PlaybackVoice, TransportStopFadesTheBlockEndsTheNoteAndTheNextRunStartsAtTheRangeStart)
{
    PlaybackRig rig;
    auto& t = rig.load(2, constantFile(rig));
    t.setStepActive(0, true);
    t.setStepActive(3, true);
    t.setStepPitch(3, 67);
    rig.prepare();
    rig.start();
    const auto running = rig.render({2}, 64 * 46);
    const float level = running.audio[0].getSample(0, 64 * 46 - 1);
    ASSERT_GT(level, 0.1f);

    rig.transport.playing = false;
    const auto stopping = rig.render({2}, 64);
    for (int j = 0; j < 64; ++j)
        EXPECT_NEAR(stopping.audio[0].getSample(0, j), level * (1.0f - j / 64.0f), 1e-5f) << j;
    ASSERT_EQ(stopping.midi[0].size(), 1u);
    EXPECT_EQ(stopping.midi[0][0].sample, 63);
    EXPECT_EQ(stopping.midi[0][0].status, 0x82); // track 3's channel
    EXPECT_EQ(stopping.midi[0][0].data1, 60);
    EXPECT_FALSE(t.getSample().isPlaying());
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(rig.render({2}, 256).audio[0].getMagnitude(0, 256), 0.0f);

    // A range change during the last run left a step offset; the new run starts clean.
    t.stepOffset = 3;
    rig.start();
    const auto restarted = rig.render({2}, 64);
    ASSERT_FALSE(restarted.midi[0].empty());
    EXPECT_EQ(restarted.midi[0][0].sample, 0);
    EXPECT_EQ(restarted.midi[0][0].data1, 60);
}

// While cue keys latch, the end of every hit, pattern hit or preview, releases the track's cue key.
TEST(PlaybackVoice, PreviewPausesThePatternAndTheEndOfEachHitReleasesAHeldCue)
{
    PlaybackRig rig;
    auto& t = rig.load(4, rig.clickFile(400));
    for (int k = 0; k < 4; ++k)
        t.setStepActive((uint8_t)k, true);
    CueListener listener;
    t.addListener(&listener);
    rig.manager.getPerformanceManager().holdCue = true;
    rig.prepare();
    rig.start();
    EXPECT_EQ(hitsIn(rig.render({4}, 1024).audio[0]), std::vector<int64_t>{0});
    EXPECT_TRUE(sample_test::waitUntil([&] { return listener.cueEnds > 0; })); // the pattern hit's end
    rig.deliverQueued();
    EXPECT_EQ(listener.cueEnds, 1);

    // Unity gain and no track volume: the click shows at full velocity.
    t.setPreviewed(true, 60, 0.5f);
    const auto previewed = rig.render({4}, 8000 - 1024);
    EXPECT_NEAR(previewed.audio[0].getSample(0, clickOffset), 0.5f, 1e-6f);
    EXPECT_EQ(hitsIn(previewed.audio[0]), std::vector<int64_t>{0}); // step 1 at 5513 stays silent
    EXPECT_TRUE(noteOnsIn(previewed.midi[0]).empty());
    EXPECT_TRUE(sample_test::waitUntil([&] { return listener.cueEnds > 1; })); // the preview's end
    rig.deliverQueued();
    EXPECT_EQ(listener.cueEnds, 2);

    // Released: after the 50 ms fade the pattern plays on from step 2.
    t.setPreviewed(false, 60, 0.0f);
    const auto resumed = rig.render({4}, 20000 - 8000);
    EXPECT_FALSE(t.previewing);
    EXPECT_EQ(noteOnsIn(resumed.midi[0]), (std::vector<int64_t>{11025 - 8000, 16538 - 8000}));
    EXPECT_EQ(hitsIn(resumed.audio[0]), (std::vector<int64_t>{11025 - 8000, 16538 - 8000}));
    EXPECT_TRUE(sample_test::waitUntil([&] { return listener.cueEnds >= 4; })); // a loaded machine may lag
    rig.deliverQueued();
    EXPECT_EQ(listener.cueEnds, 4); // one for each of the two pattern hits

    // Without the latch no hit reports its end.
    rig.manager.getPerformanceManager().holdCue = false;
    rig.render({4}, 12000);
    rig.deliverQueued();
    EXPECT_EQ(listener.cueEnds, 4);
    t.removeListener(&listener);
}

TEST(PlaybackVoice, ErasingThePatternStopsTheSoundingVoice)
{
    PlaybackRig rig;
    auto& t = rig.load(5, constantFile(rig));
    t.setStepActive(0, true);
    rig.prepare();
    rig.start();
    ASSERT_GT(rig.render({5}, 640).audio[0].getMagnitude(0, 576, 64), 0.1f);

    t.erase();
    EXPECT_FALSE(t.getSample().isPlaying());
    EXPECT_EQ(rig.render({5}, 640).audio[0].getMagnitude(0, 640), 0.0f);
}

TEST(PlaybackVoice, MissingAndUnreadableSoundsStaySilentWhileMidiFlows)
{
    PlaybackRig rig;
    const auto missing = rig.temp.file("gone.wav");
    const auto corrupt = rig.temp.file("broken.wav");
    corrupt.replaceWithText("RIFF\x10\x00\x00\x00WAVEjunk that is no audio");
    rig.track(5).loadSampleFile(vek::File(missing));
    rig.track(6).getSample().loadFile(vek::File(corrupt), false);
    ASSERT_TRUE(sample_test::waitUntil([&] { return rig.manager.getPool().getNumJobs() == 0; }));
    rig.deliverQueued();
    ASSERT_FALSE(rig.track(5).getSample().isLoaded());
    ASSERT_FALSE(rig.track(6).getSample().isLoaded());

    for (int n : {5, 6})
    {
        rig.track(n).setStepActive(0, true);
        rig.track(n).setStepActive(1, true);
    }
    rig.prepare();
    rig.start();
    const auto out = rig.render({5, 6}, 11025);
    for (size_t t = 0; t < 2; ++t)
    {
        EXPECT_EQ(out.audio[t].getMagnitude(0, 11025), 0.0f);
        EXPECT_EQ(noteOnsIn(out.midi[t]), (std::vector<int64_t>{0, 5513}));
    }
}

// Documents and older presets can bring values the setters refuse; playback keeps to what it can
// play instead of reading past its tables or dividing by zero.
TEST(PlaybackVoice, ValuesOutOfRangePlayAsTheNearestPlayableOnes)
{
    struct Case
    {
        const char* name;
        std::function<void(KXTrack&)> corrupt;
        std::vector<int64_t> hits;
    };
    const std::vector<Case> cases = {
        {"density 9 plays eight sub-hits",
         [](KXTrack& t) { t.steps[0].density = 9; },
         {0, 690, 1379, 2068, 2757, 3446, 4135, 4824}},
        {"a join stored back to front plays unjoined",
         [](KXTrack& t)
         {
             t.steps[0].joinStart = 3;
             t.steps[0].joinEnd = 1;
             t.steps[1].active = true;
         },
         {0, 5513}},
        {"note length 200 plays as the shortest",
         [](KXTrack& t)
         {
             t.quantization = (KXNoteLength)200;
             t.steps[1].active = true;
         },
         {0, 1379}},
        {"a range stored back to front plays in order",
         [](KXTrack& t)
         {
             t.range = {1, 0};
             t.steps[1].active = true;
             t.steps[2].active = true;
         },
         {0, 5513}},
        {"swing that is no number plays straight",
         [](KXTrack& t)
         {
             t.swing = std::nan("");
             t.steps[1].active = true;
         },
         {0, 5513}},
    };

    PlaybackRig rig;
    const auto click = rig.clickFile();
    std::vector<int> tracks;
    for (size_t n = 0; n < cases.size(); ++n)
    {
        auto& t = rig.load((int)n, click);
        t.steps[0].active = true;
        cases[n].corrupt(t);
        tracks.push_back((int)n);
    }
    rig.prepare();
    rig.start();
    const int length = 11025;
    const auto out = rig.render(tracks, length);
    for (size_t n = 0; n < cases.size(); ++n)
    {
        SCOPED_TRACE(cases[n].name);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.audio[n].getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(out.audio[n].getSample(ch, i)));
        auto expected = cases[n].hits;
        expected.erase(
            std::remove_if(expected.begin(), expected.end(), [](int64_t h) { return h >= length - 40; }),
            expected.end());
        EXPECT_EQ(hitsIn(out.audio[n]), expected);
    }
}

TEST(PlaybackVoice, HugeTuneAndDelayNeitherOverflowNorStopTheClock)
{
    PlaybackRig rig;
    auto& t = rig.load(0, rig.clickFile());
    t.setDelay(1.0e6); // the largest delay the setter takes: 1000 s
    EXPECT_EQ(t.getDelayInSamples(), 44100000);
    t.setDelay(0.0);
    t.tune = INT_MAX;
    t.setStepActive(0, true);
    t.setStepActive(1, true);
    rig.prepare();
    rig.start();
    const auto out = rig.render({0}, 11025);
    EXPECT_EQ(noteOnsIn(out.midi[0]), (std::vector<int64_t>{0, 5513}));
    for (int i = 0; i < 11025; ++i)
        ASSERT_TRUE(std::isfinite(out.audio[0].getSample(0, i)));
}

// A track's output stage while its volume moves: the block ramps from the old volume to the new one
// exactly as the buffer's own gain ramp does, the pan gain follows, and the meters read the peaks.
#include "engine/track/PlaybackTestSupport.h"

using namespace playback_test;

TEST(PlaybackOutputStage, AVolumeChangeRampsOverTheBlockThenThePanWeighs)
{
    struct Case
    {
        int block;
        float from, to;
        int8_t pan;
    };
    // 150-sample blocks take the ramp in more than one piece.
    const Case cases[] = {{64, 0.5f, 0.8f, 0}, {64, 0.9f, 0.3f, -25}, {150, 0.2f, 0.65f, 30},
                          {150, 0.7f, 0.0f, -10}, {64, 0.4f, 0.6f, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.block << " " << c.from << " -> " << c.to << " pan " << (int)c.pan);
        // Track 0 plays the sound untouched, track 1 the same sound through the moving volume.
        PlaybackRig rig(44100.0, 120.0, c.block);
        const auto sound = sample_test::writeWav(rig.temp.file("ramp.wav"), sample_test::indexRamp(4000),
                                                 rig.transport.sampleRate);
        auto& plain = rig.load(0, sound);
        auto& moving = rig.load(1, sound);
        for (auto* t : {&plain, &moving})
            t->setStepActive(0, true);
        plain.setVolume(1.0f, false, false);
        moving.setVolume(c.from, false, false);
        moving.setPan(c.pan, false, false);
        rig.prepare();
        rig.start();
        rig.render({0, 1}, c.block);

        moving.setVolume(c.to, false, false);
        const auto out = rig.render({0, 1}, c.block).audio;
        ASSERT_GT(out[0].getMagnitude(0, 0, c.block), 0.0f);

        auto expected = out[0];
        const float p = (float)c.pan / 50.0f;
        const float panGains[2] = {p > 0.0f ? 1.0f - p : 1.0f, p < 0.0f ? 1.0f + p : 1.0f};
        for (int ch = 0; ch < 2; ++ch)
        {
            expected.applyGainRamp(ch, 0, c.block, c.from, c.to);
            expected.applyGain(ch, 0, c.block, panGains[ch]);
            for (int i = 0; i < c.block; ++i)
                ASSERT_EQ(out[1].getSample(ch, i), expected.getSample(ch, i)) << "channel " << ch << ", sample " << i;
        }
        EXPECT_EQ(moving.peakLeft.load(), expected.getMagnitude(0, 0, c.block));
        EXPECT_EQ(moving.peakRight.load(), expected.getMagnitude(1, 0, c.block));
    }
}

// A track that sounds nothing leaves its block marked clear, so the processor mixes nothing of it,
// and its meters read 0; a volume change and a pan still only move the stored volume.
TEST(PlaybackOutputStage, ASilentTrackLeavesItsBlockMarkedClear)
{
    struct Case
    {
        const char* name;
        bool loaded, playing, muted;
    };
    const Case cases[] = {{"stopped, no sample", false, false, false},
                          {"stopped, sample loaded", true, false, false},
                          {"playing, no step on", true, true, false},
                          {"playing, muted", true, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PlaybackRig rig;
        auto& track = c.loaded ? rig.load(0, rig.clickFile()) : rig.track(0);
        rig.prepare();
        track.setPan(-20, false, false);
        track.peakLeft = 1.0f;
        track.peakRight = 1.0f;
        if (c.muted)
            track.outputGain.setCurrentAndTargetValue(0.0f);
        if (c.playing)
            rig.start();

        juce::AudioBuffer<float> buffer(2, rig.block);
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
        {
            if (b == 2)
                track.setVolume(0.5f, false, false);
            buffer.clear();
            track.getNextAudioBlock(juce::AudioSourceChannelInfo(&buffer, 0, rig.block), midi);
            EXPECT_TRUE(buffer.hasBeenCleared()) << "block " << b;
            rig.transport.position += rig.block;
        }
        EXPECT_EQ(buffer.getMagnitude(0, rig.block) + buffer.getMagnitude(1, rig.block), 0.0f);
        EXPECT_EQ(track.peakLeft.load(), 0.0f);
        EXPECT_EQ(track.peakRight.load(), 0.0f);
        EXPECT_EQ(track.lastVolume, 0.5f);
    }
}

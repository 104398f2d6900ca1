// Playback never touches the heap once prepared: not on a new sound, a hit, a sub-hit, a choke or a
// loop wrap with infinity on.
#include "engine/track/PlaybackTestSupport.h"

using namespace playback_test;

TEST(PlaybackAllocation, EightBusyTracksAllocateNothing)
{
    PlaybackRig rig(48000.0, 120.0, 64);
    juce::AudioBuffer<float> second(1, 48000);
    for (int i = 0; i < second.getNumSamples(); ++i)
        second.setSample(0, i, std::sin((float)i * 0.05f) * 0.5f);
    const auto fileA = sample_test::writeWav(rig.temp.file("a.wav"), second, 48000.0);
    const auto fileB = sample_test::writeWav(rig.temp.file("b.wav"), second, 44100.0);

    for (int n = 0; n < NumTracks; ++n)
    {
        auto& t = rig.track(n);
        for (int k = 0; k < NumSteps; ++k)
        {
            t.setStepActive((uint8_t)k, true);
            t.setStepDensity((uint8_t)k, 5);
            t.setStepFlam((uint8_t)k, 20);
            t.setStepPitch((uint8_t)k, (uint8_t)(55 + k % 10));
        }
        t.setRange({0, 3}, false); // a loop every half second
        t.setInfinity(true, false);
        t.setFilterActive(true, false, true);
        t.setFilterFrequency(3000.0f, false, true);
        if (n < 3)
            t.setChokeGroup(1, false);
    }
    // Prepared before the sounds arrive: the first blocks after a load take them up in place.
    rig.prepare();
    for (int n = 0; n < NumTracks; ++n)
        rig.load(n, n % 2 == 0 ? fileA : fileB);
    for (int n = 0; n < NumTracks; n += 3)
        rig.load(n, fileB); // a second sound replaces the first

    rig.start();
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7};
    const auto out = rig.render(all, 3 * 48000, 0, true);
    EXPECT_EQ(out.allocations, 0u);
    EXPECT_GT(out.audio[5].getMagnitude(0, 3 * 48000), 0.01f);
    EXPECT_GT(rig.track(0).getInfinityRequest().getPending(), 0u); // wraps happened
    rig.deliverQueued();
}

// Infinity: loops are counted on the audio thread and each due regeneration is run as one Remix
// generation on the message thread.
#include "engine/track/PlaybackTestSupport.h"

using namespace playback_test;

namespace
{
struct InfinityListener : KXTrack::Listener
{
    std::vector<int> counts;
    std::vector<std::pair<int, bool>> temporarilyRandom;
    void infinityCountChanged(uint8_t, uint8_t loops) override { counts.push_back(loops); }
    void temporarilyRandomChanged(uint8_t trackNumber, bool on) override
    {
        temporarilyRandom.emplace_back(trackNumber, on);
    }
};
} // namespace

TEST(PlaybackInfinity, EachDueWrapReachesTheMessageThreadOnce)
{
    PlaybackRig rig;
    auto& t = rig.track(0); // counting needs no sound
    t.setStepActive(0, true);
    t.setRange({0, 1}, false); // a loop of 11025 samples
    t.setInfinityTimes(2, false);
    t.setInfinity(true, false);
    InfinityListener listener;
    t.addListener(&listener);
    auto& controls = rig.manager.getControlsManager();
    // The model's first generation at construction is not one of these.
    const auto generationsSince = [&controls, first = controls.getGenerationCount()]
    { return controls.getGenerationCount() - first; };
    rig.prepare();
    rig.start();
    rig.render({0}, 100); // the first note of a run is no wrap
    rig.deliverQueued();
    EXPECT_TRUE(listener.counts.empty());

    struct Loop
    {
        int count; // delivered after the wrap
        uint32_t generations;
    };
    t.temporarilyRandom = true;
    for (auto expected : {Loop{1, 0}, Loop{0, 1}, Loop{1, 1}, Loop{0, 2}})
    {
        rig.render({0}, 11025); // one wrap
        EXPECT_EQ(generationsSince(), expected.generations - (expected.count == 0 ? 1 : 0))
            << "the audio thread only asks";
        const auto delivered = listener.counts.size() + 1;
        ASSERT_TRUE(sample_test::waitUntil([&] { return listener.counts.size() == delivered; }));
        sample_test::waitUntil([&] { return generationsSince() >= expected.generations; });
        rig.deliverQueued();
        EXPECT_EQ(listener.counts.back(), expected.count);
        EXPECT_EQ(generationsSince(), expected.generations);
        EXPECT_EQ(t.getInfinityRequest().getPending(), 0u);
    }
    EXPECT_EQ(listener.counts.size(), 4u);
    EXPECT_EQ(listener.temporarilyRandom, (std::vector<std::pair<int, bool>>{{1, false}, {1, false}}));

    // Two due wraps before the message thread runs: two generations, not one.
    t.setInfinityTimes(1, false);
    rig.render({0}, 2 * 11025);
    EXPECT_EQ(t.getInfinityRequest().getPending(), 2u);
    EXPECT_TRUE(sample_test::waitUntil([&] { return generationsSince() >= 4u; }));
    rig.deliverQueued();
    EXPECT_EQ(generationsSince(), 4u);
    EXPECT_EQ(t.getInfinityRequest().getPending(), 0u);
    t.removeListener(&listener);
}

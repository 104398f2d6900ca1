// The waveform's zoom: which changes run the view's hook and notify, and what the resets restore.
#include <gtest/gtest.h>

#include "engine/track/KXWaveform.h"

namespace
{
struct Recorder : KXWaveform::Listener
{
    void waveformChanged(uint8_t track) override { tracks.push_back(track); }
    std::vector<uint8_t> tracks;
};
} // namespace

TEST(WaveformTest, ZoomChangesRunTheHookAndNotifyWithTheTrack)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache(2);
    KXWaveform waveform(formats, cache, 5);
    Recorder recorder;
    waveform.listeners.add(&recorder);
    int hooks = 0;
    waveform.onChange = [&] { ++hooks; };

    EXPECT_EQ(waveform.getZoomLeft(), 0);
    EXPECT_EQ(waveform.getZoomRight(), 100);

    waveform.setZoomLeft(30, false); // both ends at once: one notification
    EXPECT_EQ(hooks, 0);
    EXPECT_TRUE(recorder.tracks.empty());
    waveform.setZoomRight(60);
    EXPECT_EQ(waveform.getZoomLeft(), 30);
    EXPECT_EQ(waveform.getZoomRight(), 60);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(recorder.tracks, std::vector<uint8_t>{5});

    waveform.setZoomLeft(10, true);
    EXPECT_EQ(hooks, 2);

    waveform.resetZoom();
    EXPECT_EQ(waveform.getZoomLeft(), 0);
    EXPECT_EQ(waveform.getZoomRight(), 100);
    // The left end is moved silently so that reset() has a changed zoom to restore; the right end
    // already stands at 100.
    waveform.setZoomLeft(40, false);
    waveform.reset();
    EXPECT_EQ(waveform.getZoomLeft(), 0);
    EXPECT_EQ(waveform.getZoomRight(), 100);
    // Four changes were announced: setZoomRight(60), setZoomLeft(10, true), resetZoom() and
    // reset(). The two calls with false added nothing, and the hook and the listener keep equal
    // counts.
    EXPECT_EQ(hooks, 4);
    EXPECT_EQ(recorder.tracks.size(), 4u);
    // The recorder is declared after the waveform and so is destroyed first; without this the list
    // would still hold a pointer to it.
    waveform.listeners.remove(&recorder);
}

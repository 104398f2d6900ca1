// The waveform thumbnail: handle drags at the ends of the file and past each other, files of no and
// of one sample and an empty zoom window (no NaN reaches the sample), the reversed picture, the play
// line's timer, locked parameters, and drops.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/SampleTestAudio.h"
#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "ui/sequencer/KXThumbnailView.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::mouseEvent;

namespace
{
constexpr int viewWidth = 1000, viewHeight = 200;

// Members are built in declaration order and destroyed in reverse, so the view is created after
// the model it observes and is gone before that model and the temporary folder go.
struct ThumbnailView : ::testing::Test
{
    void SetUp() override
    {
        // The selection counts from 1, with 0 for the ALL tab, so selecting 1 shows getTrack(0),
        // the track that sample() and waveform() read.
        model.setSelectedTrack(1);
        view.setBounds(0, 0, viewWidth, viewHeight);
    }

    KXSample& sample() { return model.getTrack(0)->getSample(); }
    KXWaveform& waveform() { return sample().getWaveform(); }

    // A file of n samples: sound in its first half, silence in the second.
    juce::File file(int n, const juce::String& name)
    {
        juce::AudioBuffer<float> audio(1, n);
        // AudioBuffer leaves its memory uninitialised, so without this the silent second half
        // would hold arbitrary values.
        audio.clear();
        // Integer division gives n / 2 = 0 for a single sample, so the second condition writes
        // that one by hand. With n = 48000 the sound fills samples 0 to 23999; with n = 0 nothing
        // is written and the file has no samples.
        for (int i = 0; i < n / 2 || (n == 1 && i < 1); ++i)
            audio.setSample(0, i, (i % 2 == 0) ? 0.8f : -0.8f);
        return sample_test::writeWav(temp.file(name), audio, 48000.0);
    }

    // Only the waveform: the view reads it, whatever the voice holds.
    void showWaveformOf(const juce::File& f)
    {
        waveform().setSource(new juce::FileInputSource(f, false));
        // Loading finishes through the message loop, so the wait has to run it. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(testing_support::runMessagesUntil([this] { return waveform().isFullyLoaded(); }));
    }

    void loadSample(const juce::File& f)
    {
        sample().loadFile(vek::File(f), false);
        ASSERT_TRUE(sample_test::waitUntil([this] { return sample().isLoaded(); }));
        // The voice and the waveform load separately, so both are awaited. The length condition
        // keeps a waveform that reports itself loaded while still empty from ending the wait. A
        // file of no samples would never pass it, which is why such files go through
        // showWaveformOf().
        ASSERT_TRUE(testing_support::runMessagesUntil(
            [this] { return waveform().isFullyLoaded() && waveform().getTotalLength() > 0.0; }));
    }

    juce::Image paint()
    {
        view.repaint();
        return testing_support::paintToImage(view);
    }

    // A press at x, drags through xs, a release at the last one.
    void drag(float from, std::initializer_list<float> xs)
    {
        // A test that takes its press position from the view must also have painted before calling
        // drag(), because the arguments are evaluated before this paint.
        paint(); // the handlers use the geometry of the last paint
        const juce::Point<float> press{from, 100.0f};
        view.mouseDown(mouseEvent(view, press, press));
        juce::Point<float> at = press;
        for (const float x : xs)
        {
            at = {x, 100.0f};
            view.mouseDrag(mouseEvent(view, at, press));
        }
        // With an empty xs the release falls on the press point, which makes the gesture a plain
        // click.
        view.mouseUp(mouseEvent(view, at, press));
    }

    sequencer_test::Model m;
    KXManager& model = m.model;
    sample_test::TempFolder temp;
    KXThumbnailView view{model};
};

// One row of the handle table. Positions are fractions of the file and drag points are fractions
// of the waveform area; the two agree because the test zooms out to the whole file.
struct DragCase
{
    const char* name;
    double start, end;    // region before the drag
    float from;           // press, as a fraction of the waveform area
    std::vector<float> to; // drag positions, fractions of the area (may leave it)
    double expectedStart, expectedEnd;
    int undoSteps;
};

TEST_F(ThumbnailView, HandleDragsStopAtTheEndsAndAtTheOtherHandle)
{
    // In the two BothGrabbed rows the handles lie 0.02 apart, at most 20 pixels in a view 1000
    // wide, and the press falls midway between them. The direction of the drag then decides which
    // one moves: to 0.4 the start follows, to 0.6 the end. A press that grabs neither handle still
    // counts as one undo step once it is dragged, while a click alone counts as none.
    const std::vector<DragCase> cases = {
        {"StartPastTheLeftEdgeIsZero", 0.3, 0.7, 0.3f, {0.1f, -0.5f}, 0.0, 0.7, 1},
        {"EndPastTheRightEdgeIsOne", 0.3, 0.7, 0.7f, {0.9f, 1.5f}, 0.3, 1.0, 1},
        {"StartStopsAtTheEnd", 0.3, 0.7, 0.3f, {0.9f}, 0.7, 0.7, 1},
        {"EndStopsAtTheStart", 0.3, 0.7, 0.7f, {0.05f}, 0.3, 0.3, 1},
        {"BothGrabbedLeftMovesTheStart", 0.50, 0.52, 0.51f, {0.4f}, 0.4, 0.52, 1},
        {"BothGrabbedRightMovesTheEnd", 0.50, 0.52, 0.51f, {0.6f}, 0.50, 0.6, 1},
        {"NeitherGrabbedIsAnEmptyStep", 0.1, 0.2, 0.6f, {0.8f}, 0.1, 0.2, 1},
        {"ClickWithoutDragMakesNoStep", 0.3, 0.7, 0.3f, {}, 0.3, 0.7, 0},
    };
    loadSample(file(48000, "long.wav"));
    waveform().setZoomLeft(0, false);
    waveform().setZoomRight(99); // the whole file across the area
    for (const auto& c : cases)
    {
        // Start goes to zero first so that it never lies above the end while the next row is set
        // up. After the row that ends at 0.50 and 0.6, for example, the next end is 0.2, which is
        // below the old start.
        sample().setStartPosition(0.0, juce::dontSendNotification);
        sample().setEndPosition(c.end, juce::dontSendNotification);
        sample().setStartPosition(c.start, juce::dontSendNotification);
        paint();
        const auto area = view.getWaveformArea();
        const auto x = [&](float f) { return area.getX() + area.getWidth() * f; };
        // Taken after the positions are set, so only the steps of the gesture itself are counted.
        const auto head = model.getActionManager().getHead();

        std::vector<float> xs;
        for (const float f : c.to)
            xs.push_back(x(f));
        paint();
        const juce::Point<float> press{x(c.from), 100.0f};
        view.mouseDown(mouseEvent(view, press, press));
        auto at = press;
        for (const float px : xs)
        {
            at = {px, 100.0f};
            view.mouseDrag(mouseEvent(view, at, press));
        }
        view.mouseUp(mouseEvent(view, at, press));

        // The tolerance of 0.002 is at most two pixels of the area, enough for rounding between
        // pixels and fractions.
        EXPECT_NEAR(sample().getStartPosition(), c.expectedStart, 0.002) << c.name;
        EXPECT_NEAR(sample().getEndPosition(), c.expectedEnd, 0.002) << c.name;
        EXPECT_EQ(sequencer_test::stepsSince(model.getActionManager(), head), c.undoSteps) << c.name;
        // The release must let go of both handles, or the next row would begin in the middle of a
        // drag.
        EXPECT_FALSE(view.isDraggingStart() || view.isDraggingEnd()) << c.name;
    }
}

// Files too short to measure and a zoom window with no width: the drags store nothing, and nothing
// that is not a number.
TEST_F(ThumbnailView, NoLengthAndNoZoomWidthStoreNoNaN)
{
    struct Case
    {
        const char* name;
        int samples;
        uint8_t zoomLeft, zoomRight;
    };
    // The first two rows have little or no length to divide by, and the third has 4800 samples but
    // equal zoom ends, so the width of its window is zero.
    const std::vector<Case> cases = {
        {"ZeroLengthFile", 0, 0, 99},
        {"OneSampleFile", 1, 0, 99},
        {"EmptyZoomWindow", 4800, 40, 40},
    };
    for (const auto& c : cases)
    {
        showWaveformOf(file(c.samples, juce::String(c.name) + ".wav"));
        waveform().setZoomLeft(c.zoomLeft, false);
        waveform().setZoomRight(c.zoomRight);
        sample().setEndPosition(1.0, juce::dontSendNotification);
        sample().setStartPosition(0.0, juce::dontSendNotification);
        paint();
        // Checked before the first drag, since a handle x that is NaN would make the drags below
        // meaningless.
        EXPECT_FALSE(std::isnan(view.getStartX()) || std::isnan(view.getEndX())) << c.name;

        // From 500 the pointer goes to 800, then to -200 and then to 2000, so it leaves the view
        // on both sides within one gesture. Positions are not reset between the four presses, so
        // each drag starts from what the last one left.
        for (const float from : {0.0f, 10.0f, 500.0f, 990.0f})
            drag(from, {from + 300.0f, from - 700.0f, 2000.0f});
        EXPECT_FALSE(std::isnan(sample().getStartPosition())) << c.name;
        EXPECT_FALSE(std::isnan(sample().getEndPosition())) << c.name;
        EXPECT_GE(sample().getStartPosition(), 0.0) << c.name;
        EXPECT_LE(sample().getEndPosition(), 1.0) << c.name;
        EXPECT_LE(sample().getStartPosition(), sample().getEndPosition()) << c.name;
    }
}

TEST_F(ThumbnailView, OneSampleFileStillTakesItsHandlesToTheEnds)
{
    showWaveformOf(file(1, "one.wav"));
    waveform().setZoomLeft(0, false);
    waveform().setZoomRight(99);
    sample().setStartPosition(0.0, juce::dontSendNotification);
    sample().setEndPosition(1.0, juce::dontSendNotification);
    paint();
    const auto area = view.getWaveformArea();
    // The press is taken from the painted handle instead of a computed x, so it grabs the handle
    // wherever the view drew it.
    drag(view.getEndX(), {area.getX() + area.getWidth() * 0.5f});
    EXPECT_NEAR(sample().getEndPosition(), 0.5, 0.002);
    // The pointer ends 50 pixels beyond the right edge, but the end handle now stands at 0.5 and
    // the start may not pass it.
    drag(view.getStartX(), {area.getRight() + 50.0f});
    EXPECT_NEAR(sample().getStartPosition(), 0.5, 0.002) << "stopped at the end handle";
}

// Columns of the area where the bright (region) colour draws sound: more than the line of silence.
std::vector<bool> brightColumns(const juce::Image& image, juce::Rectangle<float> area)
{
    std::vector<bool> bright;
    for (int x = (int)area.getX(); x < (int)area.getRight(); ++x)
    {
        // Counts the bright, nearly grey pixels of the column. A thin line of silence stays at ten
        // or fewer, while sound fills more of the height.
        int found = 0;
        for (int y = (int)area.getY(); y < (int)area.getBottom(); ++y)
            if (image.getPixelAt(x, y).getBrightness() > 0.7f && image.getPixelAt(x, y).getSaturation() < 0.2f)
                ++found;
        bright.push_back(found > 10);
    }
    return bright;
}

TEST_F(ThumbnailView, ReversedSampleMirrorsTheWaveformAndKeepsTheHandles)
{
    loadSample(file(48000, "half.wav"));
    waveform().setZoomLeft(0, false);
    waveform().setZoomRight(99);
    sample().setStartPosition(0.0, juce::dontSendNotification);
    sample().setEndPosition(1.0, juce::dontSendNotification);

    const auto forward = paint();
    const float startX = view.getStartX(), endX = view.getEndX();
    sample().setReverse(true);
    const auto reversed = paint();
    // Reversing mirrors only the picture. The handles must keep their x, because the region
    // positions were not changed.
    EXPECT_FLOAT_EQ(view.getStartX(), startX);
    EXPECT_FLOAT_EQ(view.getEndX(), endX);

    const auto area = view.getWaveformArea();
    const auto f = brightColumns(forward, area), r = brightColumns(reversed, area);
    const size_t n = f.size();
    // Counts over the half-open range from..to. The ranges used below skip the outer tenth at each
    // end, where the handles stand, and the band around the middle, where sound meets silence.
    // With 1000 columns each range holds 300, and more than 200 of them must be bright on the side
    // with sound.
    const auto countIn = [](const std::vector<bool>& v, size_t from, size_t to)
    { return (int)std::count(v.begin() + (long)from, v.begin() + (long)to, true); };
    // The sound is in the file's first half: on the left forwards, on the right reversed.
    EXPECT_GT(countIn(f, n / 10, 4 * n / 10), (int)(n / 5));
    EXPECT_EQ(countIn(f, 6 * n / 10, 9 * n / 10), 0);
    EXPECT_GT(countIn(r, 6 * n / 10, 9 * n / 10), (int)(n / 5));
    EXPECT_EQ(countIn(r, n / 10, 4 * n / 10), 0);
}

// x of the play line: the column where the line's light colour shows over the dark background.
int playLineX(const juce::Image& image, juce::Rectangle<float> area)
{
    const int y = (int)(area.getY() + area.getHeight() * 0.05f); // above the waveform's body
    for (int x = (int)area.getX(); x < (int)area.getRight(); ++x)
        if (image.getPixelAt(x, y).getBrightness() > 0.6f && image.getPixelAt(x, y).getSaturation() < 0.1f)
            return x;
    // No column matched, which the preview test reads as no line drawn.
    return -1;
}

TEST_F(ThumbnailView, PlayLineMovesLeftToRightAndRightToLeftWhenReversed)
{
    loadSample(file(48000, "line.wav"));
    waveform().setZoomLeft(0, false);
    waveform().setZoomRight(99);
    sample().setEndPosition(1.0, juce::dontSendNotification);
    sample().setStartPosition(0.0, juce::dontSendNotification);
    sample().prepareToPlay(4800, 48000.0);
    // The line is drawn only while the track is previewed, as the last check of this test shows.
    model.getTrack(0)->setPreviewed(true, 60, 1.0f);

    for (const bool reversed : {false, true})
    {
        sample().setReverse(reversed);
        // Starts the second pass from the beginning of the hit again; otherwise it would continue
        // where the three forward blocks stopped.
        sample().restartHit();
        std::vector<int> xs;
        juce::AudioBuffer<float> block(2, 4800);
        for (int b = 0; b < 3; ++b)
        {
            sample().getNextAudioBlock(juce::AudioSourceChannelInfo(block)); // a tenth of the file each
            // Painted after each block, so each x belongs to the position that block reached.
            const auto image = paint();
            xs.push_back(playLineX(image, view.getWaveformArea()));
        }
        const auto area = view.getWaveformArea();
        for (size_t i = 0; i < xs.size(); ++i)
        {
            // 4800 of 48000 samples is a tenth, so the line is expected at 0.1, 0.2 and 0.3
            // forwards, and at 0.9, 0.8 and 0.7 reversed.
            const float fraction = 0.1f * (float)(i + 1);
            const float expected = area.getX() + area.getWidth() * (reversed ? 1.0f - fraction : fraction);
            EXPECT_NEAR((float)xs[i], expected, 3.0f) << (reversed ? "reversed " : "forwards ") << i;
        }
    }
    model.getTrack(0)->setPreviewed(false, 60, 1.0f);
    EXPECT_EQ(playLineX(paint(), view.getWaveformArea()), -1) << "the line goes with the preview";
}

TEST_F(ThumbnailView, PlayLineTimerRunsOnlyWhileTheShownTrackIsPreviewed)
{
    EXPECT_FALSE(view.isPlayLineTimerRunning()) << "nothing previewed at construction";
    // The view shows getTrack(0), so a preview on getTrack(1) must not start its timer.
    model.getTrack(1)->setPreviewed(true, 60, 1.0f);
    EXPECT_FALSE(view.isPlayLineTimerRunning()) << "another track";
    model.getTrack(0)->setPreviewed(true, 60, 1.0f);
    EXPECT_TRUE(view.isPlayLineTimerRunning());
    EXPECT_TRUE(view.isPreviewing());
    model.getTrack(0)->setPreviewed(false, 60, 1.0f);
    EXPECT_FALSE(view.isPlayLineTimerRunning());
    EXPECT_FALSE(view.isPreviewing());
}

TEST_F(ThumbnailView, LockedParametersAndTheAllTabIgnoreTheMouse)
{
    loadSample(file(4800, "short.wav"));
    waveform().setZoomLeft(0, false);
    waveform().setZoomRight(99);
    sample().setEndPosition(0.8, juce::dontSendNotification);
    sample().setStartPosition(0.2, juce::dontSendNotification);
    paint();
    for (const bool lockInsteadOfAll : {true, false})
    {
        if (lockInsteadOfAll)
            sample().setLockParams(true);
        else
        {
            // The lock is lifted again so that the second pass shows the ALL tab refusing the
            // mouse by itself.
            sample().setLockParams(false);
            model.setSelectedTrack(0);
        }
        const auto head = model.getActionManager().getHead();
        drag(view.getStartX(), {view.getStartX() + 100.0f});
        // The tolerance is far tighter than in the drag tests because the stored value must not be
        // touched at all.
        EXPECT_NEAR(sample().getStartPosition(), 0.2, 1e-9);
        // Unlike a dragged press that misses both handles, an ignored press leaves not even an
        // empty step.
        EXPECT_EQ(sequencer_test::stepsSince(model.getActionManager(), head), 0);
    }
}

TEST_F(ThumbnailView, DropLoadsTheFileIntoTheSelectedTrackAsOneStep)
{
    const auto wav = file(4800, "dropped.wav");
    EXPECT_TRUE(view.isInterestedInFileDrag({wav.getFullPathName()}));
    // The text file is never written here; only its path is offered.
    EXPECT_FALSE(view.isInterestedInFileDrag({temp.file("notes.txt").getFullPathName()}));

    model.setSelectedTrack(0);
    auto head = model.getActionManager().getHead();
    view.filesDropped({wav.getFullPathName()}, 10, 10);
    EXPECT_EQ(sequencer_test::stepsSince(model.getActionManager(), head), 0) << "ALL: nothing happens";

    // Selection 3 is getTrack(2), since 0 stands for ALL.
    model.setSelectedTrack(3);
    head = model.getActionManager().getHead();
    view.filesDropped({wav.getFullPathName()}, 10, 10);
    auto& third = model.getTrack(2)->getSample();
    // The drop returns before the file is loaded, so the file and the step count are checked only
    // after the wait.
    ASSERT_TRUE(sample_test::waitUntil([&] { return third.isLoaded(); }));
    EXPECT_EQ(third.getFile().file, wav);
    EXPECT_EQ(sequencer_test::stepsSince(model.getActionManager(), head), 1);
}
} // namespace

// The mixer strip and the level meter: each meter bar follows its own channel of a processed block
// (silence on one side included) and repaints only what moved, pan texts both ways, the fader's undo
// steps and host gestures.
#include <gtest/gtest.h>

#include "engine/SampleTestAudio.h"
#include "state/KXExposedParameter.h"
#include "state/KXProcessor.h"
#include "support/tables/KXColourTables.h"
#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "ui/sequencer/KXVolumeChannelView.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::mouseEvent;

namespace
{
// One real processor per test, with its model reached through it. The pointer is null until
// build() runs, so each test calls build() before it touches model().
struct VolumeViews : ::testing::Test
{
    // The settings are one object shared by the whole process, so this is set before a processor
    // exists.
    void SetUp() override { KXAppSettings::instance().autosaveRemix = false; }

    // JUCE's AudioProcessor constructor reads the wrapper type, so it has to be set before the
    // processor is made. It goes back to undefined straight afterwards, so that a processor built
    // later is not taken for a plug-in.
    void build(bool plugin)
    {
        if (plugin)
            juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<KXProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    }

    KXManager& model() { return processor->getManager(); }

    // Members are destroyed in reverse order: declared first, the folder outlives the processor
    // that may still be using a file in it.
    sample_test::TempFolder temp;
    std::unique_ptr<KXProcessor> processor;
};

// A bar's height in pixels at column x, counted from the bottom.
int barHeight(const juce::Image& image, int x)
{
    // Counting stops at the first fully transparent pixel, so a bar that does not touch the bottom
    // edge counts as 0, and a faint pixel counts as much as a solid one.
    int h = 0;
    for (int y = image.getHeight() - 1; y >= 0 && image.getPixelAt(x, y).getAlpha() != 0; --y)
        ++h;
    return h;
}

TEST_F(VolumeViews, EachMeterBarFollowsItsOwnChannelWithSilenceOnTheLeft)
{
    build(false);
    // Track 1 sounds on the right only; every other track is silent.
    juce::AudioBuffer<float> audio(2, 48000);
    audio.clear();
    // The fixed seed gives the same noise on every run, with samples from -0.5 up to just under
    // 0.5. Channel 0 keeps the zeros from clear().
    juce::Random random(7);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(1, i, random.nextFloat() - 0.5f);
    auto& track = *model().getTrack(0);
    track.getSample().loadFile(vek::File(sample_test::writeWav(temp.file("right.wav"), audio, 48000.0)), false);
    // The sample may not be ready when loadFile returns, so the test waits here; without a loaded
    // sample the peak checks below would mean nothing.
    ASSERT_TRUE(sample_test::waitUntil([&] { return track.getSample().isLoaded(); }));
    for (uint8_t s = 0; s < NumSteps; ++s)
        track.setStepActive(s, true);
    // With every step of the other tracks off, the output peaks come from the first track alone,
    // which lets the master meter be checked against the same silent left side.
    for (int t = 1; t < NumTracks; ++t)
        for (uint8_t s = 0; s < NumSteps; ++s)
            model().getTrack(t)->setStepActive(s, false);

    processor->getTransport().setSyncToHost(false, false);
    processor->prepareToPlay(48000.0, 512);
    juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    processor->getTransport().setPlaying(true, false, true);
    // Eight blocks of 512 frames are 4096 frames, about 85 ms at 48 kHz. No block runs after this
    // loop, so the peaks stand still while the meters are compared with them.
    for (int b = 0; b < 8; ++b)
    {
        midi.clear();
        processor->processBlock(buffer, midi);
    }
    ASSERT_EQ(track.peakLeft.load(), 0.0f);
    ASSERT_GT(track.peakRight.load(), 0.05f);
    ASSERT_EQ(processor->getOutputPeakLeft(), 0.0f);
    ASSERT_GT(processor->getOutputPeakRight(), 0.05f);

    for (const uint8_t channel : {(uint8_t)0, KXVolumeMeterView::masterChannel})
    {
        KXVolumeMeterView meter(model(), channel, false);
        meter.setBounds(0, 0, 50, 100);
        // A new meter starts at zero and one poll covers half the distance to the peak, hence the
        // factor 0.5 expected below.
        meter.pollLevels();
        EXPECT_EQ(meter.getLevels()[0], 0.0f) << (int)channel;
        EXPECT_GT(meter.getLevels()[1], 0.0f) << (int)channel;
        EXPECT_FLOAT_EQ(meter.getLevels()[1],
                        0.5f * (channel == 0 ? track.peakRight.load() : processor->getOutputPeakRight()))
            << "half-way towards the newest peak";

        const auto image = testing_support::paintToImage(meter);
        // At a width of 50 each bar is 17 pixels wide, the left from x 0 and the right from x 33,
        // so columns 2 and 47 lie well inside one bar each.
        EXPECT_EQ(barHeight(image, 2), 0) << "the silent left bar stays empty";
        EXPECT_GT(barHeight(image, 47), 0) << "the right bar shows its own level";
    }
}

TEST_F(VolumeViews, QuietLevelsDrawEmptyBars)
{
    build(false);
    auto& track = *model().getTrack(2);
    // The peaks are stored by hand and no audio is processed, so nothing overwrites them before
    // the poll.
    track.peakLeft.store(0.015f);
    track.peakRight.store(0.6f);
    KXVolumeMeterView meter(model(), 2, true);
    meter.setBounds(0, 0, 100, 100);
    meter.pollLevels(); // 0.0075 and 0.3
    const auto image = testing_support::paintToImage(meter);
    EXPECT_EQ(barHeight(image, 5), 0) << "below 0.01 counts as nothing";
    // The level 0.3 of a height of 100 gives 30 rows. The left level of 0.0075 would be under one
    // row, and the threshold leaves out even a faint trace of it.
    EXPECT_EQ(barHeight(image, 95), 30);
}

// Every 20 ms tick repaints only the rows between a bar's old and new top, in that bar's column;
// a colour change repaints the whole meter, a still level nothing.
TEST_F(VolumeViews, ATickRepaintsOnlyTheChangedStripOfABar)
{
    build(false);
    auto& track = *model().getTrack(2);
    track.peakLeft.store(0.0f);
    track.peakRight.store(0.0f);
    KXVolumeMeterView meter(model(), 2, false);
    meter.setBounds(0, 0, 50, 64); // bars 17 pixels wide, 64 high

    // refresh() polls the levels and returns the region to repaint, so the regions can be checked
    // without a window or a timer.
    EXPECT_EQ(meter.refresh().getBounds(), meter.getLocalBounds()) << "the first tick paints it whole";
    EXPECT_TRUE(meter.refresh().isEmpty()) << "silence stays as it is";

    // Levels move half-way to the peak with each tick; these peaks keep the heights whole pixels.
    struct Tick
    {
        float peakLeft, peakRight;
        std::vector<juce::Rectangle<int>> repainted;
    };
    // The left level runs 0.5, 0.75, 0.875, 0.9375, 0.46875, which times 64 is 32, 48, 56, 60 and
    // 30 pixels. A strip starts at the higher of the two tops: falling from 60 to 30 moves the top
    // from y 4 to y 34, so rows 4 to 33 are repainted. The last tick moves the left bar by 0.2
    // pixels, and the right peak equals the level already reached.
    const std::vector<Tick> ticks = {
        {1.0f, 0.0f, {{0, 32, 17, 32}}},                 // left to 32 pixels: its bottom rows
        {1.0f, 0.0f, {{0, 16, 17, 16}}},                 // 48: the rows above
        {1.0f, 0.5f, {{0, 8, 17, 8}, {33, 48, 17, 16}}}, // 56, and the right bar to 16
        {1.0f, 0.5f, {{0, 4, 17, 4}, {33, 40, 17, 8}}},  // 60 and 24
        {0.0f, 0.5f, {{0, 4, 17, 30}, {33, 36, 17, 4}}}, // falling to 30; 28
        {0.475f, 0.4375f, {}},                           // under a quarter pixel: nothing
    };
    for (size_t i = 0; i < ticks.size(); ++i)
    {
        track.peakLeft.store(ticks[i].peakLeft);
        track.peakRight.store(ticks[i].peakRight);
        const auto repainted = meter.refresh();
        // Comparing lists rather than total bounds also proves that the gap between the bars is
        // left out, and it fixes the order, left before right.
        EXPECT_EQ(std::vector<juce::Rectangle<int>>(repainted.begin(), repainted.end()), ticks[i].repainted)
            << "tick " << i << ": " << repainted.getBounds().toString();
    }

    // The modulo wraps the last colour to the first, so the index stays valid and always differs
    // from the old one while there is more than one colour.
    track.setColourIndex((uint8_t)((track.getColourIndex() + 1) % kx::NumTrackColours));
    EXPECT_EQ(meter.refresh().getBounds(), meter.getLocalBounds()) << "a new colour repaints it whole";
}

TEST(VolumeChannelView, PanTextsRunFromL50ThroughCToR50)
{
    // The value is shown as a whole number, and what comes to zero has no side: 0.4 reads "C", not
    // "R0".
    const std::vector<std::pair<double, juce::String>> shown = {{-12.0, "L12"}, {0.0, "C"}, {7.0, "R7"},
                                                                {-50.0, "L50"}, {50.0, "R50"}, {0.4, "C"}};
    for (const auto& [value, text] : shown)
        EXPECT_EQ(KXVolumeChannelView::panToText(value), text) << value;

    // Only an L turns the sign. A bare number counts as right, R leaves a typed minus alone, so
    // "R-3" is -3, and a text without digits gives the centre.
    const std::vector<std::pair<juce::String, double>> typed = {{"R5", 5.0},  {"L5", -5.0}, {"C", 0.0},
                                                                {"7", 7.0},   {"L12", -12.0}, {"L", 0.0},
                                                                {"R-3", -3.0}, {"", 0.0}};
    for (const auto& [text, value] : typed)
        EXPECT_EQ(KXVolumeChannelView::textToPan(text), value) << text;
}

TEST_F(VolumeViews, DoubleClickResetsTheVolumeAsOneUndoStep)
{
    build(false);
    auto& track = *model().getTrack(3);
    track.setVolume(0.3f, true, false);
    KXVolumeChannelView strip(model(), 3);
    strip.setBounds(0, 0, 80, 600);
    auto& actions = model().getActionManager();
    // The head is taken after the volume was set up, so only steps made by the double click are
    // counted.
    const auto head = actions.getHead();
    // The strip's own handler is called, with the fader as the event's component.
    strip.mouseDoubleClick(mouseEvent(*strip.volumeSlider, {40.0f, 300.0f}, {40.0f, 300.0f}, 2));
    EXPECT_FLOAT_EQ(track.getVolume(), 0.9f);
    EXPECT_NEAR(strip.volumeSlider->getValue(), 0.9, 1e-9) << "the fader follows the model";
    EXPECT_EQ(sequencer_test::stepsSince(actions, head), 1);
    // Component IDs count tracks from 1, the model from 0: index 3 is "Track 4".
    EXPECT_EQ(strip.panSlider->getComponentID(), "Pan Track 4");
    EXPECT_EQ(strip.volumeSlider->getComponentID(), "Volume Track 4");
}

TEST_F(VolumeViews, SoloFromTheStripIsOneStepAndFollowsTheModel)
{
    build(false);
    KXVolumeChannelView strip(model(), 2);
    auto& actions = model().getActionManager();
    const auto head = actions.getHead();
    strip.soloButton->triggerClick();
    // triggerClick() only posts a message, so the click happens while the loop runs here.
    testing_support::runMessagesFor(10);
    EXPECT_TRUE(model().getTrack(2)->isSolo());
    EXPECT_EQ(sequencer_test::stepsSince(actions, head), 1);
    // This change comes from the model's side, and the button must follow without a message loop
    // run in between.
    model().getTrack(2)->setSolo(false, true, false, false);
    EXPECT_FALSE(strip.soloButton->getToggleState());
    model().getTrack(5)->setMute(true, true, false, false);
    EXPECT_FALSE(strip.muteButton->getToggleState()) << "another track's news";
}

// Counts what a host would hear: value changes, and the start and end of each gesture separately,
// so that an unbalanced pair shows.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++values; }
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    int values = 0, begins = 0, ends = 0;
};

// With host parameters (a plug-in) the drag is one gesture; without them (a model of its own, as in
// the standalone application) there is none to make and the drag is still one undo step.
TEST_F(VolumeViews, AFaderDragIsOneUndoStepAndOneHostGesture)
{
    build(true);
    sequencer_test::Model standalone;
    for (auto* m : {&model(), &standalone.model})
    {
        KXVolumeChannelView strip(*m, 1);
        strip.setBounds(0, 0, 80, 600);
        auto& slider = *strip.volumeSlider;
        GestureCounter counter;
        auto* parameter = m->getControlsManager().getHostParameter(TrackVolumeParameter + 1);
        // Only the plug-in model has a host parameter. Asserting it for both keeps the gesture
        // checks below from being skipped unnoticed.
        ASSERT_EQ(parameter != nullptr, m == &model());
        if (parameter != nullptr)
            parameter->addListener(&counter);

        auto& actions = m->getActionManager();
        const auto head = actions.getHead();
        // y grows downwards, so the five moves from 200 to 150 push the fader up.
        const juce::Point<float> press{40.0f, 200.0f};
        slider.mouseDown(mouseEvent(slider, press, press));
        for (int i = 1; i <= 5; ++i)
            slider.mouseDrag(mouseEvent(slider, press.translated(0.0f, -10.0f * (float)i), press));
        slider.mouseUp(mouseEvent(slider, press.translated(0.0f, -50.0f), press));

        EXPECT_GT(m->getTrack(1)->getVolume(), 0.9f);
        EXPECT_EQ(sequencer_test::stepsSince(actions, head), 1);
        if (parameter != nullptr)
        {
            EXPECT_EQ(counter.begins, 1);
            EXPECT_EQ(counter.ends, 1);
            // Only a lower bound, since the test does not depend on every move being reported
            // separately.
            EXPECT_GE(counter.values, 2) << "the host hears the moves inside the one gesture";
            EXPECT_FALSE(dynamic_cast<KXControlsManager::ExposedParameter*>(parameter)->inGesture.load());
            // The parameter belongs to the processor and outlives the counter, which dies at the
            // end of this pass; left registered, it would be a dangling listener.
            parameter->removeListener(&counter);
        }
    }
}

TEST_F(VolumeViews, MasterStripShowsTheMasterAndNoTrackControls)
{
    build(false);
    KXVolumeChannelView strip(model(), KXVolumeMeterView::masterChannel);
    strip.setBounds(0, 0, 80, 600);
    // The master strip has no solo button or pan slider at all, so code handling strips in general
    // has to test these pointers.
    EXPECT_EQ(strip.soloButton, nullptr);
    EXPECT_EQ(strip.panSlider, nullptr);
    EXPECT_EQ(strip.volumeSlider->getComponentID(), "Volume Master ");
    model().setMasterVolume(0.25f, false);
    EXPECT_NEAR(strip.volumeSlider->getValue(), 0.25, 1e-6);
    model().getTrack(0)->setVolume(0.1f, true, false);
    EXPECT_NEAR(strip.volumeSlider->getValue(), 0.25, 1e-6) << "a master strip ignores the tracks";
}
} // namespace

// The mixer page: nine strips that follow the model and make one host gesture per fader drag, its
// layout, and RESET as one undo step.
#include <gtest/gtest.h>

#include "state/KXExposedParameter.h"
#include "state/KXProcessor.h"
#include "testing/MessageLoop.h"
#include "ui/controls/KXVolumeMixerPanel.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::mouseEvent;

namespace
{
// Builds a processor and a mixer panel on its model for each test. The panel works on the model
// that the processor hands out, so it is created last and released first.
struct MixerPanel : ::testing::Test
{
    void SetUp() override
    {
        KXAppSettings::instance().autosaveRemix = false;
        // A processor takes its wrapper type from this setting while it is constructed, so the
        // type is set just before and put back right after; otherwise processors created later
        // would count as VST3 too.
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<KXProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        panel = std::make_unique<KXVolumeMixerPanel>(model());
        panel->setBounds(0, 0, 1000, 300);
    }

    void TearDown() override
    {
        panel.reset();
        processor.reset();
    }

    KXManager& model() { return processor->getManager(); }

    // Channel 0..7 a track, 8 the master.
    float volumeOf(int channel) { return channel < NumTracks ? model().getTrack(channel)->getVolume() : model().masterVolume.load(); }

    std::unique_ptr<KXProcessor> processor;
    std::unique_ptr<KXVolumeMixerPanel> panel;
};

// Counts how often a parameter's gesture begins and ends; a drag has to give one of each, however
// many moves it has.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begins : ends); }
    int begins = 0, ends = 0;
};
} // namespace

TEST_F(MixerPanel, LaysOutEightTrackStripsTheMasterAndReset)
{
    // The strips stand edge to edge, 63 apart: the last track begins at 188 + 63 * 7 = 629 and
    // ends at 692, which leaves 65 before the master at 757.
    for (int n = 0; n < NumTracks; ++n)
        EXPECT_EQ(panel->channelViews[(size_t)n]->getBounds(), juce::Rectangle<int>(188 + 63 * n, 41, 63, 240)) << n;
    EXPECT_EQ(panel->channelViews[NumTracks]->getBounds(), juce::Rectangle<int>(757, 41, 63, 240));
    EXPECT_EQ(panel->resetButton->getBounds(), juce::Rectangle<int>(831, 250, 70, 15));
    EXPECT_EQ(panel->channelViews[NumTracks]->getComponentID(), "Volume Master ");
    EXPECT_EQ(panel->resetButton->getComponentID(), "Reset Mixer");
}

TEST_F(MixerPanel, EveryStripFollowsTheModelAndDragsAsOneHostGesture)
{
    for (int channel = 0; channel < KXVolumeMixerPanel::numChannels; ++channel)
    {
        SCOPED_TRACE(channel);
        const bool master = channel == NumTracks;
        if (master)
            model().setMasterVolume(0.25f, false);
        else
            model().getTrack(channel)->setVolume(0.25f, true, false);
        // The change reaches the slider through the message loop, so its value is read only after
        // messages have run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        auto& slider = *panel->channelViews[(size_t)channel]->volumeSlider;
        EXPECT_NEAR(slider.getValue(), 0.25, 1e-6) << "the strip follows the model";

        // Track volumes have consecutive parameter numbers in track order; the master has one of
        // its own.
        auto* parameter = model().getControlsManager().getHostParameter(
            master ? (int)MasterVolumeParameter : (int)TrackVolumeParameter + channel);
        ASSERT_NE(parameter, nullptr);
        GestureCounter counter;
        parameter->addListener(&counter);
        const juce::Point<float> press{slider.getWidth() / 2.0f, slider.getHeight() * 0.6f};
        slider.mouseDown(mouseEvent(slider, press, press));
        // Four moves of 8 pixels each end 32 above the press, where the button is released.
        for (int i = 1; i <= 4; ++i)
            slider.mouseDrag(mouseEvent(slider, press.translated(0.0f, -8.0f * (float)i), press));
        slider.mouseUp(mouseEvent(slider, press.translated(0.0f, -32.0f), press));
        // counter is local to this iteration, so it must be off the parameter's listener list
        // before it goes.
        parameter->removeListener(&counter);
        EXPECT_EQ(counter.begins, 1);
        EXPECT_EQ(counter.ends, 1);
        EXPECT_NE(volumeOf(channel), 0.25f) << "the drag moved this channel";
    }
}

TEST_F(MixerPanel, ResetPutsEveryVolumeAndPanBackInOneUndoStep)
{
    for (const int t : {1, 4, 6})
    {
        model().getTrack(t)->setVolume(0.3f, true, false);
        model().getTrack(t)->setPan((int8_t)-20, true, false);
    }
    model().setMasterVolume(0.5f, false);
    auto& actions = model().getActionManager();
    // Taken after the set-up edits, so that only steps added by the reset are counted.
    const auto head = actions.getHead();
    panel->resetButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    for (int t = 0; t < NumTracks; ++t)
    {
        EXPECT_FLOAT_EQ(model().getTrack(t)->getVolume(), 0.9f);
        EXPECT_EQ(model().getTrack(t)->getPan(), 0);
    }
    EXPECT_FLOAT_EQ(model().masterVolume.load(), 0.9f);
    EXPECT_EQ(sequencer_test::stepsSince(actions, head), 1);
    // A single undo has to bring back the tracks and the master together, since seven changed
    // values went into the one step.
    actions.undo();
    EXPECT_FLOAT_EQ(model().getTrack(4)->getVolume(), 0.3f);
    EXPECT_FLOAT_EQ(model().masterVolume.load(), 0.5f);
}

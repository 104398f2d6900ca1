// The complexity slider: its value reaches the model and the label, values pushed in show without
// being written back, the layout shares, the track band and thumb, and the disabled look.
#include "ui/shell/KXComplexitySlider.h"

#include <gtest/gtest.h>

#include "engine/track/KXPlayhead.h"
#include "state/KXManager.h"
#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "ui/shell/ShellTestSupport.h"

using testing_support::mouseAt;
using testing_support::runMessagesFor;

namespace
{
// The model refers to the playhead and the control to the model, so the members are declared in
// that order. The recorder is destroyed first, which is why the destructor takes it off the model
// beforehand.
class ComplexitySlider : public ::testing::Test
{
protected:
    struct Recorder : KXManager::Listener
    {
        void globalComplexityChanged(uint8_t v) override { values.push_back(v); }
        std::vector<int> values;
    };

    // The layout numbers further down all rest on this size of 200 by 30.
    ComplexitySlider()
    {
        control.setSize(200, 30);
        model.addListener(&recorder);
    }
    ~ComplexitySlider() override { model.removeListener(&recorder); }

    KXPlayhead playhead;
    KXManager model{playhead};
    KXComplexitySlider control{model};
    Recorder recorder;
};
} // namespace

TEST_F(ComplexitySlider, DraggingWritesWholePercentsToTheModelWithoutAnUndoStep)
{
    auto& slider = control.getSlider();
    const float w = (float)slider.getWidth();
    struct Case
    {
        float fromX, toX;
        int expected;
    };
    // The framework's linear slider leaves a small margin at each end: past the ends is 0 and 100.
    const Case cases[] = {{w * 0.5f, -40.0f, 0}, {10.0f, w + 40.0f, 100}, {w - 1.0f, w * 0.5f, 50}};
    const bool couldUndo = model.getActionManager().canUndo();
    // Each case starts where the value has to change, and the cases run on the same control, one
    // after the other.
    for (const auto& c : cases)
    {
        slider.mouseDown(mouseAt(slider, {c.fromX, 15.0f}));
        for (int i = 1; i <= 4; ++i)
        {
            // Four equal moves, the last at the target. From the middle of a 182-pixel slider to
            // -40 these are x 58.25, 25.5, -7.25 and -40, so the drag passes the end before it
            // stops.
            const float x = c.fromX + (c.toX - c.fromX) * (float)i / 4.0f;
            slider.mouseDrag(mouseAt(slider, {x, 15.0f}, {c.fromX, 15.0f}));
        }
        slider.mouseUp(mouseAt(slider, {c.toX, 15.0f}, {c.fromX, 15.0f}));
        // Lets pending notifications arrive before the model and the label are read.
        runMessagesFor(5);
        EXPECT_NEAR((int)model.getGlobalComplexityPercentage(), c.expected, 1) << c.toX;
        EXPECT_EQ(control.getValueLabel().getText(), juce::String(model.getGlobalComplexityPercentage()) + "%");
        EXPECT_EQ(slider.getValue(), std::floor(slider.getValue())) << "whole percents only";
    }
    EXPECT_EQ(model.getActionManager().canUndo(), couldUndo) << "complexity is a setting, not an undo step";
    EXPECT_FALSE(recorder.values.empty()) << "other views hear of the change";
}

TEST_F(ComplexitySlider, APushedValueShowsAndIsNotWrittenAgain)
{
    model.setGlobalComplexityPercentage(40, false, false);
    // Cleared after the model was set, so that anything recorded later can only come from the
    // slider.
    recorder.values.clear();
    EXPECT_EQ(control.getValueLabel().getText(), "0%") << "until the control strip pushes the value";
    // The notification is asynchronous: the label changes only once messages run below.
    control.getSlider().setValue(40.0, juce::sendNotificationAsync);
    runMessagesFor(20);
    EXPECT_EQ(control.getValueLabel().getText(), "40%");
    EXPECT_TRUE(recorder.values.empty()) << "the model ignores its own value";
}

TEST_F(ComplexitySlider, LayoutAndLookFollowTheShares)
{
    EXPECT_EQ(control.getComponentID(), "Complexity");
    EXPECT_EQ(control.getSlider().getBounds(), juce::Rectangle<int>(0, 0, 182, 30));
    // The slider takes 182 of the 200 pixels. The label sits in the remaining 18, inset by 3 on
    // every side, which leaves 12 by 24.
    EXPECT_EQ(control.getValueLabel().getBounds(), juce::Rectangle<int>(185, 3, 12, 24));
    EXPECT_NEAR(control.getValueLabel().getFont().getHeight(), 11.4f, 0.01f);

    // A 30-pixel slider: band from y 11.25, 7.5 high; thumb 15.6 across, centred at y 15.
    auto& slider = control.getSlider();
    slider.setValue(50.0, juce::dontSendNotification);
    const auto image = testing_support::paintToImage(slider);
    // The slider is asked for the position, because the framework's margin at the ends shifts it
    // from a plain share of the width.
    const int thumbX = juce::roundToInt(slider.getPositionOfValue(50.0));
    EXPECT_EQ(image.getPixelAt(thumbX, 15), juce::Colour(0xffc9ccdb));
    // The thumb reaches from y 7.2 to 22.8, so y 9 is inside it and outside the band, while y 4 is
    // clear of both.
    EXPECT_EQ(image.getPixelAt(thumbX, 9), juce::Colour(0xffc9ccdb)) << "radius 7.8";
    EXPECT_EQ(image.getPixelAt(thumbX, 4).getAlpha(), 0) << "above the thumb";
    EXPECT_GT(image.getPixelAt(thumbX - 30, 15).getAlpha(), 0) << "lit band left of the thumb";
    EXPECT_GT(image.getPixelAt(thumbX + 30, 15).getAlpha(), 0) << "dark band right of it";
    // Both sides are painted, so only a difference in colour shows that the band is split at the
    // thumb.
    EXPECT_NE(image.getPixelAt(thumbX - 30, 15), image.getPixelAt(thumbX + 30, 15));
    EXPECT_EQ(image.getPixelAt(thumbX + 30, 10).getAlpha(), 0) << "the band starts at 11.25";
}

TEST_F(ComplexitySlider, ADisabledParentHalvesTheOpacity)
{
    juce::Component parent;
    // The parent goes before the fixture's control; a JUCE component detaches its children when
    // destroyed and does not delete them.
    parent.addAndMakeVisible(control);
    parent.setEnabled(false);
    // The control itself was never disabled, so it has to react to the state it inherits, and it
    // must return to full opacity afterwards.
    EXPECT_NEAR(control.getAlpha(), 0.5f, 0.01f);
    parent.setEnabled(true);
    EXPECT_FLOAT_EQ(control.getAlpha(), 1.0f);
}

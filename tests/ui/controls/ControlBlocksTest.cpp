/*
 * Exercises four small controls on their own: a repeated delayed call, a drop shadow, an indicator
 * lamp and a control panel button. The repeated call depends on the message loop, so its test runs
 * messages until the control reports that it has stopped. The other controls are painted into
 * images and judged by single pixels, chosen from the geometry of the shape. The shadow also takes
 * its drop from the height of its parent window, so it is tested inside one.
 */
#include <gtest/gtest.h>

#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "ui/controls/KXControlPanelButton.h"
#include "ui/controls/KXIndicatorLamp.h"
#include "ui/controls/KXMultiCallAfterDelay.h"
#include "ui/controls/KXShadow.h"
#include "ui/shell/KXDefaultLAF.h"

using testing_support::runMessagesUntil;

TEST(MultiCallAfterDelay, CallsTheGivenNumberOfTimesAndRestartsWhenArmedAgain)
{
    KXMultiCallAfterDelay multi;
    int calls = 0;
    multi.call([&] { ++calls; }, 5, 8);
    ASSERT_TRUE(runMessagesUntil([&] { return !multi.isRunning(); }));
    EXPECT_EQ(calls, 8);

    // Armed again from outside after the fourth call: eight more.
    calls = 0;
    multi.call([&] { ++calls; }, 20, 8);
    ASSERT_TRUE(runMessagesUntil([&] { return calls >= 4; }));
    // Arming again replaces the run in progress: 4 calls made plus 8 new ones give 12. An ignored
    // second call would end at 8, and two runs side by side at 16.
    multi.call([&] { ++calls; }, 20, 8);
    ASSERT_TRUE(runMessagesUntil([&] { return !multi.isRunning(); }));
    EXPECT_EQ(calls, 12);

    multi.call({}, 5, 8); // nothing to call: the first tick stops it
    ASSERT_TRUE(runMessagesUntil([&] { return !multi.isRunning(); }, 200));
}

TEST(KXShadow, PaintsOnlyWhatItHasAndFallsByOnePercentOfTheWindow)
{
    juce::Component window;
    window.setSize(1024, 768);
    KXShadow clear(juce::Colours::transparentBlack), solid(juce::Colour(0xff202020));
    window.addAndMakeVisible(clear);
    window.addAndMakeVisible(solid);
    clear.setBounds(0, 0, 100, 100);
    solid.setBounds(0, 0, 100, 100);
    // One per cent of 768 is 7.68, cut down to 7 whole pixels.
    EXPECT_EQ(clear.shadow.offset, juce::Point<int>(0, 7));
    // Both start as true, so a false afterwards can only have been written by the component.
    bool self = true, children = true;
    clear.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);

    // With a transparent colour and an empty path there is nothing to draw, neither fill nor
    // shadow.
    EXPECT_TRUE(testing_support::isClear(testing_support::paintToImage(clear)));
    EXPECT_EQ(testing_support::paintToImage(solid).getPixelAt(50, 50), juce::Colour(0xff202020));

    clear.path.addRoundedRectangle(20.0f, 20.0f, 60.0f, 30.0f, 8.0f);
    const auto image = testing_support::paintToImage(clear);
    // The shape ends at row 50 and its shadow falls 7 pixels further, so row 55 lies outside the
    // shape but inside the shadow.
    EXPECT_GT(image.getPixelAt(50, 55).getAlpha(), 0) << "the shadow shows below the shape";
}

TEST(KXShadow, KeepsItsBlurredShadowUntilTheShapeOrTheWindowHeightChanges)
{
    juce::Component window;
    window.setSize(1024, 768);
    KXShadow shadow(juce::Colours::transparentBlack);
    window.addAndMakeVisible(shadow);
    shadow.setBounds(0, 0, 200, 200);
    shadow.path.addRoundedRectangle(20.0f, 20.0f, 60.0f, 30.0f, 8.0f);
    testing_support::paintToImage(shadow);
    testing_support::paintToImage(shadow);
    EXPECT_EQ(shadow.shadow.getRenderCount(), 1) << "an unchanged shadow is not blurred again";

    // The owner's layout moves the shape: its shadow follows and none is left where it was.
    shadow.path.clear();
    shadow.path.addRoundedRectangle(110.0f, 110.0f, 60.0f, 30.0f, 8.0f);
    const auto moved = testing_support::paintToImage(shadow);
    EXPECT_EQ(shadow.shadow.getRenderCount(), 2);
    // The moved shape covers rows 110 to 140, so row 150 can only be shaded by the shadow and its
    // blur. The point (50, 40) lies inside the old shape's place.
    EXPECT_GT(moved.getPixelAt(140, 150).getAlpha(), 0);
    EXPECT_EQ(moved.getPixelAt(50, 40).getAlpha(), 0) << "a stale shadow where the shape was";

    // A taller window lets it fall further: one per cent of 1536 is 15 pixels, not 7.
    const auto lowestShadedRow = [](const juce::Image& image)
    {
        int lowest = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt(140, y).getAlpha() > 0)
                lowest = y;
        return lowest;
    };
    window.setSize(1024, 1536);
    shadow.setBounds(0, 0, 200, 220); // the owner lays it out again
    const auto lower = testing_support::paintToImage(shadow);
    EXPECT_EQ(shadow.shadow.getRenderCount(), 3);
    // The shape itself has not moved, so the lowest row shifts by the difference of the two
    // offsets alone: 15 - 7 = 8.
    EXPECT_EQ(lowestShadedRow(lower), lowestShadedRow(moved) + 8);
}

TEST(IndicatorLamp, ATransparentColourDrawsTheAccentLampAndAnOpaqueOneItsOwn)
{
    const auto lampCentre = [](juce::Colour colour)
    {
        juce::Image image(juce::Image::ARGB, 40, 40, true);
        juce::Graphics g(image);
        drawIndicatorLamp(g, colour, {0.0f, 0.0f, 40.0f, 40.0f});
        return image.getPixelAt(20, 24);
    };
    // Transparent stands for "no colour of its own", so the lamp must come out in the accent
    // colour, not invisible. The bounds are loose because shading may alter the exact value.
    const auto accent = lampCentre(juce::Colours::transparentBlack);
    EXPECT_GT(accent.getRed(), 240);
    EXPECT_LT(accent.getGreen(), 140);

    const auto green = lampCentre(juce::Colour(0xff00ff00));
    EXPECT_GT(green.getGreen(), 200);
    EXPECT_LT(green.getRed(), 80);
}

TEST(ControlPanelButton, WithoutAShapedBackgroundOnlyTheCaptionChanges)
{
    KXDefaultLAF look;
    KXControlPanelButton plain(false), pill(true);
    for (auto* b : {&plain, &pill})
    {
        b->setLookAndFeel(&look);
        b->setSize(80, 30);
        // Both are switched on, the state in which the pill shows its background. The plain one
        // gets no caption here, so its image must stay empty.
        b->setToggleState(true, juce::dontSendNotification);
    }
    EXPECT_TRUE(testing_support::isClear(testing_support::paintToImage(plain)));
    EXPECT_EQ(testing_support::paintToImage(pill).getPixelAt(40, 15), juce::Colour(0xff474963));
    EXPECT_EQ(pill.cornerRadius, 50.0f);
    plain.setLookAndFeel(nullptr);
    pill.setLookAndFeel(nullptr);
}

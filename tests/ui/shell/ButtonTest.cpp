/*
 * Drives the text and drawable buttons without a window: state is set directly, the button is
 * painted into an image or asked for its bounds, and single pixels or rectangles are compared.
 * Mouse tests call the handlers themselves with an event from pressOn, so a click needs no message
 * loop. The long press does need one, because it fires only while messages run.
 */
#include "ui/shell/KXButton.h"

#include <gtest/gtest.h>

#include "testing/MessageLoop.h"
#include "testing/Pixels.h"

using testing_support::isClear;
using testing_support::paintToImage;

namespace
{
juce::MouseEvent pressOn(juce::Component& c)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {2.0f, 2.0f}, {}, 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &c, &c, now, {2.0f, 2.0f}, now, 1, false);
}
} // namespace

TEST(Buttons, OnlyAnOpaqueColourFillsTheBackgroundInTheColourOfItsState)
{
    // A see-through normal colour switches the fill off in both states, so the red set for the on
    // state must not appear although the button is on.
    KXTextButton clear(juce::Colours::transparentBlack);
    clear.backgroundOnColour = juce::Colours::red;
    clear.setSize(40, 20);
    clear.setToggleState(true, juce::dontSendNotification);
    EXPECT_FALSE(clear.isOpaque());
    EXPECT_TRUE(isClear(paintToImage(clear))) << "with all defaults nothing but the (empty) text is drawn";

    KXTextButton solid(juce::Colour(0xff101010));
    solid.backgroundOnColour = juce::Colour(0xff00ff00);
    solid.setSize(40, 20);
    EXPECT_TRUE(solid.isOpaque());
    EXPECT_EQ(paintToImage(solid).getPixelAt(1, 1), juce::Colour(0xff101010));
    solid.setToggleState(true, juce::dontSendNotification);
    // Pixel (39, 19) is the last one of a 40 by 20 button, so the fill has to reach the far
    // corner, as isOpaque() promises.
    EXPECT_EQ(paintToImage(solid).getPixelAt(39, 19), juce::Colour(0xff00ff00));
}

TEST(Buttons, TheShapeTakesTheColourOfTheState)
{
    struct Case
    {
        bool on, enabled;
        juce::uint32 expected;
    };
    // The third case is on and disabled at once: the disabled colour wins over the toggle state.
    const Case cases[] = {{false, true, 0xff3b3c53}, {true, true, 0xff6c495f}, {true, false, 0xff123456}};
    for (const auto& c : cases)
    {
        juce::Component parent;
        KXTextButton b(juce::Colours::transparentBlack);
        parent.addAndMakeVisible(b);
        b.shapeVisible = true;
        b.shapeDisabledColour = juce::Colour(0xff123456);
        b.setBounds(0, 0, 60, 30);
        b.setToggleState(c.on, juce::dontSendNotification);
        parent.setEnabled(c.enabled); // a disabled ancestor counts
        EXPECT_EQ(paintToImage(b).getPixelAt(30, 15).getARGB(), c.expected) << c.on << c.enabled;
    }
}

TEST(Buttons, MultiLineTextsCountEveryPieceBetweenSeparators)
{
    EXPECT_EQ(KXTextButton::countLines("SNAP TO SCALE"), 3);
    // Each separator starts a new piece even when the piece is empty: two spaces make three lines,
    // and "\r\n" counts as two separators, so this text and the next give 3 and 4. The empty text
    // is still one line.
    EXPECT_EQ(KXTextButton::countLines("TWO  SPACES"), 3);
    EXPECT_EQ(KXTextButton::countLines("A\r\nB\tC"), 4);
    EXPECT_EQ(KXTextButton::countLines(""), 1);
}

TEST(Buttons, ImageBoundsFollowTheTextAndTheJustification)
{
    KXDrawableButton b(juce::Colours::transparentBlack);
    b.setSize(100, 20);
    // The 8-pixel image is centred: (100 - 8) / 2 = 46 and (20 - 8) / 2 = 6. With a text it moves
    // a quarter of the width, 25 pixels, to 21 or, with the text on the left, to 71. Left
    // justification uses the offset alone.
    EXPECT_EQ(b.getImageBounds(), juce::Rectangle<float>(46.0f, 6.0f, 8.0f, 8.0f));
    b.text = "KICK";
    EXPECT_EQ(b.getImageBounds(), juce::Rectangle<float>(21.0f, 6.0f, 8.0f, 8.0f));
    b.textOnLeft = true;
    EXPECT_EQ(b.getImageBounds(), juce::Rectangle<float>(71.0f, 6.0f, 8.0f, 8.0f));
    b.imageJustification = juce::Justification::left;
    b.imageOffsetX = 10.0f;
    EXPECT_EQ(b.getImageBounds(), juce::Rectangle<float>(10.0f, 6.0f, 8.0f, 8.0f));
    b.imageJustification = juce::Justification::topLeft;
    // A justification the button has no placement for gives an empty rectangle.
    EXPECT_TRUE(b.getImageBounds().isEmpty());
}

TEST(Buttons, ButtonsTriggerOnPressAndHandTheEventsOn)
{
    KXTextButton b(juce::Colours::transparentBlack);
    b.setSize(40, 20);
    b.setVisible(true);
    int clicks = 0, downs = 0, ups = 0;
    b.onClick = [&] { ++clicks; };
    b.onMouseDown = [&](const juce::MouseEvent&) { ++downs; };
    b.onMouseUp = [&](const juce::MouseEvent&) { ++ups; };
    b.mouseDown(pressOn(b));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 1) << "a press is the click";
    b.mouseUp(pressOn(b));
    EXPECT_EQ(ups, 1);
    // The release must not count as a second click.
    EXPECT_EQ(clicks, 1);
}

TEST(Buttons, ALongPressFiresOnceAndAnEarlyReleaseCancelsIt)
{
    for (const bool holdLongEnough : {true, false})
    {
        KXDrawableButton b(juce::Colours::transparentBlack);
        b.setSize(40, 20);
        int fired = 0;
        b.setOnLongPress([&] { ++fired; });
        EXPECT_EQ(b.longPressMs, 500);

        // On a slow machine the 200 ms wait can overrun. The elapsed time decides whether the
        // release really preceded the 500 ms deadline, with 50 ms to spare.
        const auto start = juce::Time::getMillisecondCounter();
        b.mouseDown(pressOn(b));
        if (holdLongEnough)
        {
            testing_support::runMessagesFor(800);
            EXPECT_EQ(fired, 1);
            b.mouseUp(pressOn(b));
        }
        else
        {
            testing_support::runMessagesFor(200);
            b.mouseUp(pressOn(b));
            // Only meaningful when the release came before the deadline.
            if (juce::Time::getMillisecondCounter() - start < 450)
            {
                // Runs well past the deadline, so a timer that was not stopped by the release
                // would fire here.
                testing_support::runMessagesFor(600);
                EXPECT_EQ(fired, 0);
            }
        }
    }
}

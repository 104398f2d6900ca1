/*
 * Feeds hand-made drag events to vek::ViewportDragScroller and checks where the viewport ends up.
 * Tracking has to begin before the drags, and scrolling starts only once the pointer is far enough
 * from its press.
 */
#include "support/gui/ViewportDragScroller.h"

#include <gtest/gtest.h>

#include "testing/MessageLoop.h"

namespace
{
struct ScrollerFixture : ::testing::Test
{
    ScrollerFixture()
    {
        content.setSize(200, 2000);
        viewport.setSize(200, 300);
        // false leaves ownership with the fixture, where content is a member and outlives the
        // viewport.
        viewport.setViewedComponent(&content, false);
        viewport.setViewPosition(0, 500);
    }

    // A drag event of the first pointer, moved by (dx, dy) from its press at (50, 50).
    juce::MouseEvent drag(int dx, int dy)
    {
        const auto now = juce::Time::getCurrentTime();
        // Offsets count from the press and not from the previous event, so successive drags don't
        // add up.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(),
                                {50.0f + (float)dx, 50.0f + (float)dy}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &content,
                                &content, now, {50.0f, 50.0f}, now, 1, false);
    }

    juce::Component content;
    juce::Viewport viewport;
    vek::ViewportDragScroller scroller{viewport};
};
} // namespace

TEST_F(ScrollerFixture, ShortMovesAreTapsAndLongerOnesScrollVerticallyOnly)
{
    // The viewport's own drag scrolling is off, so a drag isn't applied twice.
    EXPECT_EQ(viewport.getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::never);
    scroller.beginTracking();

    scroller.mouseDrag(drag(5, 5)); // distance 7.07
    EXPECT_FALSE(scroller.isDragging());
    EXPECT_EQ(viewport.getViewPositionY(), 500);

    scroller.mouseDrag(drag(6, 6)); // distance 8.49: starts
    EXPECT_TRUE(scroller.isDragging());
    EXPECT_EQ(viewport.getViewPositionY(), 494) << "the content follows the finger down";

    scroller.mouseDrag(drag(40, -20));
    // 500 + 20, counted from where tracking began; counting from 494 would give 514. The 40
    // sideways are ignored.
    EXPECT_EQ(viewport.getViewPositionY(), 520);
    EXPECT_EQ(viewport.getViewPositionX(), 0);

    scroller.mouseDrag(drag(0, 5000)); // past the top: stays at the top
    EXPECT_EQ(viewport.getViewPositionY(), 0);

    scroller.endTracking();
    EXPECT_FALSE(scroller.isDragging());
}

TEST_F(ScrollerFixture, ATapEndsTrackingWithoutScrolling)
{
    scroller.beginTracking();
    // A distance of exactly 8 is still a tap.
    scroller.mouseDrag(drag(0, 8));
    scroller.mouseUp(drag(0, 8));
    EXPECT_FALSE(scroller.isDragging());
    EXPECT_EQ(viewport.getViewPositionY(), 500);
}

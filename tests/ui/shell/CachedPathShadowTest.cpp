/*
 * Checks a shadow that blurs a path into a mask once and draws from the kept mask until path,
 * offset or radius changes. The render counter shows when the mask was made again, and the mask's
 * size and alpha show the margin and reach of the blur. The blur function is also tested alone,
 * and the framework variant is compared pixel by pixel with JUCE's own drop shadow.
 */
#include "ui/shell/CachedPathShadow.h"

#include <gtest/gtest.h>

namespace
{
// Builds a new path on every call, so a mask can be reused only by comparing the shape, not the
// object.
juce::Path box(float x, float y)
{
    juce::Path p;
    p.addRoundedRectangle(x, y, 40.0f, 20.0f, 4.0f);
    return p;
}

struct Canvas
{
    // The image has to stay ahead of the graphics context, which is initialised from it and draws
    // into it.
    juce::Image image{juce::Image::ARGB, 200, 200, true};
    juce::Graphics g{image};
};

int sum(const juce::Image& mask)
{
    int total = 0;
    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            total += mask.getPixelAt(x, y).getAlpha();
    return total;
}
} // namespace

TEST(CachedPathShadow, TheMaskIsRenderedAgainOnlyWhenTheShapeOrItsPlacementChanges)
{
    Canvas canvas;
    CachedPathShadow shadow(juce::Colour(0x40000000), 18, {0, 0});
    shadow.drawForPath(canvas.g, box(50, 50));
    shadow.drawForPath(canvas.g, box(50, 50)); // the same shape built again
    EXPECT_EQ(shadow.getRenderCount(), 1);
    // The mask has a margin of radius + 1 on each side: 2 * (18 + 1) = 38 on top of the shape's
    // width of 40.
    EXPECT_EQ(shadow.getMask().getWidth(), 40 + 38);

    shadow.colour = juce::Colours::red; // colour alone: same mask
    shadow.drawForPath(canvas.g, box(50, 50));
    EXPECT_EQ(shadow.getRenderCount(), 1);

    shadow.drawForPath(canvas.g, box(50.25f, 50)); // same whole-pixel bounds, different path
    EXPECT_EQ(shadow.getRenderCount(), 2);
    shadow.offset = {0, 3};
    shadow.drawForPath(canvas.g, box(50.25f, 50));
    EXPECT_EQ(shadow.getRenderCount(), 3);
    shadow.radius = 4;
    shadow.drawForPath(canvas.g, box(50.25f, 50));
    EXPECT_EQ(shadow.getRenderCount(), 4);
}

TEST(CachedPathShadow, EmptyPathsDrawNothing)
{
    Canvas canvas;
    CachedPathShadow none(juce::Colours::black, 0, {0, 0});
    none.drawForPath(canvas.g, {});
    EXPECT_EQ(none.getRenderCount(), 0) << "a 2 x 2 mask is too small to draw";

    CachedPathShadow wide(juce::Colours::black, 18, {0, 0});
    wide.drawForPath(canvas.g, {});
    // A mask is still rendered for an empty path when the radius gives it a usable size; it is
    // just the margins, 38 by 38, with nothing in it.
    ASSERT_EQ(wide.getRenderCount(), 1);
    EXPECT_EQ(wide.getMask().getWidth(), 38);
    EXPECT_EQ(wide.getMask().getHeight(), 38);
    EXPECT_EQ(sum(wide.getMask()), 0);
}

TEST(CachedPathShadow, AHugeRadiusWidensTheMarginButBlursAtTheLargestRadius)
{
    Canvas canvas;
    CachedPathShadow shadow(juce::Colours::black, 300, {0, 0});
    juce::Path square;
    square.addRectangle(0.0f, 0.0f, 300.0f, 300.0f);
    shadow.drawForPath(canvas.g, square);
    // The margin still follows the radius asked for: 2 * 301 = 602. The square therefore starts at
    // 301 in the mask, and the two checks look 260 and 200 pixels above its top edge.
    EXPECT_EQ(shadow.getMask().getWidth(), 300 + 602);
    // Radius 254 reaches 254 pixels out from the shape, not 300.
    EXPECT_EQ(shadow.getMask().getPixelAt(301 + 150, 301 - 260).getAlpha(), 0);
    EXPECT_GT(shadow.getMask().getPixelAt(301 + 150, 301 - 200).getAlpha(), 0);
}

TEST(StackBlur, SpreadsAPointEvenlyAndKeepsAnEvenFieldEven)
{
    juce::Image point(juce::Image::SingleChannel, 41, 41, true);
    point.setPixelAt(20, 20, juce::Colours::white);
    juce::Image field(juce::Image::SingleChannel, 30, 30, false);
    // The field was created without being cleared, so it is filled completely before the blur
    // reads it.
    field.clear(field.getBounds(), juce::Colours::white.withAlpha((juce::uint8)200));

    stackBlurSingleChannel(point, 4);
    // The radius is as large as the field. If pixels beyond the edge counted as zero, the corner
    // at (0, 0) would come out much darker than 200.
    stackBlurSingleChannel(field, 30);

    EXPECT_GT(point.getPixelAt(20, 20).getAlpha(), point.getPixelAt(22, 20).getAlpha());
    EXPECT_EQ(point.getPixelAt(16, 20).getAlpha(), point.getPixelAt(24, 20).getAlpha());
    EXPECT_EQ(point.getPixelAt(20, 17).getAlpha(), point.getPixelAt(17, 20).getAlpha());
    EXPECT_EQ(point.getPixelAt(25, 20).getAlpha(), 0) << "nothing beyond the radius";
    // The tolerance is wide because the one point is spread over many pixels, each rounded to a
    // whole alpha value.
    EXPECT_NEAR(sum(point), 255, 80);
    for (const auto [x, y] : {std::pair{0, 0}, {15, 15}, {29, 3}})
        EXPECT_NEAR(field.getPixelAt(x, y).getAlpha(), 200, 2);
}

TEST(CachedPathShadow, TheFrameworkBlurDrawsExactlyWhatTheFrameworksDropShadowDraws)
{
    const juce::Colour colour(0x40000000);
    for (const auto offset : {juce::Point<int>(0, 0), juce::Point<int>(0, 7), juce::Point<int>(3, -2)})
    {
        Canvas direct, first, again;
        // The fractional position makes the path's edges fall between pixels, so a difference in
        // rounding the bounds would show.
        juce::DropShadow(colour, 15, offset).drawForPath(direct.g, box(50.3f, 60.7f));
        CachedPathShadow shadow(colour, 15, offset, CachedPathShadow::Blur::framework);
        shadow.drawForPath(first.g, box(50.3f, 60.7f));
        shadow.drawForPath(again.g, box(50.3f, 60.7f)); // from the kept mask
        EXPECT_EQ(shadow.getRenderCount(), 1);

        // Each pixel is compared twice, once for the fresh mask and once for the kept one, and no
        // difference is tolerated.
        int differing = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                differing += (direct.image.getPixelAt(x, y) != first.image.getPixelAt(x, y) ? 1 : 0) +
                             (direct.image.getPixelAt(x, y) != again.image.getPixelAt(x, y) ? 1 : 0);
        EXPECT_EQ(differing, 0) << "offset " << offset.toString();
    }
}

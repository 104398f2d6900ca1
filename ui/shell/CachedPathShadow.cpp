/*
 * Paints a soft shadow from a blurred one-channel mask that is kept between paints. drawForPath
 * works out the mask's size and place from the path, has renderMask fill it when one of its inputs
 * has changed, and then draws it in the current colour. renderMask uses either the framework's
 * shadow or a plain fill followed by stackBlurSingleChannel, which runs blurLine over the rows and
 * then over the columns of that result.
 */
#include "ui/shell/CachedPathShadow.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
int saturatedInt(double v)
{
    // Converting an out-of-range double to int is undefined, so both limits are tested before the
    // cast.
    if (v >= (double)std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v <= (double)std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int)v;
}

// The algorithm's fixed-point reciprocals of (r + 1)^2: multiply by mul, shift right by shr.
struct BlurScale
{
    uint64_t mul;
    int shr;
};

// mul is rounded up so that a flat line keeps its value: r = 2 gives divisor 9, shr 12 and mul
// 456, and 255 * 9 * 456 >> 12 is 255 again.
BlurScale blurScale(unsigned r)
{
    const uint64_t divisor = (uint64_t)(r + 1) * (r + 1);
    int log2 = 0;
    while ((divisor >> (log2 + 1)) != 0)
        ++log2;
    const int shr = log2 + 9;
    return {((uint64_t)1 << shr) / divisor + (((uint64_t)1 << shr) % divisor != 0 ? 1 : 0), shr};
}

// One pass over n samples spaced by stride, through a ring of 2r + 1 values; the ends repeat.
void blurLine(uint8_t* line, int n, int stride, unsigned r, BlurScale scale, std::vector<uint8_t>& stack,
              std::vector<uint8_t>& copy)
{
    copy.resize((size_t)n);
    for (int i = 0; i < n; ++i)
        copy[(size_t)i] = line[(ptrdiff_t)i * stride];

    // The weights rise to r + 1 at the centre and fall again, 1 2 3 2 1 for r = 2, and add up to
    // (r + 1)^2. sumOut holds the centre and the half before it, sumIn the half after it.
    const int div = (int)(2 * r + 1);
    const int last = n - 1;
    uint64_t sum = 0, sumIn = 0, sumOut = 0;
    for (unsigned i = 0; i <= r; ++i)
    {
        stack[i] = copy[0];
        sum += (uint64_t)copy[0] * (i + 1);
        sumOut += copy[0];
    }
    for (unsigned i = 1; i <= r; ++i)
    {
        const uint8_t p = copy[(size_t)juce::jmin((int)i, last)];
        stack[i + r] = p;
        sum += (uint64_t)p * (r + 1 - i);
        sumIn += p;
    }

    int sp = (int)r;
    int xp = juce::jmin((int)r, last);
    for (int x = 0; x < n; ++x)
    {
        line[(ptrdiff_t)x * stride] = (uint8_t)((sum * scale.mul) >> scale.shr);
        sum -= sumOut;
        // start is the oldest entry of the ring, r places behind sp; its slot is reused for the
        // sample that enters.
        int start = sp + div - (int)r;
        if (start >= div)
            start -= div;
        sumOut -= stack[(size_t)start];
        if (xp < last)
            ++xp;
        const uint8_t p = copy[(size_t)xp];
        stack[(size_t)start] = p;
        sumIn += p;
        sum += sumIn;
        if (++sp >= div)
            sp = 0;
        // The entry that becomes the centre changes sides: from here on it loses weight with each
        // step.
        sumOut += stack[(size_t)sp];
        sumIn -= stack[(size_t)sp];
    }
}
} // namespace

void stackBlurSingleChannel(juce::Image& image, unsigned radius)
{
    if (!image.isValid())
        return;
    const unsigned r = juce::jlimit(2u, 254u, radius);
    const auto scale = blurScale(r);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    const int w = data.width, h = data.height;
    std::vector<uint8_t> stack(2 * r + 1), copy;

    for (int y = 0; y < h; ++y)
        blurLine(data.getLinePointer(y), w, data.pixelStride, r, scale, stack, copy);
    for (int x = 0; x < w; ++x)
        blurLine(data.getPixelPointer(x, 0), h, data.lineStride, r, scale, stack, copy);
}

void CachedPathShadow::drawForPath(juce::Graphics& g, const juce::Path& path)
{
    const auto b = path.getBounds();
    const int left = saturatedInt(std::floor(b.getX()));
    const int top = saturatedInt(std::floor(b.getY()));
    const int right = saturatedInt(std::ceil(b.getRight()));
    const int bottom = saturatedInt(std::ceil(b.getBottom()));

    // The blur gets radius + 1 pixels on each side: bounds from 10.3 to 20.6 with radius 4 give 21
    // - 10 + 10 = 21 pixels. The sum is done in 64 bits because saturated edges would overflow an
    // int.
    const int64_t margin = 2 * (int64_t)radius + 2;
    const int width = (int)juce::jlimit<int64_t>(0, std::numeric_limits<int>::max(), (int64_t)right - left + margin);
    const int height = (int)juce::jlimit<int64_t>(0, std::numeric_limits<int>::max(), (int64_t)bottom - top + margin);
    if (width < 3 || height < 3)
        return;

    const juce::Point<int> position(left + offset.x - radius - 1, top + offset.y - radius - 1);
    // The radius is covered by the size and the offset by the position. The colour is not compared
    // because it is applied only when the mask is drawn.
    const bool reusable = mask.isValid() && position == maskPosition && width == maskWidth &&
                          height == maskHeight && path == cachedPath;
    if (!reusable)
    {
        mask = juce::Image(juce::Image::SingleChannel, width, height, true);
        renderMask(path, {offset.x - position.x, offset.y - position.y});
        maskPosition = position;
        maskWidth = width;
        maskHeight = height;
        cachedPath = path;
        ++renders;
    }

    g.setColour(colour);
    g.drawImageAt(mask, position.x, position.y, true);
}

void CachedPathShadow::renderMask(const juce::Path& path, juce::Point<int> shift)
{
    const auto move = juce::AffineTransform::translation((float)shift.x, (float)shift.y);
    if (blur == Blur::framework && radius > 0)
    {
        // In white on an empty one-channel image the framework's shadow is its blurred mask itself;
        // the shape sits radius + 1 pixels in, so the shadow's own area is the whole mask.
        auto moved = path;
        moved.applyTransform(move);
        juce::Graphics mg(mask);
        juce::DropShadow(juce::Colours::white, radius, {}).drawForPath(mg, moved);
        return;
    }
    {
        // The inner block ends this graphics context before the blur opens the pixels.
        juce::Graphics mg(mask);
        mg.setColour(juce::Colours::white);
        mg.fillPath(path, move);
    }
    stackBlurSingleChannel(mask, (unsigned)juce::jmax(radius, 0));
}

/*
 * Draws the selected sound with its region and fades, and supplies two mouse-driven controls, one
 * for a percentage and one for a zoom range. The waveform view keeps no copy of what it shows and
 * reads the model at each paint. The two controls hold their own values and have separate entries
 * for the model and the user: setValue and setRange only repaint, while mouse input also tells the
 * owner. They store a new value before reporting it, so a refresh that comes back with the same
 * value ends at once.
 */
#include "ui/panels/KXSampleEditorParts.h"

#include "state/KXManager.h"
#include "ui/resources/KXFonts.h"

//==============================================================================
KXSampleWaveformView::KXSampleWaveformView(KXManager& m) : manager(m)
{
    // The view only displays, so the mouse passes through to what lies behind it.
    setInterceptsMouseClicks(false, false);
}

void KXSampleWaveformView::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff252533));
    g.fillRoundedRectangle(area, area.getHeight() * 0.03f);

    const int selected = manager.selectedTrack.load();
    auto* track = selected > 0 ? manager.getTrack(selected - 1) : nullptr;
    if (track == nullptr || !track->getSample().isLoaded())
        return;
    auto& sample = track->getSample();
    auto& waveform = sample.getWaveform();
    const double length = waveform.getTotalLength();
    if (length <= 0.0)
        return;

    // The right edge is kept at least one hundredth beyond the left, because xOf divides by their
    // difference. Bounds of 50 and 50 show 0.50 to 0.51.
    const double left = waveform.getZoomLeft() / 100.0, right = juce::jmax(waveform.getZoomRight() / 100.0, left + 0.01);
    const double t0 = left * length, t1 = right * length;
    const auto inner = area.reduced(area.getWidth() * 0.01f, area.getHeight() * 0.06f);
    const bool reversed = sample.isReversed();
    // Maps a fraction of the whole sound to an x inside the zoomed view. With a zoom of 0.25 to
    // 0.75, fraction 0.4 lies at 0.3 of the width, or at 0.7 when reversed; fractions outside the
    // zoom stick to the nearer edge.
    auto xOf = [&](double fraction)
    {
        const double f = (fraction - left) / (right - left);
        return inner.getX() + (float)juce::jlimit(0.0, 1.0, reversed ? 1.0 - f : f) * inner.getWidth();
    };

    const float regionA = xOf(sample.getStartPosition()), regionB = xOf(sample.getEndPosition());
    // When reversed, the start lies to the right of the end, so the left edge is the smaller of
    // the two and the width is their absolute distance.
    const auto region = juce::Rectangle<float>(juce::jmin(regionA, regionB), inner.getY(),
                                               std::abs(regionB - regionA), inner.getHeight());
    g.setColour(juce::Colour(0xff2e2f40));
    g.fillRect(region);

    {
        // The mirroring and the clip apply to this block only; the fades and markers below are
        // computed in screen positions and must not be flipped again.
        juce::Graphics::ScopedSaveState state(g);
        if (reversed)
            g.addTransform(juce::AffineTransform::scale(-1.0f, 1.0f, inner.getCentreX(), 0.0f));
        g.setColour(juce::Colour(0xff858aab));
        // Two passes: first the whole view in a dim colour, then the part inside the region
        // brighter on top. The clip is therefore set only after the first pass.
        waveform.drawChannels(g, inner.toNearestInt(), t0, t1, 1.0f);
        // The clip is read in the mirrored coordinates, so the region is mirrored beforehand and
        // the two flips cancel. In a view from 0 to 100, a region at 10 to 40 is passed as 60 to
        // 90 and lands on 10 to 40.
        g.reduceClipRegion(region.toNearestInt().transformedBy(
            reversed ? juce::AffineTransform::scale(-1.0f, 1.0f, inner.getCentreX(), 0.0f) : juce::AffineTransform()));
        g.setColour(juce::Colour(0xffc9ccdb));
        waveform.drawChannels(g, inner.toNearestInt(), t0, t1, 1.0f);
    }

    // The fades as ramps over the region.
    const float w = region.getWidth();
    g.setColour(juce::Colour(0xffff6e81));
    const float fadeIn = (float)sample.getFadeIn() * w, fadeOut = (float)sample.getFadeOut() * w;
    // a is the edge where playing begins and b where it ends, so a reversed sound fades in from
    // the right. A fade of 0.25 over a region drawn 200 pixels wide makes a ramp of 50.
    const float a = reversed ? region.getRight() : region.getX();
    const float b = reversed ? region.getX() : region.getRight();
    const float dir = reversed ? -1.0f : 1.0f;
    if (fadeIn > 0.0f)
        g.drawLine(a, region.getBottom(), a + dir * fadeIn, region.getY(), 1.5f);
    if (fadeOut > 0.0f)
        g.drawLine(b - dir * fadeOut, region.getY(), b, region.getBottom(), 1.5f);
    g.setColour(juce::Colour(0xffff6e81).withAlpha(0.8f));
    // The markers are two pixels wide and centred on the start and end positions.
    g.fillRect(juce::Rectangle<float>(regionA - 1.0f, inner.getY(), 2.0f, inner.getHeight()));
    g.fillRect(juce::Rectangle<float>(regionB - 1.0f, inner.getY(), 2.0f, inner.getHeight()));
}

//==============================================================================
KXSampleFadeField::KXSampleFadeField(KXManager& m, juce::String c, juce::Range<int> r)
    : manager(m), caption(std::move(c)), range(r), value(r.getStart())
{
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

// Entry for the model: it neither limits v to the range nor calls onValueChange.
void KXSampleFadeField::setValue(int v)
{
    if (v == value)
        return;
    value = v;
    repaint();
}

int KXSampleFadeField::valueForDrag(int startValue, int dy) const
{
    // Twice the field's height sweeps the whole range.
    const double perPixel = (double)range.getLength() / juce::jmax(1.0, 2.0 * getHeight());
    return juce::jlimit(range.getStart(), range.getEnd(), startValue - (int)std::lround(dy * perPixel));
}

void KXSampleFadeField::userSets(int v)
{
    v = juce::jlimit(range.getStart(), range.getEnd(), v);
    if (v == value)
        return;
    // Stored before the callback, so that setValue finds no difference when the owner refreshes
    // the field in response.
    value = v;
    repaint();
    if (onValueChange)
        onValueChange(v);
}

void KXSampleFadeField::mouseDown(const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    // From here until mouseUp the changes share one undo step. A disabled field never sets the
    // flag, so mouseDrag and mouseUp ignore the rest of the gesture.
    dragging = true;
    dragStartValue = value;
    manager.getActionManager().startAction();
}

void KXSampleFadeField::mouseDrag(const juce::MouseEvent& e)
{
    // Computed from the value at the press and the total distance, so rounding errors do not build
    // up over the drag.
    if (dragging)
        userSets(valueForDrag(dragStartValue, e.getDistanceFromDragStartY()));
}

void KXSampleFadeField::mouseUp(const juce::MouseEvent&)
{
    // Tests the flag and not isEnabled, so a field disabled in the middle of a drag still closes
    // the step it opened.
    if (!dragging)
        return;
    dragging = false;
    manager.getActionManager().endAction();
}

void KXSampleFadeField::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    const float h = area.getHeight();
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(area, h * 0.15f);
    auto text = getLocalBounds();
    // Cuts the right 36 percent off text, which leaves the remainder for the caption.
    const auto valueArea = text.removeFromRight((int)(getWidth() * 0.36f));
    g.setFont(getNexaBoldFont(h * 0.35f, 0.1f));
    g.setColour(juce::Colour(0xffb3b5c5).withMultipliedAlpha(isEnabled() ? 1.0f : 0.4f));
    g.drawText(caption, text, juce::Justification::centred, true);
    g.setColour(juce::Colour(0xffff6e81).withMultipliedAlpha(isEnabled() ? 1.0f : 0.4f));
    g.drawText(juce::String(value) + "%", valueArea, juce::Justification::centred, false);
}

//==============================================================================
void KXSampleZoomBar::setRange(int s, int e)
{
    // The end is limited first and the start then kept below it, so the range always spans at
    // least one step: 99, 99 becomes 98, 99 and 0, 0 becomes 0, 1. The listener is not called.
    e = juce::jlimit(1, (int)lastPosition, e);
    s = juce::jlimit(0, e - 1, s);
    if (s == start && e == end)
        return;
    start = (uint8_t)s;
    end = (uint8_t)e;
    repaint();
}

juce::Rectangle<float> KXSampleZoomBar::barArea() const
{
    return getLocalBounds().toFloat().reduced(0.0f, getHeight() * 0.2f);
}

int KXSampleZoomBar::positionAt(float x) const
{
    const auto bar = barArea();
    if (bar.getWidth() <= 0.0f)
        return 0;
    // The bar is divided into lastPosition + 1 equal cells. At 200 pixels wide a cell is 2 pixels,
    // so x 50 gives position 25, and the right edge, which computes to 100, is limited to 99.
    return juce::jlimit(0, (int)lastPosition, (int)((x - bar.getX()) / bar.getWidth() * (lastPosition + 1)));
}

void KXSampleZoomBar::paint(juce::Graphics& g)
{
    const auto bar = barArea();
    const float r = bar.getHeight() * 0.5f;
    g.setColour(juce::Colour(0xff252533));
    g.fillRoundedRectangle(bar, r);
    const float cell = bar.getWidth() / (lastPosition + 1);
    // The end cell is included, hence the + 1: 0 to 99 lights the full bar, and 25 to 74 on 200
    // pixels lights 50 to 150.
    const auto lit = juce::Rectangle<float>(bar.getX() + start * cell, bar.getY(), (end - start + 1) * cell, bar.getHeight());
    g.setColour(juce::Colour(0xff5a5c7c));
    g.fillRoundedRectangle(lit, r);
    g.setColour(juce::Colour(0xffc9ccdb));
    g.fillEllipse(lit.getX(), lit.getY(), lit.getHeight(), lit.getHeight());
    g.fillEllipse(lit.getRight() - lit.getHeight(), lit.getY(), lit.getHeight(), lit.getHeight());
}

void KXSampleZoomBar::mouseDown(const juce::MouseEvent& e)
{
    const int p = positionAt(e.position.x);
    grabPosition = p;
    grabStart = start;
    grabEnd = end;
    // The grab zone of each end grows with the range but is never below 2. For 20 to 80 it is 10:
    // a press at 28 takes the start, 72 the end and 50 the whole range. In a narrow range the
    // zones overlap and the midpoint decides: for 40 to 43, 41 takes the start and 42 the end.
    const int near = juce::jmax(2, (end - start) / 6);
    if (std::abs(p - start) <= near && p <= (start + end) / 2)
        drag = Drag::start;
    else if (std::abs(p - end) <= near)
        drag = Drag::end;
    else
        drag = Drag::whole;
}

void KXSampleZoomBar::mouseDrag(const juce::MouseEvent& e)
{
    if (listener == nullptr)
        return;
    const int p = positionAt(e.position.x);
    if (drag == Drag::start)
    {
        // Stops one short of the other end, so the ends can neither meet nor cross.
        const int s = juce::jlimit(0, end - 1, p);
        if (s != start)
        {
            start = (uint8_t)s;
            repaint();
            listener->rangeStartChanged(start);
        }
    }
    else if (drag == Drag::end)
    {
        const int en = juce::jlimit(start + 1, (int)lastPosition, p);
        if (en != end)
        {
            end = (uint8_t)en;
            repaint();
            listener->rangeEndChanged(end);
        }
    }
    else if (drag == Drag::whole)
    {
        // Works from the positions at the press, so the length is kept even when the range is
        // pushed against an edge. A range of 20 to 60 grabbed at 30 and pulled to 95 would start
        // at 85 and is held at 59 to 99.
        const int span = grabEnd - grabStart;
        const int s = juce::jlimit(0, (int)lastPosition - span, grabStart + p - grabPosition);
        if (s != start)
        {
            start = (uint8_t)s;
            end = (uint8_t)(s + span);
            repaint();
            listener->rangeBoundsChanged(start, end);
        }
    }
}

void KXSampleZoomBar::mouseDoubleClick(const juce::MouseEvent&)
{
    // Drops the drag mode that the preceding press chose, so further movement cannot shift the
    // restored range. A range that is already full is not reported again.
    drag = Drag::none;
    if (start == 0 && end == lastPosition)
        return;
    start = 0;
    end = lastPosition;
    repaint();
    if (listener != nullptr)
        listener->rangeBoundsChanged(start, end);
}

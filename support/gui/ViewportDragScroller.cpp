/*
 * Turns one pointer's drag into vertical view positions. Tracking listens to the mouse
 * desktop-wide; the first move past the threshold records where the view stood, and from then on
 * the animated offset drives positionChanged, during the drag and in the glide after it.
 */
#include "support/gui/ViewportDragScroller.h"

namespace vek
{
ViewportDragScroller::ViewportDragScroller(juce::Viewport& v) : viewport(v)
{
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
    offset.addListener(this);
    offset.behaviour.setMinimumVelocity(60.0);
}

ViewportDragScroller::~ViewportDragScroller()
{
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    offset.removeListener(this);
}

void ViewportDragScroller::beginTracking()
{
    // Setting the position stops a glide still running from the last release.
    offset.setPosition(offset.getPosition());
    juce::Desktop::getInstance().addGlobalMouseListener(this);
}

void ViewportDragScroller::endTracking()
{
    // A tap never grabbed the offset, so it has nothing to release into a glide.
    if (dragging)
        offset.endDrag();
    dragging = false;
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
}

void ViewportDragScroller::mouseDrag(const juce::MouseEvent& e)
{
    if (e.source.getIndex() != followedSource)
        return;

    const auto moved = e.getOffsetFromDragStart();
    if (!dragging)
    {
        if (moved.toFloat().getDistanceFromOrigin() <= (float)dragThreshold)
            return;
        dragging = true;
        // Read before the offset is reset, since that reset can call positionChanged, which places
        // the view relative to viewStart.
        viewStart = viewport.getViewPosition();
        offset.setPosition(0.0);
        offset.beginDrag();
    }
    offset.drag(moved.y);
}

void ViewportDragScroller::mouseUp(const juce::MouseEvent& e)
{
    if (e.source.getIndex() != followedSource)
        return;
    endTracking();
}

void ViewportDragScroller::positionChanged(Offset&, double position)
{
    // Subtracting makes the content follow the finger: from y 100, dragging down by 30 shows y 70.
    if (viewport.getViewedComponent() != nullptr)
        viewport.setViewPosition(viewStart.x, viewStart.y - (int)position);
}
} // namespace vek

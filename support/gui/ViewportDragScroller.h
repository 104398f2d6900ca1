#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace vek
{
// Scrolls a viewport vertically by dragging its rows with a finger, gliding on with momentum after
// release. The rows decide which gestures belong to it: they call beginTracking when one starts and
// may call endTracking to take it back. Message thread only.
class ViewportDragScroller
    : private juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>::Listener,
      private juce::MouseListener
{
public:
    // Moves shorter than this (in either direction together) are taps, not drags.
    static constexpr int dragThreshold = 8;

    explicit ViewportDragScroller(juce::Viewport& viewport);
    ~ViewportDragScroller() override;

    void beginTracking();
    void endTracking();

    bool isDragging() const { return dragging; }

    // Exposed for the owner's tests and for forwarding events it receives itself.
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

private:
    using Offset = juce::AnimatedPosition<juce::AnimatedPositionBehaviours::ContinuousWithMomentum>;
    void positionChanged(Offset&, double position) override;

    juce::Viewport& viewport;
    Offset offset;
    juce::Point<int> viewStart;
    uint8_t followedSource = 0;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE(ViewportDragScroller)
};
} // namespace vek

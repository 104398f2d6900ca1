/*
 * Turns mouse gestures on a strip of equal cells into an inclusive start and end position, and
 * draws that span. mouseDown picks a drag mode from the cell under the pointer, mouseDrag applies
 * it through setStart, setEnd or setRange, and mouseUp closes the undo action those setters
 * opened. Finding the cell under the pointer uses the width cached by resized(), while the number
 * of cells is computed afresh at each use. The zoom component wraps such a bar and changes it from
 * two buttons, closing the action itself.
 */
#include "ui/sequencer/KXRangeBar.h"

#include "state/KXManager.h"

#include <cmath>

KXRangeBar::KXRangeBar(KXManager& m, bool zoom) : manager(m), zoomMode(zoom)
{
    end = getLastPosition();
    // This is a distance between the ends, not a count of cells: a handle drag in zoom mode stops
    // at three positions (10 to 12), while a step range can shrink to a single step.
    minLength = zoomMode ? 2 : 0;
    firstStepAnchor = std::make_unique<juce::Component>();
    lastStepAnchor = std::make_unique<juce::Component>();
    firstStepAnchor->setComponentID("First Step");
    lastStepAnchor->setComponentID("Last Step");
    addChildComponent(*firstStepAnchor);
    addChildComponent(*lastStepAnchor);
}

int KXRangeBar::getPositionCount() const
{
    if (zoomMode)
        return 100;
    const int selected = manager.getSelectedTrack();
    const auto* track = manager.getTrack(selected == 0 ? 0 : selected - 1);
    return track != nullptr && track->isTripletMode() ? 24 : 32;
}

void KXRangeBar::startUndoStep()
{
    manager.getActionManager().startAction();
}

// The position is not compared with the end, so callers keep start <= end: mouseDown only moves
// the start down, and mouseDrag checks minLength first.
void KXRangeBar::setStart(uint8_t position, juce::NotificationType notification)
{
    position = juce::jmin(position, getLastPosition());
    if (position == start)
        return;
    start = position;
    repaint();
    // Only the plain sendNotification value reports; the sync and async variants stay as silent as
    // dontSendNotification.
    if (notification != juce::sendNotification)
        return;
    startUndoStep();
    listeners.call([this](Listener& l) { l.rangeStartChanged(start); });
}

void KXRangeBar::setEnd(uint8_t position, juce::NotificationType notification)
{
    position = juce::jmin(position, getLastPosition());
    if (position == end)
        return;
    end = position;
    repaint();
    if (notification != juce::sendNotification)
        return;
    startUndoStep();
    listeners.call([this](Listener& l) { l.rangeEndChanged(end); });
}

void KXRangeBar::setRange(uint8_t newStart, uint8_t newEnd, juce::NotificationType notification)
{
    const auto last = getLastPosition();
    newStart = juce::jmin(newStart, last);
    newEnd = juce::jmin(newEnd, last);
    // The zoom window keeps at least two positions: a window of one would divide by zero later.
    if (zoomMode && newStart == newEnd)
    {
        // Positions 50 and 50 become 49 and 50; at the left edge, 0 and 0 become 0 and 1.
        if (newStart > 0)
            --newStart;
        else
            newEnd = 1;
    }
    if (newStart == start && newEnd == end)
        return;
    start = newStart;
    end = newEnd;
    repaint();
    if (notification != juce::sendNotification)
        return;
    startUndoStep();
    listeners.call([this](Listener& l) { l.rangeBoundsChanged(start, end); });
}

// With 640 pixels and 32 steps a cell is 20 wide, so x = 45 gives 2. A cell width of zero, as
// before the first layout, gives 0 instead of a division by zero.
int KXRangeBar::positionAt(float x) const
{
    return stepWidth > 0.0f ? juce::jlimit(0, (int)getLastPosition(), (int)std::floor(x / stepWidth)) : 0;
}

void KXRangeBar::mouseMove(const juce::MouseEvent& e)
{
    const float x = e.position.x;
    auto cursor = juce::MouseCursor::NormalCursor;
    if (x >= 0.0f && x < (float)getWidth())
    {
        const int p = positionAt(x);
        // The zone is 1/32 of the width: with 32 steps it fills the whole cell, with 24 it is
        // three quarters of one. The start is tested first, so it wins where both zones overlap in
        // a shared cell.
        const float zone = handleZone();
        if (p == start && x < (float)p * stepWidth + zone)
            cursor = juce::MouseCursor::LeftEdgeResizeCursor;
        else if (p == end && x > (float)(p + 1) * stepWidth - zone)
            cursor = juce::MouseCursor::RightEdgeResizeCursor;
        else if (p >= start && p <= end)
            cursor = juce::MouseCursor::DraggingHandCursor;
    }
    setMouseCursor(cursor);
}

void KXRangeBar::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

void KXRangeBar::mouseDown(const juce::MouseEvent& e)
{
    const float x = e.position.x;
    if (x < 0.0f || x >= (float)getWidth())
    {
        dragMode = DragMode::idle;
        return;
    }
    const int p = positionAt(x);
    const float zone = handleZone();
    if (p == start && x < (float)p * stepWidth + zone)
        dragMode = DragMode::startHandle;
    else if (p == end && x > (float)(p + 1) * stepWidth - zone)
        dragMode = DragMode::endHandle;
    else if (p >= start && p <= end)
        dragMode = DragMode::moveRange;
    else if (p < start)
    {
        // A press outside the range moves the nearer end there at once and carries on as a drag of
        // that end.
        setStart((uint8_t)p, juce::sendNotification);
        dragMode = DragMode::startHandle;
    }
    else
    {
        setEnd((uint8_t)p, juce::sendNotification);
        dragMode = DragMode::endHandle;
    }
    pressedStep = (uint8_t)p;
}

void KXRangeBar::mouseDrag(const juce::MouseEvent& e)
{
    const float x = e.position.x;
    // Outside the bar the drag pauses rather than clamping, and resumes when the pointer returns.
    if (dragMode == DragMode::idle || x < 0.0f || x >= (float)getWidth())
        return;
    const int p = positionAt(x);
    switch (dragMode)
    {
    case DragMode::startHandle:
        if (p != start && (int)end - p >= minLength)
            setStart((uint8_t)p, juce::sendNotification);
        break;
    case DragMode::endHandle:
        if (p != end && p - (int)start >= minLength)
            setEnd((uint8_t)p, juce::sendNotification);
        break;
    case DragMode::moveRange:
        if (p != pressedStep)
        {
            const int d = p - pressedStep;
            // With steps 4 to 7 pressed at 5 and the pointer now at 0, d is -5 and the start would
            // be -1, so the range becomes 0 to 3 and keeps its four steps.
            if ((int)start + d < 0)
                setRange(0, (uint8_t)(end - start), juce::sendNotification);
            else if ((int)end + d >= getPositionCount())
                setRange(start, getLastPosition(), juce::sendNotification);
            else
                setRange((uint8_t)(start + d), (uint8_t)(end + d), juce::sendNotification);
            // The next move is measured from this cell, not from the original press.
            pressedStep = (uint8_t)p;
        }
        break;
    case DragMode::idle: break;
    }
}

void KXRangeBar::mouseUp(const juce::MouseEvent&)
{
    // Everything the gesture changed is one undo step.
    manager.getActionManager().endAction();
    dragMode = DragMode::idle;
}

// JUCE delivers the double-click after the second mouseUp, which has already ended its action, so
// a reset opens and closes one of its own.
void KXRangeBar::mouseDoubleClick(const juce::MouseEvent&)
{
    const auto last = getLastPosition();
    if (start != 0 || end != last)
    {
        start = 0;
        end = last;
        repaint();
        startUndoStep();
        listeners.call([last](Listener& l) { l.rangeBoundsChanged(0, last); });
        manager.getActionManager().endAction();
    }
    setAlpha(0.9f);
    juce::Desktop::getInstance().getAnimator().fadeIn(this, 100);
}

int KXRangeBar::startPixel() const
{
    return juce::roundToInt((float)start / (float)getPositionCount() * (float)getWidth());
}

int KXRangeBar::endPixel() const
{
    // The end is inclusive, so its right edge lies one cell further: end 7 of 32 in 640 pixels
    // gives 160.
    return juce::roundToInt((float)(end + 1) / (float)getPositionCount() * (float)getWidth());
}

void KXRangeBar::paint(juce::Graphics& g)
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const float xs = (float)startPixel(), xe = (float)endPixel();
    if (zoomMode)
    {
        const float corner = H * 0.15f;
        g.setColour(juce::Colour(0xff2c2d3e));
        g.fillRoundedRectangle(0.0f, 0.0f, W, H, corner);
        g.setColour(juce::Colour(0xff5a5c7c));
        g.fillRoundedRectangle(xs, 0.0f, juce::jmax(0.0f, xe - xs), H, corner);
        return;
    }
    const float m = H * 0.35f;
    const float bandH = juce::jmax(0.0f, H - 2.0f * m);
    g.setColour(juce::Colour(0xff252533));
    g.fillRect(0.0f, m, W, bandH);
    g.setColour(juce::Colour(0xff6c495f));
    g.fillRect(xs, m, juce::jmax(0.0f, xe - xs), bandH);
    g.setColour(juce::Colour(0xffff6e81));
    g.fillRect(xs, m, stepWidth, bandH);
    g.fillRect(xe - stepWidth, m, stepWidth, bandH);
}

void KXRangeBar::resized()
{
    // Hit tests and the end marks use this cached width, so a change between 24 and 32 steps needs
    // another resized() to keep them aligned.
    stepWidth = (float)getWidth() / (float)getPositionCount();
    const int xs = startPixel(), xe = endPixel();
    const int h = (int)((float)getHeight() * 0.35f);
    const int bandH = juce::jmax(0, getHeight() - 2 * h);
    firstStepAnchor->setBounds(xs, h, juce::jmax(0, (int)((float)xs + stepWidth) - xs), bandH);
    const int lastX = (int)((float)xe - stepWidth);
    lastStepAnchor->setBounds(lastX, h, juce::jmax(0, xe - lastX), bandH);
}

// ---- KXZoomRangeBar

KXZoomRangeBar::KXZoomRangeBar(KXManager& manager)
{
    // Each click is one undo step of its own.
    const auto closeStep = [&manager] { manager.getActionManager().endAction(); };
    rangeBar = std::make_unique<KXRangeBar>(manager, true);
    addAndMakeVisible(*rangeBar);

    plusButton = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    minusButton = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
    plusButton->setButtonText("+");
    minusButton->setButtonText("-");
    for (auto* b : {plusButton.get(), minusButton.get()})
    {
        b->shapeVisible = true;
        b->cornerRadius = 15.0f;
        b->shapeColour = juce::Colour(0xff5a5c7c);
        b->shapeDownColour = juce::Colour(0xff3b3c53);
        b->textColour = b->textOnColour = juce::Colour(0xffebebeb);
        b->textHeight = 100.0f;
        addAndMakeVisible(*b);
    }
    plusButton->onClick = [this, closeStep]
    {
        auto& bar = *rangeBar;
        // setRange caps the end at 99; the limits here keep the conversion to uint8_t from
        // wrapping, as -1 would become 255.
        bar.setRange((uint8_t)juce::jmax(0, bar.getStart() - 1), (uint8_t)juce::jmin(255, bar.getEnd() + 1),
                     juce::sendNotification);
        closeStep();
    };
    minusButton->onClick = [this, closeStep]
    {
        auto& bar = *rangeBar;
        // The min and max keep the ends ordered: 10 to 11 yields 10 and 11 again, and 10 to 12
        // yields 11 and 11, which setRange turns into 10 and 11.
        const int a = bar.getEnd() - 1, b = bar.getStart() + 1;
        bar.setRange((uint8_t)juce::jmax(0, juce::jmin(a, b)), (uint8_t)juce::jmax(0, juce::jmax(a, b)),
                     juce::sendNotification);
        closeStep();
    };
}

void KXZoomRangeBar::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff2c2d3e));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)getHeight() * 0.2f);
}

void KXZoomRangeBar::resized()
{
    const int W = getWidth(), H = getHeight();
    // One pixel stays free around and between the parts. At 300 wide, minus spans 1 to 10, the bar
    // 11 to 289 and plus 290 to 299, right edges exclusive.
    const int inner = juce::jmax(0, W - 2), h = juce::jmax(0, H - 2);
    const int a = juce::jmin(inner, (int)((float)W * 0.03233f));
    minusButton->setBounds(1, 1, a, h);
    const int b = juce::jmin(inner - a, (int)((float)W * 0.03233f));
    plusButton->setBounds(inner - b + 1, 1, b, h);
    rangeBar->setBounds(a + 2, 1, juce::jmax(0, inner - a - b - 2), h);
}

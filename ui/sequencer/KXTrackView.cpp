/*
 * Lays out a track's step cells and turns pointer gestures over them into edits of the track.
 * mouseDown chooses the gesture from the beat group mode, the lock mode and the sequencer mode, in
 * that order, and leaves its state in members that mouseDrag continues and mouseUp clears. Edits
 * go to the track's setters, not to the cells, which repaint when the track's notifications come
 * back. Joined steps show as one wide cell with the others hidden, so layout and hit-testing both
 * depend on cell visibility.
 */
#include "ui/sequencer/KXTrackView.h"

#include "state/KXManager.h"

#include <algorithm>

namespace
{
const juce::Colour laneColour{0xff252533};

bool wasPainted(const std::vector<uint8_t>& list, uint8_t step)
{
    return std::find(list.begin(), list.end(), step) != list.end();
}

// The value range a drag sweeps between the bottom and the top of a cell.
std::pair<int, int> valueBounds(KXSequencerMode mode, bool flamView)
{
    // Checked before the mode, because the flam view can lie over any mode.
    if (flamView)
        return {0, 120};
    switch (mode)
    {
        case KXSequencerMode::Density: return {0, KXTrackBase::maxDensity};
        case KXSequencerMode::Volume: return {0, 127};
        case KXSequencerMode::Pan: return {-50, 50};
        default: return {0, 127};
    }
}
} // namespace

// Makes a cell for every possible step up front; triplet mode later only hides the surplus. Each
// cell keeps a reference into the track's step records, so the track must outlive the lane.
KXTrackView::KXTrackView(KXManager& m, KXTrack& t) : manager(m), track(t)
{
    setOpaque(true);
    const bool loaded = track.getSample().isLoaded();
    for (uint8_t i = 0; i < NumSteps; ++i)
    {
        auto cell = std::make_unique<KXTrackStepView>(track, track.getStep(i), i);
        cell->hasSample = loaded;
        addAndMakeVisible(*cell);
        cells[i] = std::move(cell);
    }
    // A lane made while the track edits locks follows that mode from the start.
    lockStepsMode = track.isLockStepsMode();
    track.addListener(this);
    track.getSample().listeners.add(this);
    // The notifications only report later changes, so both handlers are called once by hand to
    // take over the present range and layout.
    rangeChanged(track.getIndex(), track.getRange());
    tripletModeChanged(track.getIndex(), track.isTripletMode());
}

KXTrackView::~KXTrackView()
{
    track.getSample().listeners.remove(this);
    track.removeListener(this);
}

void KXTrackView::setSequencerMode(KXSequencerMode newMode)
{
    mode = newMode;
    for (auto& c : cells)
        c->mode = newMode;
    repaintCells();
}

void KXTrackView::setFlamViewActive(bool on)
{
    flamView = on;
    for (auto& c : cells)
        c->flamView = on;
    repaintCells();
}

void KXTrackView::clearStepHighlights()
{
    // The exchange clears the flag and tells whether it was set, so only cells that were lit are
    // repainted.
    for (auto& c : cells)
        if (std::exchange(c->highlighted, false))
            c->repaint();
}

void KXTrackView::repaintCells()
{
    for (auto& c : cells)
        c->repaint();
}

// Takes a point in lane coordinates and returns nullptr over a gap. Hidden cells are passed over,
// so a point anywhere in a joined run finds the run's first cell.
KXTrackStepView* KXTrackView::findStepView(juce::Point<int> point) const
{
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        auto* child = getChildComponent(i);
        if (child->isVisible() && child->getBounds().contains(point) && child->getName().startsWith("sw"))
            return dynamic_cast<KXTrackStepView*>(child);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void KXTrackView::resized()
{
    layoutCells();
}

void KXTrackView::layoutCells()
{
    const int count = track.isTripletMode() ? NumTripletSteps : NumSteps;
    const int size = groupSize();

    juce::FlexBox row;
    row.flexDirection = juce::FlexBox::Direction::row;
    row.flexWrap = juce::FlexBox::Wrap::noWrap;
    for (int i = 0; i < count; ++i)
    {
        // The left margin separates the cells: none before the first, 2 pixels before a new group
        // and 1 elsewhere. With groups of 4, cells 4 and 8 get the wider gap.
        const float left = i == 0 ? 0.0f : i % size == 0 ? 2.0f : 1.0f;
        // A basis of 0 with equal growth makes the cells equally wide whatever their earlier size.
        row.items.add(juce::FlexItem(*cells[(size_t)i]).withFlex(1.0f, 1.0f, 0.0f).withMargin({0.0f, 0.0f, 0.0f, left}));
    }
    row.performLayout(getLocalBounds());
    // Also shows cells again that an earlier join had hidden, so this has to come before the joins
    // are applied.
    for (int i = 0; i < NumSteps; ++i)
        cells[(size_t)i]->setVisible(i < count);

    // A joined run shows as its first cell widened over the others. Joins that do not start at their
    // own step or end outside the visible cells (damaged documents) are drawn unjoined.
    const int last = count - 1;
    for (int i = 0; i <= last;)
    {
        const auto& s = track.getStep(i);
        const int end = s.joinEnd;
        if (s.joinStart != i || end <= i || end > last)
        {
            ++i;
            continue;
        }
        auto& first = *cells[(size_t)i];
        // Uses the positions the row layout has just set. For a join from 4 to 6, cell 4 stretches
        // to the right edge of cell 6, cells 5 and 6 are hidden, and the loop goes on at 7.
        first.setBounds(first.getBounds().withRight(cells[(size_t)end]->getRight()));
        for (int k = i + 1; k <= end; ++k)
            cells[(size_t)k]->setVisible(false);
        i = end + 1;
    }
}

void KXTrackView::paint(juce::Graphics& g)
{
    g.fillAll(laneColour);
}

// Spans the first to the last cell of the group. Hidden cells keep their bounds, so a join inside
// the group does not upset the outline.
juce::Rectangle<int> KXTrackView::groupOutline(int group) const
{
    const int size = groupSize();
    const int first = group * size, last = juce::jmin(first + size - 1, NumSteps - 1);
    const auto a = cells[(size_t)first]->getBounds();
    const auto b = cells[(size_t)last]->getBounds();
    return {a.getX(), a.getY(), juce::jmax(0, b.getRight() - a.getX()), a.getHeight()};
}

// The cells are opaque and cover the lane, so the drop shade and the group outline have to be
// drawn after them.
void KXTrackView::paintOverChildren(juce::Graphics& g)
{
    if (dropHighlight)
    {
        g.setColour(juce::Colour(0x80000000));
        g.fillRect(getLocalBounds().toFloat().reduced((float)getWidth() * 0.004f));
    }
    if (hoveredGroup >= 0)
    {
        g.setColour(juce::Colour(0xffeeeeee));
        g.drawRect(groupOutline(hoveredGroup).toFloat(), (float)getHeight() * 0.03f);
    }
}

juce::Image KXTrackView::createDragImage(bool swap) const
{
    // As wide as the parent when there is one, while the text stays centred over the lane's own
    // width. An image needs at least one pixel each way.
    const int width = juce::jmax(1, getParentComponent() != nullptr ? getParentWidth() : getWidth());
    juce::Image image(juce::Image::ARGB, width, juce::jmax(1, getHeight()), true);
    {
        // The inner block ends the graphics context before the alphas are changed, so the drawing
        // is complete in the image by then.
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.drawText((swap ? "Swap with track " : "Copy track ") + juce::String(track.getIndex() + 1),
                   juce::Rectangle<int>(0, 0, juce::jmin(image.getWidth(), getWidth()), image.getHeight()),
                   juce::Justification::centred, true);
    }
    image.multiplyAllAlphas(0.5f);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Track and sample notifications

void KXTrackView::stepChanged(uint8_t, uint8_t step)
{
    if (step < NumSteps)
        cells[step]->repaint();
}

void KXTrackView::patternChanged(bool layoutChanged)
{
    // The cells are placed again before the repaint, because a changed join alters which cells are
    // visible and how wide they are.
    if (layoutChanged)
        layoutCells();
    repaintCells();
}

void KXTrackView::rangeChanged(uint8_t, const KXTrackRange& range)
{
    for (int i = 0; i < NumSteps; ++i)
    {
        auto& c = *cells[(size_t)i];
        // Both ends belong to the range: 4 to 11 keeps cells 4 and 11 bright. Only cells whose
        // state flips are repainted.
        const bool in = range.start <= i && i <= range.end;
        if (c.inRange != in)
        {
            c.inRange = in;
            c.repaint();
        }
    }
}

void KXTrackView::tripletModeChanged(uint8_t, bool)
{
    // The mode changes both the number of visible cells and the group gaps, so the whole row is
    // laid out again.
    layoutCells();
    repaintCells();
}

void KXTrackView::sampleFileChanged(KXSample& sample)
{
    const bool loaded = sample.isLoaded();
    for (auto& c : cells)
        c->hasSample = loaded;
    repaintCells();
}

// ---------------------------------------------------------------------------------------------
// Gestures: press, drags and release make one undo step.

void KXTrackView::mouseDown(const juce::MouseEvent& e)
{
    auto* cell = findStepView(e.getPosition());
    if (cell == nullptr)
        return;
    const uint8_t i = cell->getIndex();
    const auto bounds = cell->getBounds().toFloat();

    juce::Rectangle<float> valueArea;
    // Finds where a double-click resets the value. Pitch text has a fixed place, the middle
    // quarter of the cell; for other values it is the strip last painted, moved from cell to lane
    // coordinates.
    if (flamView || mode != KXSequencerMode::Steps)
        valueArea = (mode == KXSequencerMode::Pitch && !flamView)
                        ? juce::Rectangle<float>(bounds.getX(), bounds.getY() + bounds.getHeight() * 0.375f,
                                                 bounds.getWidth(), bounds.getHeight() * 0.25f)
                        : cell->valueArea + bounds.getPosition();

    // Opened before the first setter runs, so that the press itself belongs to the same undo step
    // as the drag.
    manager.getActionManager().startAction();
    if (manager.customStepsModeActive.load())
        return; // the release applies the beat group

    // Comes before the check for locked steps below, since this mode must be able to unlock them.
    if (lockStepsMode)
    {
        // 255 means that no step is held; mouseUp puts it back.
        if (anchorStep == 255)
        {
            track.setStepLock(i, !track.getStep(i).lock);
            painting = true;
            // Read back from the track instead of assumed, so the stroke spreads the state the
            // step really has.
            paintValueState = track.getStep(i).lock;
            paintedLocks = {i};
            anchorStep = i;
        }
        else
        {
            // A second touch while the first is held unlocks everything between the two.
            for (int j = juce::jmin<int>(anchorStep, i); j <= juce::jmax<int>(anchorStep, i); ++j)
                track.setStepLock((uint8_t)j, false);
            painting = false;
            paintedLocks.clear();
        }
        return;
    }

    // Outside the lock mode a press on a locked step changes nothing.
    if (track.getStep(i).lock)
        return;

    const bool doubleClickInValue = e.getNumberOfClicks() == 2 && valueArea.contains(e.position);
    if (flamView || mode != KXSequencerMode::Steps)
    {
        pressValue(*cell, e, doubleClickInValue);
        return;
    }

    if (anchorStep == 255)
    {
        track.setStepActive(i, !track.getStep(i).active);
        painting = true;
        paintValueState = track.getStep(i).active;
        paintedSteps = {i};
        anchorStep = i;
    }
    else
    {
        // A second touch while the first is held resets everything between the two.
        for (int j = juce::jmin<int>(anchorStep, i); j <= juce::jmax<int>(anchorStep, i); ++j)
            track.resetStep((uint8_t)j);
        // Ends the stroke of the first touch, which would otherwise go on painting over the steps
        // just reset.
        painting = false;
        paintedSteps.clear();
    }
}

void KXTrackView::pressValue(KXTrackStepView& cell, const juce::MouseEvent& e, bool doubleClickInValue)
{
    const uint8_t i = cell.getIndex();
    // Upper half one up, lower half one down; byte arithmetic lets the track refuse past a bound.
    const int d = e.y >= cell.getY() + cell.getHeight() / 2 ? -1 : 1;
    const auto& s = track.getStep(i);
    valueDrag = true;
    dragStep = i;

    if (flamView)
    {
        track.setStepFlam(i, (uint8_t)(s.flam + d));
        // s refers to the live record, so this is the value after the nudge. The setter has to run
        // first here and in the cases below.
        dragStartValue = s.flam;
        if (doubleClickInValue)
            track.setStepFlam(i, 0);
        return;
    }
    switch (mode)
    {
        case KXSequencerMode::Density:
            track.setStepDensity(i, (uint8_t)(s.density + d));
            dragStartValue = s.density;
            if (doubleClickInValue)
                track.setStepDensity(i, 0);
            break;
        case KXSequencerMode::Pitch:
            track.setStepPitch(i, (uint8_t)(s.pitch + d));
            dragStartValue = s.pitch;
            // The reset follows the nudge and replaces it; 60 is middle C.
            if (doubleClickInValue)
                track.setStepPitch(i, 60);
            break;
        case KXSequencerMode::Volume:
            track.setStepVolume(i, (uint8_t)(s.volume + d));
            dragStartValue = s.volume;
            if (doubleClickInValue)
                track.setStepVolume(i, 100);
            break;
        case KXSequencerMode::Pan:
            track.setStepPan(i, (int8_t)(s.pan + d));
            dragStartValue = s.pan;
            if (doubleClickInValue)
                track.setStepPan(i, 0);
            break;
        case KXSequencerMode::Steps:
            break;
    }
}

void KXTrackView::mouseDrag(const juce::MouseEvent& e)
{
    if (manager.customStepsModeActive.load())
        return;
    // Lock strokes work in every sequencer mode, active-state strokes only in Steps. In the other
    // modes a press sets valueDrag instead.
    if (painting && (mode == KXSequencerMode::Steps || lockStepsMode))
        paintStroke(e);
    else if (valueDrag)
        dragValue(e);
}

void KXTrackView::paintStroke(const juce::MouseEvent& e)
{
    auto* cell = findStepView(e.getPosition());
    if (cell == nullptr)
        return;
    const uint8_t j = cell->getIndex();
    // Every crossed step is set once to the state the press produced.
    if (lockStepsMode)
    {
        // The list keeps a stroke from writing a step again when the pointer stays on it or comes
        // back.
        if (!wasPainted(paintedLocks, j))
        {
            track.setStepLock(j, paintValueState);
            paintedLocks.push_back(j);
        }
    }
    else if (!track.getStep(j).lock && !wasPainted(paintedSteps, j))
    {
        track.setStepActive(j, paintValueState);
        paintedSteps.push_back(j);
    }
}

void KXTrackView::dragValue(const juce::MouseEvent& e)
{
    if (mode == KXSequencerMode::Pitch && !flamView)
    {
        // Relative: up raises the pressed step's pitch, pitchDragRange pixels sweep all of it.
        const auto dy = (float)juce::roundToInt(e.position.y - e.mouseDownPosition.y);
        // Moving up makes dy negative. From pitch 60, a quarter of the range up gives ceil(-31.75)
        // = -31 and pitch 91; the same distance down gives 32 and pitch 28.
        const int pitch = dragStartValue - (int)std::ceil(dy / pitchDragRange * 127.0f);
        // Limited before the cast, because a byte would wrap for results below 0.
        track.setStepPitch(dragStep, (uint8_t)juce::jlimit(0, 127, pitch));
        return;
    }

    // Absolute, in the column under the pointer: a cell's top is the maximum, its bottom the minimum.
    auto* cell = findStepView({e.x, cells[dragStep]->getY()});
    if (cell == nullptr)
        return;
    const uint8_t j = cell->getIndex();
    const auto top = (float)cell->getY(), bottom = (float)cell->getBottom();
    // Keeps the result within the bounds however far the pointer goes.
    const float y = juce::jlimit(top, bottom, e.position.y);
    const auto [lo, hi] = valueBounds(mode, flamView);
    // For volume in a cell from 0 to 80, y = 20 gives -60 * 127 / -80 = 95.25, so 95. The fraction
    // is cut before lo is added, so pan also rounds towards its minimum. A cell of zero height
    // contains no point and never gets here, so the divisor is not zero.
    const int value = lo + (int)((y - bottom) * (float)(hi - lo) / (top - bottom));

    if (flamView)
        track.setStepFlam(j, (uint8_t)value);
    else if (mode == KXSequencerMode::Density)
        track.setStepDensity(j, (uint8_t)value);
    else if (mode == KXSequencerMode::Volume)
        track.setStepVolume(j, (uint8_t)value);
    else if (mode == KXSequencerMode::Pan)
        track.setStepPan(j, (int8_t)value);
}

void KXTrackView::mouseUp(const juce::MouseEvent& e)
{
    // Applied before endAction, so the beat group is part of the undo step the press opened. A
    // release over a gap applies nothing.
    if (manager.customStepsModeActive.load())
        if (auto* cell = findStepView(e.getPosition()))
            track.applyBeatGroup((uint8_t)(cell->getIndex() / groupSize()), true);

    manager.getActionManager().endAction();
    // Clears the state of every kind of gesture, whichever one ran, so the next press starts with
    // no anchor and no stroke.
    painting = false;
    paintedSteps.clear();
    paintedLocks.clear();
    valueDrag = false;
    anchorStep = 255;
}

void KXTrackView::mouseMove(const juce::MouseEvent& e)
{
    if (!manager.customStepsModeActive.load())
        return;
    auto* cell = findStepView(e.getPosition());
    if (cell == nullptr)
    {
        hoveredGroup = -1; // over a gap: the next cell reached draws the outline again
        return;
    }
    // Whole division gives the group: with groups of 4, cells 4 to 7 are group 1. The lane is
    // repainted only when the pointer enters another group.
    const int group = cell->getIndex() / groupSize();
    if (group != hoveredGroup)
    {
        hoveredGroup = group;
        repaint();
    }
}

void KXTrackView::mouseExit(const juce::MouseEvent&)
{
    // Done whatever the mode, so no outline stays behind once the pointer has left.
    hoveredGroup = -1;
    repaint();
}

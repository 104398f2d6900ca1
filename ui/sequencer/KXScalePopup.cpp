/*
 * Lets the user audition scales from a scrolling grid of toggles and then keep or drop the choice.
 * A click in the grid reaches preview(), which writes the scale to the shown track's dice at once.
 * The select handler spreads that scale to its targets, and the close handler writes the earlier
 * one back. Both handlers compare initialScaleId with currentScaleId, so showCurrentScale() has to
 * set the two before the picker is used. Grid and popup each serve as the look-and-feel of their
 * own buttons, which is why both destructors detach it.
 */
#include "ui/sequencer/KXScalePopup.h"

#include "state/KXManager.h"

namespace
{
constexpr int scaleRadioGroup = 22;

juce::Grid plainGrid(int gap)
{
    juce::Grid grid;
    // Cells placed without a template still get tracks of one equal fraction, so a caller only has
    // to give each item its area.
    grid.autoColumns = grid.autoRows = juce::Grid::TrackInfo(juce::Grid::Fr(1));
    grid.columnGap = grid.rowGap = juce::Grid::Px(gap);
    return grid;
}
} // namespace

// ---- ScaleButton

void ScaleButton::mouseUp(const juce::MouseEvent& e)
{
    // The press counts as a click while the pointer ends within a tenth of the button's height. At
    // a height of 40 the limit is 4: a release 4.4 pixels away rounds to 4 and clicks, one 5
    // pixels away does not.
    const int distance = juce::roundToInt(e.position.getDistanceFrom(e.mouseDownPosition));
    const int limit = (int)((float)getHeight() * 10.0f / 100.0f);
    if (distance > limit)
        return; // the press scrolled the grid
    juce::TextButton::mouseUp(e);
}

void ScaleButton::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

// ---- ScaleGrid

ScaleGrid::ScaleGrid(KXManager& m, std::function<void(unsigned short)> clicked,
                     std::function<void(unsigned short)> doubleClicked)
    : manager(m), scaleClicked(std::move(clicked)), scaleDoubleClicked(std::move(doubleClicked))
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // Button i stands for table entry i wherever it is drawn; showCurrentScale() relies on
        // this shared index.
        auto& b = buttons[i];
        const auto id = kx::ScaleTable[i].id;
        b.setButtonText(kx::ScaleTable[i].name);
        b.setLookAndFeel(this);
        // The radio group also "clicks" the button it turns off: only the one turned on previews.
        b.onClick = [this, &b, id]
        {
            if (b.getToggleState() && scaleClicked)
                scaleClicked(id);
        };
        b.onDoubleClick = [this, id]
        {
            if (scaleDoubleClicked)
                scaleDoubleClicked(id);
        };
        b.setClickingTogglesState(true);
        b.setRadioGroupId(scaleRadioGroup);
        addAndMakeVisible(b);
    }
}

ScaleGrid::~ScaleGrid()
{
    // The buttons refer to this object as their look, so they must let go of it before it is
    // destroyed.
    for (auto& b : buttons)
        b.setLookAndFeel(nullptr);
}

int ScaleGrid::cellOf(int i)
{
    // Entries 1 to 3 only trade places among cells 1 to 3, so each entry still has a cell of its
    // own.
    switch (i)
    {
    case 1: return 3;
    case 2: return 1;
    case 3: return 2;
    default: return i;
    }
}

void ScaleGrid::resized()
{
    auto grid = plainGrid(getWidth() / 100);
    for (int i = 0; i < (int)buttons.size(); ++i)
    {
        // Grid areas count from 1: cell 8 gives row 8 / 6 + 1 = 2 and column 8 % 6 + 1 = 3.
        const int d = cellOf(i);
        grid.items.add(juce::GridItem(buttons[(size_t)i]).withArea(d / 6 + 1, d % 6 + 1));
    }
    grid.performLayout(getLocalBounds());
}

void ScaleGrid::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    kxpicker::drawPickerButtonBackground(g, b, juce::Colour(0xff45303f), juce::Colour(0xff343548));
}

void ScaleGrid::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    kxpicker::drawPickerButtonText(g, b, 0.33f, b.getToggleState() ? juce::Colour(0xffff6e81) : juce::Colour(0xffebebeb));
}

// ---- KXScalePopup

KXScalePopup::KXScalePopup(KXManager& m, std::function<void()> onClose) : manager(m)
{
    setLookAndFeel(this);
    // The double-click's id is dropped because the select handler works from currentScaleId, which
    // the clicks before it set through preview(). That handler is assigned further down and looked
    // up only when a double-click comes.
    scaleGrid = std::make_unique<ScaleGrid>(
        manager, [this](unsigned short id) { preview(id); },
        [this](unsigned short) { selectButton.onClick(); });

    // The false leaves ownership with scaleGrid. The viewport is declared after it and so is
    // destroyed first.
    viewport.setViewedComponent(scaleGrid.get(), false);
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xffc9ccdb));
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colour(0xff343548));
    viewport.setLookAndFeel(&viewportLook);
    addAndMakeVisible(viewport);

    selectButton.onClick = [this, onClose]
    {
        const auto selected = manager.getSelectedTrack();
        // With ALL selected (0) the scale is written even when unchanged, since a preview reaches
        // only track 1 and the others may hold different scales. With selection 3, only t = 2
        // matches.
        if (currentScaleId != initialScaleId || selected == 0)
            for (int t = 0; t < NumTracks; ++t)
                if (selected == 0 || selected == t + 1)
                    manager.getTrack(t)->getDice().setPitchScaleId(currentScaleId);
        if (onClose)
            onClose();
    };
    closeButton.onClick = [this, onClose]
    {
        // Going back to the first scale by clicking it leaves the ids equal, and nothing needs
        // restoring.
        if (initialScaleId != currentScaleId)
            shownDice().setPitchScaleId(initialScaleId);
        if (onClose)
            onClose();
    };
    addAndMakeVisible(selectButton);
    addAndMakeVisible(closeButton);

    shadow.setShadowProperties(juce::DropShadow(juce::Colour(0x66000000), 5, {3, 3}));
    setComponentEffect(&shadow);
}

KXScalePopup::~KXScalePopup()
{
    setComponentEffect(nullptr);
    viewport.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

KXDice& KXScalePopup::shownDice() const
{
    const auto selected = manager.getSelectedTrack();
    // The selection counts from 1, with 0 for ALL: 0 and 1 both give track index 0, and 5 gives 4.
    return manager.getTrack(selected <= 1 ? 0 : selected - 1)->getDice();
}

void KXScalePopup::preview(unsigned short id)
{
    currentScaleId = id;
    shownDice().setPitchScaleId(id);
}

void KXScalePopup::showCurrentScale()
{
    // The scroll follows the scale that was lit before this call.
    int y = 0;
    // A button's y is relative to the grid, the viewed component, so it serves as the scroll
    // position as it is. With no button lit, the view goes to the top.
    for (auto& b : scaleGrid->buttons)
        if (b.getToggleState())
        {
            y = b.getY();
            break;
        }
    if (viewport.getViewedComponent() != nullptr)
        viewport.setViewPosition(0, y);

    // Equal ids mean that closing without a click writes nothing.
    initialScaleId = currentScaleId = shownDice().getPitchScale().id;
    for (size_t i = 0; i < kx::ScaleTable.size(); ++i)
        if (kx::ScaleTable[i].id == initialScaleId)
        {
            // Without a notification the radio group still turns the other buttons off, but no
            // click runs and so no preview.
            scaleGrid->buttons[i].setToggleState(true, juce::dontSendNotification);
            break;
        }
}

void KXScalePopup::paint(juce::Graphics& g)
{
    const auto b = kxpicker::backgroundArea((float)getWidth(), (float)getHeight());
    g.setColour(juce::Colour(0xff252533));
    g.fillRoundedRectangle(b, b.getHeight() * 0.01f);
}

void KXScalePopup::resized()
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const auto c = kxpicker::contentArea(W, H);
    const auto view = c.withHeight(c.getHeight() * 0.85f);
    const auto rest = c.withTrimmedTop(view.getHeight());
    viewport.setBounds(view.toNearestInt());
    viewport.setScrollBarThickness(juce::roundToInt((float)viewport.getWidth() * 0.005f));
    // The grid is a fifth taller than the viewport, which is what makes it scroll; the 2 % left
    // over in width makes room for the bar.
    scaleGrid->setBounds(0, 0, juce::roundToInt((float)viewport.getWidth() * 0.98f),
                         juce::roundToInt((float)viewport.getHeight() * 1.2f));

    const juce::Rectangle<float> strip(c.getX(), rest.getY() + rest.getHeight() * 0.38f, (float)scaleGrid->getWidth(),
                                       rest.getHeight() * 0.44f);
    auto grid = plainGrid(scaleGrid->getWidth() / 100);
    // Six equal columns over the grid's own width, with the same gap, line the two buttons up
    // under its fifth and sixth columns.
    grid.templateColumns = {juce::Grid::Fr(1), juce::Grid::Fr(1), juce::Grid::Fr(1),
                            juce::Grid::Fr(1), juce::Grid::Fr(1), juce::Grid::Fr(1)};
    grid.items.add(juce::GridItem(selectButton).withArea(1, 5));
    grid.items.add(juce::GridItem(closeButton).withArea(1, 6));
    grid.performLayout(strip.toNearestInt());
}

void KXScalePopup::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    kxpicker::drawPickerButtonBackground(g, b, juce::Colour(0xff4e506c), juce::Colour(0xff343548));
}

void KXScalePopup::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    kxpicker::drawPickerButtonText(g, b, 0.30f, juce::Colour(0xffebebeb));
}

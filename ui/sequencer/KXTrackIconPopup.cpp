/*
 * Builds the icon grid and the picker around it, and carries a choice from a button to the track.
 * A toggle reaches iconToggled, which recolours the button and calls back into iconMarked; that
 * stores the name and enables "SELECT" while a button is on. "SELECT" writes the name to the
 * track, and both ways of closing run turnOffMarkedIcon before the owner's onClose. The lit button
 * and currentIconName have to agree, so toggles made in code send notifications too.
 * updateForTrack sets the track index first and then lights that track's icon.
 */
#include "ui/sequencer/KXTrackIconPopup.h"

#include "support/tables/KXColourTables.h"
#include "ui/resources/KXImageStore.h"

namespace
{
// JUCE applies a radio group among the children of one parent, so this number only has to differ
// from other groups inside the grid.
constexpr int iconRadioGroup = 19;

// Automatic rows and columns are one fraction each, so the cells share equally what the pixel gaps
// leave over.
juce::Grid plainGrid(int gap)
{
    juce::Grid grid;
    grid.autoColumns = grid.autoRows = juce::Grid::TrackInfo(juce::Grid::Fr(1));
    grid.columnGap = grid.rowGap = juce::Grid::Px(gap);
    return grid;
}

// The result indexes fixed colour tables, so a stored index past the end takes the last colour
// instead of reading outside them.
size_t colourIndexOf(const KXTrack& track)
{
    return (size_t)juce::jlimit(0, kx::NumTrackColours - 1, (int)track.getColourIndex());
}
} // namespace

const juce::Colour TrackIconGrid::idleIconColour{0xff858aab};

void TrackIconButton::mouseDoubleClick(const juce::MouseEvent& e)
{
    // The base class handles the event before the callback, because the callback may close the
    // picker.
    KXDrawableButton::mouseDoubleClick(e);
    if (onDoubleClick)
        onDoubleClick();
}

void TrackIconButton::paintButton(juce::Graphics& g, bool, bool)
{
    drawShape(*this, g, false);
    drawImageTinted(g, icon, getImageBounds(), iconColour, juce::RectanglePlacement::centred);
}

// ---- TrackIconGrid

TrackIconGrid::TrackIconGrid(KXManager& m, std::function<void(juce::String)> clicked,
                             std::function<void(juce::String)> doubleClicked)
    : manager(m), iconClicked(std::move(clicked)), iconDoubleClicked(std::move(doubleClicked))
{
    // A button takes the look of its nearest parent that has one, so this keeps the popup's own
    // button drawing out of the grid.
    setLookAndFeel(this);
    const auto icons = KXImageStore::getTrackIcons();
    buttons.reserve(icons.size());
    for (const auto& [name, drawable] : icons)
    {
        auto b = std::make_unique<TrackIconButton>();
        b->icon = drawable;
        b->iconColour = idleIconColour;
        b->iconName = name;
        b->setColour(juce::DrawableButton::backgroundOnColourId, juce::Colour(0x00000000));
        // The button lives on the heap, so this pointer stays valid when its unique_ptr moves into
        // the vector.
        auto* raw = b.get();
        b->onClick = [this, raw] { iconToggled(*raw); };
        b->onDoubleClick = [this, raw]
        {
            if (iconDoubleClicked)
                iconDoubleClicked(raw->iconName);
        };
        b->setClickingTogglesState(true);
        b->setRadioGroupId(iconRadioGroup);
        b->shapeVisible = true;
        b->cornerRadius = 5.0f;
        b->shapeColour = juce::Colour(0xff343548);
        addAndMakeVisible(*b);
        buttons.push_back(std::move(b));
    }
}

TrackIconGrid::~TrackIconGrid()
{
    // The grid is its own look, and JUCE requires that no component still uses a look when that
    // look is destroyed.
    setLookAndFeel(nullptr);
}

juce::Colour TrackIconGrid::trackColour() const
{
    return kx::trackColours[colourIndexOf(*manager.getTrack(trackIndex))];
}

void TrackIconGrid::iconToggled(TrackIconButton& button)
{
    // The radio group turns the old icon off (running this too) before the new one is on.
    button.iconColour = button.getToggleState() ? trackColour() : idleIconColour;
    button.repaint();
    // Moving the mark from one icon to another reports the old name while no button is on, then
    // the new name, so the last name received is the lit one.
    if (iconClicked)
        iconClicked(button.iconName);
}

TrackIconButton* TrackIconGrid::findOnButton() const
{
    for (const auto& b : buttons)
        if (b->getToggleState())
            return b.get();
    return nullptr;
}

void TrackIconGrid::resized()
{
    auto grid = plainGrid(getWidth() / 150);
    // Grid lines count from 1: button 15 gets row 15 / 14 + 1 = 2 and column 15 % 14 + 1 = 2.
    for (int i = 0; i < (int)buttons.size(); ++i)
        grid.items.add(juce::GridItem(*buttons[(size_t)i]).withArea(i / columns + 1, i % columns + 1));
    grid.performLayout(getLocalBounds());
}

// ---- KXTrackIconPopup

KXTrackIconPopup::KXTrackIconPopup(KXManager& m, std::function<void()> onClose) : manager(m)
{
    setLookAndFeel(this);
    iconGrid = std::make_unique<TrackIconGrid>(
        manager, [this](juce::String name) { iconMarked(name); },
        [this](juce::String name)
        {
            // The stored name must match the lit button before the select handler runs, since it
            // compares the two.
            iconMarked(name);
            selectButton.onClick();
        });

    // The false leaves ownership with iconGrid; the viewport only shows the grid.
    viewport.setViewedComponent(iconGrid.get(), false);
    viewport.setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::all);
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xffffffff));
    viewport.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colour(0xff343548));
    viewport.setLookAndFeel(&viewportLook);
    addAndMakeVisible(viewport);

    selectButton.onClick = [this, onClose]
    {
        // Only an icon the user (or the track) has lit is given: a track whose stored icon is not in
        // the set keeps its name until one is chosen.
        auto* marked = iconGrid->findOnButton();
        auto& track = *manager.getTrack(iconGrid->trackIndex);
        // The write comes before turnOffMarkedIcon, which clears the name. A name the track
        // already has is not written again.
        if (marked != nullptr && marked->iconName == currentIconName && currentIconName != track.getIconName())
            track.setIconName(currentIconName);
        turnOffMarkedIcon();
        if (onClose)
            onClose();
    };
    closeButton.onClick = [this, onClose]
    {
        turnOffMarkedIcon();
        if (onClose)
            onClose();
    };
    selectButton.setEnabled(false);
    addAndMakeVisible(selectButton);
    addAndMakeVisible(closeButton);

    shadow.setShadowProperties(juce::DropShadow(juce::Colour(0x66000000), 5, {3, 3}));
    setComponentEffect(&shadow);
    manager.addListener(this);
}

KXTrackIconPopup::~KXTrackIconPopup()
{
    manager.removeListener(this);
    setComponentEffect(nullptr);
    // viewportLook is declared after viewport and so is destroyed before it; the viewport has to
    // let go of it here.
    viewport.setLookAndFeel(nullptr);
    setLookAndFeel(nullptr);
}

void KXTrackIconPopup::iconMarked(const juce::String& name)
{
    currentIconName = name;
    selectButton.setEnabled(iconGrid->findOnButton() != nullptr);
}

void KXTrackIconPopup::turnOffMarkedIcon()
{
    // The notification greys the button and stores its name once more through iconMarked, so the
    // name can only be cleared afterwards.
    if (auto* marked = iconGrid->findOnButton())
        marked->setToggleState(false, juce::sendNotification);
    currentIconName.clear();
    selectButton.setEnabled(false);
}

void KXTrackIconPopup::updateForTrack(int track)
{
    // Set before any toggle, because iconToggled takes the track's colour from this index.
    iconGrid->trackIndex = (uint8_t)juce::jlimit(0, NumTracks - 1, track);
    auto& t = *manager.getTrack(iconGrid->trackIndex);
    const auto dark = kx::trackColoursDark[colourIndexOf(t)];
    const auto iconName = t.getIconName();
    // Needed when two tracks share an icon: a button that is already on ignores a second switch-on
    // and would keep the previous track's colour.
    turnOffMarkedIcon();
    for (auto& b : iconGrid->buttons)
    {
        b->shapeOnColour = dark;
        if (b->iconName == iconName)
            b->setToggleState(true, juce::sendNotification);
    }
    auto* on = iconGrid->findOnButton();
    // Brings the marked icon's row to the top as far as the viewport can scroll; with no mark the
    // grid starts at its first row.
    if (viewport.getViewedComponent() != nullptr)
        viewport.setViewPosition(0, on != nullptr ? on->getY() : 0);
}

void KXTrackIconPopup::selectedTrackChanged(uint8_t selected)
{
    if (!isVisible())
        return;
    if (selected == 0)
    {
        // Runs the same handler as a press on "CLOSE", so the mark is cleared and the owner is
        // told.
        closeButton.onClick();
        return;
    }
    // The selection counts tracks from 1 because 0 is the ALL tab: selected 3 is track index 2.
    updateForTrack(selected - 1);
    repaint();
}

void KXTrackIconPopup::paint(juce::Graphics& g)
{
    const auto b = kxpicker::backgroundArea((float)getWidth(), (float)getHeight());
    g.setColour(juce::Colour(0xff414367));
    g.fillRoundedRectangle(b, b.getHeight() * 0.01f);
    // Insetting by one pixel on each side leaves the first fill visible as a thin border.
    const juce::Rectangle<float> inner(b.getX() + 1.0f, b.getY() + 1.0f, juce::jmax(0.0f, b.getWidth() - 2.0f),
                                       juce::jmax(0.0f, b.getHeight() - 2.0f));
    g.setColour(juce::Colour(0xff252533));
    g.fillRoundedRectangle(inner, inner.getHeight() * 0.01f);
}

void KXTrackIconPopup::resized()
{
    const float W = (float)getWidth(), H = (float)getHeight();
    const auto c = kxpicker::contentArea(W, H);
    const auto view = c.withHeight(c.getHeight() * 0.85f);
    const auto rest = c.withTrimmedTop(view.getHeight());
    viewport.setBounds(view.toNearestInt());
    viewport.setScrollBarThickness(juce::roundToInt((float)viewport.getWidth() * 0.006f));
    const int n = (int)iconGrid->buttons.size();
    // Rounds up to whole rows of 14: 30 icons give 43 / 2 = 21, then 21 / 7 = 3 rows.
    const int rows = ((n + 13) / 2) / 7;
    // A row is a fifth of the viewport's height, so five rows show at once. The width left over
    // makes room for the scroll bar.
    iconGrid->setBounds(0, 0, juce::roundToInt((float)viewport.getWidth() * 0.98f), rows * viewport.getHeight() / 5);

    const juce::Rectangle<float> strip(c.getX(), rest.getY() + rest.getHeight() * 0.25f, (float)iconGrid->getWidth(),
                                       rest.getHeight() * 0.70f);
    juce::Grid grid;
    grid.autoColumns = grid.autoRows = juce::Grid::TrackInfo(juce::Grid::Fr(1));
    grid.columnGap = grid.rowGap = juce::Grid::Px(iconGrid->getWidth() / 100);
    grid.items.add(juce::GridItem().withArea(1, 1, 2, 5));
    grid.items.add(juce::GridItem(selectButton).withArea(1, 5));
    grid.items.add(juce::GridItem(closeButton).withArea(1, 6));
    grid.performLayout(strip.toNearestInt());
}

void KXTrackIconPopup::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    kxpicker::drawPickerButtonBackground(g, b, juce::Colour(0xff5a5c7c), juce::Colour(0xff343548));
}

void KXTrackIconPopup::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    kxpicker::drawPickerButtonText(g, b, 0.30f, juce::Colour(b.isEnabled() ? 0xffebebeb : 0xff585c72));
}

/*
 * Shows one genre filter in two ways: a button that edits it through the tag selector, and a row
 * of chips that displays it and can take genres out. Neither keeps the filter itself. Both write
 * through the preset manager's setPresetFilterTags, and the chips read filterTags back when the
 * listener call arrives. A tag of 0 is an empty slot and gets no chip. A change begun by a chip's
 * remove button has its rebuild posted to the message queue, since rebuilding destroys the button
 * whose click is still running.
 */
#include "ui/browser/KXGenreFilter.h"

#include "state/KXManager.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/shell/KXTagSelectorPanel.h"

KXFilterBox::KXFilterBox(KXManager& m, KXTagSelectorPanel* selector)
    : juce::Button({}), manager(m), presets(m.getPresetManager()), tagSelector(selector)
{
    // paintButton must go on filling the whole area, because an opaque component gets nothing
    // painted behind it.
    setOpaque(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setExplicitFocusOrder(1);
}

void KXFilterBox::paintButton(juce::Graphics& g, bool, bool)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    g.fillAll(juce::Colour(0xff343548));
    g.setColour(juce::Colour(0xff858aab));
    const int x = (int)(w * 0.1f);
    // A square of side 0.54 h, centred vertically. At 200 x 40 it starts at x 169.2 and is 21.6
    // wide, which leaves the caption 169.2 - 6 - 20 = 143.2 pixels.
    const juce::Rectangle<float> arrowBox(w * 0.8f + h * 0.23f, h * 0.23f, h - h * 0.46f, h - h * 0.46f);
    // A larger font size shrinks the caption rather than running it into the arrow.
    const juce::String caption("Genre/Style");
    g.setFont(fittedToWidth(getWavehaus128BoldFont(h * 0.6f, 0.1f), caption,
                            arrowBox.getX() - h * 0.15f - (float)x));
    g.drawText(caption, x, 0, juce::jmax(0, getWidth() - x), getHeight(), juce::Justification::centredLeft,
               true);
    if (auto* arrow = KXImageStore::getImage("arrowdulldown"))
        arrow->drawWithin(g, arrowBox, juce::RectanglePlacement::centred, 1.0f);
}

void KXFilterBox::clicked()
{
    if (tagSelector == nullptr)
        return;
    tagSelector->singleSelect = false;
    tagSelector->getTagButton(0).setVisible(false);
    tagSelector->slotIndex = 0;
    tagSelector->onTagsChanged = [this, safe = juce::Component::SafePointer<KXFilterBox>(this)](const auto& tags)
    {
        presets.setPresetFilterTags(tags);
        if (safe != nullptr)
        {
            resized();
            repaint();
        }
    };
    tagSelector->open(presets.filterTags);
}

//==============================================================================
KXGenreFilterTags::TagComponent::TagComponent(uint8_t g) : genre(g)
{
    // The chip's body lets clicks through to whatever lies behind it; its remove button still
    // receives them.
    setInterceptsMouseClicks(false, true);
    removeButton.shapeVisible = false;
    removeButton.setOpaque(false);
    kxshell::setButtonImages(removeButton, "close_red", nullptr);
    removeButton.imageMargin = 35.0f;
    addAndMakeVisible(removeButton);
}

void KXGenreFilterTags::TagComponent::resized()
{
    // The button is a square at the right end: a 60 x 24 chip puts it at x 36. A chip narrower
    // than it is high becomes all button.
    const int side = juce::jmin(getWidth(), getHeight());
    removeButton.setBounds(getWidth() - side, 0, side, getHeight());
}

void KXGenreFilterTags::TagComponent::paint(juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour(juce::Colour(0xff5d4053));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), (float)h * 0.46f);
    g.setColour(juce::Colour(0xffff6e81));
    const int x = (int)(w * 0.1f);
    // The name ends short of the remove button's cross.
    const int crossX =
        removeButton.getX() + (int)removeButton.getImageBounds().getX() - (int)((float)h * 0.15f);
    // The name ends at 83 % of the width or at crossX, whichever comes first. For a chip 100 wide,
    // x is 10, so the name gets at most 83 - 10 = 73 pixels, and never a negative width.
    const int width = juce::jmax(0, juce::jmin(juce::jmax(w - (int)(w * 0.17f), 0), crossX) - x);
    const auto name = genre < kx::GenreNames.size() ? kx::GenreNames[genre] : juce::String();
    g.setFont(fittedToWidth(getWavehaus128BoldFont((float)h * 0.4f, 0.1f), name, (float)width));
    g.drawText(name, x, 0, width, h, juce::Justification::centred, true);
}

//==============================================================================
KXGenreFilterTags::KXGenreFilterTags(KXPresetManager& p) : presets(p)
{
    for (const auto tag : presets.filterTags)
        if (tag != 0)
            addTagComponent(tag);
    setVisible(!chips.empty());
    presets.addListener(this);
}

// Listening stops before the chips go, so no filter change can start a rebuild during destruction.
KXGenreFilterTags::~KXGenreFilterTags()
{
    presets.removeListener(this);
    while (!chips.empty())
        chips.pop_back();
}

void KXGenreFilterTags::addTagComponent(uint8_t genre)
{
    auto chip = std::make_unique<TagComponent>(genre);
    // The genre is captured by value, not the chip. If two slots hold the same genre, either chip
    // clears both.
    chip->removeButton.onClick = [this, genre] { removeGenre(genre); };
    addAndMakeVisible(*chip);
    chips.push_back(std::move(chip));
}

void KXGenreFilterTags::removeGenre(uint8_t genre)
{
    // The flag is up while the manager reports the change, which is how presetFilterChanged knows
    // to postpone the rebuild. The loop walks a copy of the tags, and cleared slots stay as gaps:
    // 3, 5, 7 without 5 becomes 3, 0, 7.
    const juce::ScopedValueSetter<bool> inside(removing, true);
    auto tags = presets.filterTags;
    for (auto& slot : tags)
        if (slot == genre)
        {
            slot = 0;
            presets.setPresetFilterTags(tags);
        }
}

void KXGenreFilterTags::rebuildChips()
{
    while (!chips.empty())
        chips.pop_back();
    for (const auto tag : presets.filterTags)
        if (tag != 0)
            addTagComponent(tag);
    setVisible(!chips.empty()); // nothing to show without a genre in the filter
    resized();
    repaint();
}

void KXGenreFilterTags::presetFilterChanged()
{
    if (!removing)
        return rebuildChips();
    // A chip's own remove button changed the filter: the chips are replaced after it returns.
    juce::Component::SafePointer<KXGenreFilterTags> safe(this);
    juce::MessageManager::callAsync(
        [safe]
        {
            if (safe != nullptr)
                safe->rebuildChips();
        });
}

void KXGenreFilterTags::resized()
{
    const int width = getWidth();
    int remaining = width;
    for (auto& chip : chips)
    {
        // Chips fill from the right. At width 300 a slot is 90 and its gap 9, so chips 81 wide
        // start at 210, 120 and 30. A fourth would get only the 30 pixels left.
        const int slot = juce::jmin(remaining, (int)std::floor(width * 30.33 / 100));
        chip->setBounds(remaining - slot, 0, juce::jmax(slot - (int)std::floor(width * 3.0 / 100), 0), getHeight());
        remaining -= slot;
    }
}

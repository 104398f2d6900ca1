/*
 * Lays out and paints the genre dialog and keeps the three chosen ids in step with the ticked
 * buttons. open() loads a choice, presses then edit it, and a release ends a single choice. Both
 * modes share the same buttons and tags, so the mode and slot must be set before open(), which
 * clears the marks of the last opening and lays the grid out again. Id 0 stands for an empty slot.
 */
#include "ui/shell/KXTagSelectorPanel.h"

#include "support/tables/KXMusicalTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
// The cast drops the fraction: 82 percent of 1001 gives 820, not 821.
int truncatedShare(int dimension, float percent)
{
    return (int)((float)dimension * percent / 100.0f);
}
} // namespace

KXTagSelectorPanel::KXTagSelectorPanel() : juce::Button({})
{
    setAlwaysOnTop(true);
    setRepaintsOnMouseActivity(false);
    for (int id = 0; id < numButtons; ++id)
    {
        auto b = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
        b->setButtonText(kx::GenreNames[(size_t)id]);
        b->shapeVisible = true;
        b->paddingX = 4.0f;
        b->paddingY = 5.0f;
        b->textHeight = 29.0f;
        b->shapeColour = juce::Colours::transparentBlack;
        b->shapeOnColour = juce::Colour(0xff5c3747);
        b->shapeDisabledColour = juce::Colour(0xff5c3747);
        b->textColour = juce::Colour(0xff858aab);
        b->textOnColour = juce::Colour(0xffff6e81);
        b->textDisabledColour = juce::Colour(0xff6c495f);
        // Copied for each button and captured by value, because id changes as the loop runs on.
        const auto genre = (uint8_t)id;
        b->onMouseDown = [this, genre](const juce::MouseEvent&) { genrePressed(genre); };
        b->onMouseUp = [this, genre](const juce::MouseEvent&) { genreReleased(genre); };
        addAndMakeVisible(*b);
        tagButtons[(size_t)id] = std::move(b);
    }
    setVisible(false);
}

KXTextButton* KXTagSelectorPanel::buttonFor(uint8_t genreId) const
{
    return genreId < numButtons ? tagButtons[genreId].get() : nullptr;
}

void KXTagSelectorPanel::setTicked(uint8_t genreId, bool on)
{
    if (auto* b = buttonFor(genreId))
        b->setToggleState(on, juce::dontSendNotification);
}

void KXTagSelectorPanel::open(const Tags& newTags)
{
    // Undo the last opening first, then apply this one: a genre that changes slots between two
    // openings must not be unticked after it was ticked for its new slot.
    for (size_t i = 0; i < 3; ++i)
    {
        // tags holds the ticks as later presses left them, while openedTags still names the genres
        // that the last opening may have disabled. Each needs its own undo.
        setTicked(tags[i], false);
        if (auto* b = buttonFor(openedTags[i]))
        {
            b->setEnabled(true);
            b->setInterceptsMouseClicks(true, true);
        }
    }
    for (size_t i = 0; i < 3; ++i)
    {
        if (singleSelect && i != slotIndex)
        {
            // A genre another slot already uses can't be chosen a second time.
            if (newTags[i] != 0)
                if (auto* b = buttonFor(newTags[i]))
                {
                    b->setEnabled(false);
                    b->setInterceptsMouseClicks(false, false);
                }
        }
        else if (singleSelect || newTags[i] != 0)
        {
            // An empty slot in single mode ticks "-", the button of id 0. With slot 1 of {5, 0,
            // 9}, "-" is ticked while 5 and 9 are disabled.
            setTicked(newTags[i], true);
        }
    }
    tags = newTags;
    openedTags = newTags;
    // The grid depends on the mode, which can change without a change of size, so the layout is
    // redone here.
    resized();
    setVisible(true);
}

void KXTagSelectorPanel::genrePressed(uint8_t g)
{
    if (!mayReact() || buttonFor(g) == nullptr)
        return;
    // Single mode only moves the tick and updates tags here; the report waits for the release.
    if (singleSelect)
    {
        const auto slot = (size_t)juce::jmin((int)slotIndex, 2);
        setTicked(tags[slot], false);
        tags[slot] = g;
        setTicked(g, true);
        return;
    }

    if (g == 0)
        return; // "-" is not offered in multi mode
    // Pressing a ticked genre empties its slot and the others stay put: {5, 9, 12} becomes {5, 0,
    // 12} after 9, and the next new genre fills the gap.
    if (auto it = std::find(tags.begin(), tags.end(), g); it != tags.end())
    {
        *it = 0;
        setTicked(g, false);
    }
    else if (auto empty = std::find(tags.begin(), tags.end(), (uint8_t)0); empty != tags.end())
    {
        *empty = g;
        setTicked(g, true);
    }
    else
    {
        // With all slots full, slotIndex names the one to replace and then moves on in a circle.
        // From slot 0, pressing 20 turns {5, 9, 12} into {20, 9, 12}, and the next new genre
        // replaces 9.
        const auto slot = (size_t)(slotIndex % 3);
        setTicked(tags[slot], false);
        tags[slot] = g;
        setTicked(g, true);
        slotIndex = (uint8_t)((slot + 1) % 3);
    }
    if (onTagsChanged)
        onTagsChanged(tags);
}

void KXTagSelectorPanel::genreReleased(uint8_t g)
{
    if (!mayReact() || !singleSelect || buttonFor(g) == nullptr)
        return;
    // The callback runs before the panel hides, so it must not delete the panel.
    if (onGenreSelected)
        onGenreSelected(g);
    setVisible(false);
}

void KXTagSelectorPanel::clicked()
{
    // The close picture is only painted and has no handler of its own, so a click on it ends up
    // here too.
    setVisible(false);
}

void KXTagSelectorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // All sizes follow from the panel's. At 1000 by 800 a row is 42 high and the box is 820 by 483
    // at (90, 190).
    rowHeight = juce::roundToInt((float)H * 5.3f / 100.0f);
    const int boxW = truncatedShare(W, 82.0f);
    const int boxH = juce::roundToInt((float)rowHeight * 11.5f);
    box = {(W - boxW) / 2, (H - boxH) / 2 + truncatedShare(H, 4.0f), boxW, boxH};

    const int m = truncatedShare(H, 0.6f);
    inner = {box.getX() + m, box.getY() + rowHeight, juce::jmax(box.getWidth() - 2 * m, 0),
             juce::jmax(box.getHeight() - m - rowHeight, 0)};

    // Seven columns and ten rows hold all 68 buttons, centred in the inner area. For the 1000 by
    // 800 panel a cell is 114 wide and the grid starts at (101, 240).
    const int c = truncatedShare(box.getWidth(), 14.0f);
    const int left = inner.getX() + (inner.getWidth() - 7 * c) / 2;
    const int top = inner.getY() + (inner.getHeight() - 10 * rowHeight) / 2;
    for (int id = 0; id < numButtons; ++id)
    {
        if (!singleSelect && id == 0)
            continue;
        // Multi mode closes the gap left by "-": genre 8 moves from the second cell of the second
        // row to the first.
        const int p = singleSelect ? id : id - 1;
        tagButtons[(size_t)id]->setBounds(left + c * (p % 7), top + rowHeight * (p / 7), juce::jmax(c, 0),
                                          juce::jmax(rowHeight, 0));
    }
}

juce::Rectangle<int> KXTagSelectorPanel::getCloseImageBounds() const
{
    const int H = getHeight();
    const int j = truncatedShare(H, 2.1f);
    // Uses the box and row height that resized() stored, so it is valid only after a layout.
    const int n = juce::jmin(box.getWidth(), (int)((float)rowHeight * 120.0f / 100.0f));
    return {box.getRight() - n + j, box.getY() + j, juce::jmax(n - 2 * j, 0), juce::jmax(rowHeight - 2 * j, 0)};
}

void KXTagSelectorPanel::paintButton(juce::Graphics& g, bool, bool down)
{
    const auto H = (float)getHeight();
    juce::Path path;
    path.addRoundedRectangle(box.toFloat(), H * 0.7f / 100.0f);
    // Drawn before the fill, so that the box covers the part of the shadow beneath it.
    shadow.drawForPath(g, path);
    g.setColour(juce::Colour(0xff343548));
    g.fillPath(path);

    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getWavehaus128BoldFont(H * 1.5f / 100.0f, 0.1f));
    g.drawText(singleSelect ? "Genre" : "Select up to 3 genre tags", box.withHeight(rowHeight),
               juce::Justification::centred, true);

    if (auto* close = KXImageStore::getImage(down ? "closedown" : "close"))
        close->drawWithin(g, getCloseImageBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);

    // The genre buttons are children and are painted after this, so unticked ones, being
    // transparent, show this colour.
    g.setColour(juce::Colour(0xff252533));
    g.fillRoundedRectangle(inner.toFloat(), H * 0.6f / 100.0f);
}

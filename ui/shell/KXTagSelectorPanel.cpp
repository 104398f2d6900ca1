#include "ui/shell/KXTagSelectorPanel.h"

#include "support/tables/KXMusicalTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
constexpr int columns = 6;
constexpr int rows = (kx::NumGenres + columns - 1) / columns;
} // namespace

KXTagSelectorPanel::KXTagSelectorPanel() : KXTitledPanel("TAGS", nullptr)
{
    setOpaque(false);
}

juce::Rectangle<int> KXTagSelectorPanel::getBox() const
{
    return getLocalBounds().reduced(getWidth() / 5, getHeight() / 5);
}

juce::Rectangle<int> KXTagSelectorPanel::getChoiceBounds(int genre) const
{
    auto box = getBox();
    box.removeFromTop((int)(box.getHeight() * 0.12f));
    box.reduce(box.getWidth() / 40, box.getHeight() / 40);
    const int cell = genre - (noGenreVisible ? 0 : 1);
    if (cell < 0)
        return {};
    const int w = box.getWidth() / columns, h = box.getHeight() / rows;
    return {box.getX() + (cell % columns) * w, box.getY() + (cell / columns) * h, w, h};
}

bool KXTagSelectorPanel::isChoiceEnabled(int genre) const
{
    if (!singleSlotMode || genre == 0)
        return true;
    for (int s = 0; s < 3; ++s)
        if (s != editedSlot && tags[(size_t)s] == genre)
            return false;
    return true;
}

void KXTagSelectorPanel::setTags(const Tags& newTags)
{
    tags = newTags;
    setVisible(true);
    toFront(false);
    repaint();
}

void KXTagSelectorPanel::chooseGenre(uint8_t genre)
{
    if (genre >= kx::NumGenres || !isChoiceEnabled(genre))
        return;
    if (singleSlotMode)
    {
        setVisible(false);
        if (onTagChosen)
            onTagChosen(genre);
        return;
    }
    if (genre == 0)
        return;
    bool removed = false;
    for (auto& t : tags)
        if (t == genre)
        {
            t = 0;
            removed = true;
        }
    if (!removed)
    {
        auto free = std::find(tags.begin(), tags.end(), (uint8_t)0);
        if (free != tags.end())
            *free = genre;
        else
        {
            tags[(size_t)juce::jlimit(0, 2, editedSlot)] = genre;
            editedSlot = (editedSlot + 1) % 3;
        }
    }
    repaint();
    if (onTagsChanged)
        onTagsChanged(tags);
}

void KXTagSelectorPanel::mouseUp(const juce::MouseEvent& e)
{
    if (!getBox().contains(e.getPosition()))
    {
        setVisible(false);
        return;
    }
    for (int g = noGenreVisible ? 0 : 1; g < kx::NumGenres; ++g)
        if (getChoiceBounds(g).contains(e.getPosition()))
            return chooseGenre((uint8_t)g);
}

void KXTagSelectorPanel::paint(juce::Graphics& g)
{
    const auto box = getBox().toFloat();
    juce::Path path;
    path.addRoundedRectangle(box, box.getHeight() * 0.04f);
    shadow.drawForPath(g, path);
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillPath(path);
    const auto title = singleSlotMode ? juce::String("Genre")
                       : presetName.isNotEmpty() ? presetName
                                                 : juce::String("Select up to 3 genre tags");
    kxshell::drawHeading(g, title, box.toNearestInt().removeFromTop((int)(box.getHeight() * 0.12f)));

    for (int genre = noGenreVisible ? 0 : 1; genre < kx::NumGenres; ++genre)
    {
        const auto r = getChoiceBounds(genre).reduced(2);
        const bool chosen = singleSlotMode ? tags[(size_t)juce::jlimit(0, 2, editedSlot)] == genre
                                           : genre != 0 && std::find(tags.begin(), tags.end(), genre) != tags.end();
        if (chosen)
        {
            g.setColour(juce::Colour(0xff5d4053));
            g.fillRoundedRectangle(r.toFloat(), (float)r.getHeight() * 0.3f);
        }
        g.setColour(!isChoiceEnabled(genre) ? juce::Colour(0xff585c72)
                    : chosen                ? juce::Colour(0xffff6e81)
                                            : juce::Colour(0xff9398b7));
        g.setFont(getWavehaus128BoldFont((float)r.getHeight() * 0.45f, 0.1f));
        g.drawText(kx::GenreNames[(size_t)genre], r, juce::Justification::centred, true);
    }
}

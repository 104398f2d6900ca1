#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "ui/shell/CachedPathShadow.h"
#include "ui/shell/KXTitledPanel.h"

// The library's genre-tag selector, shown over the library page by the library panel. Its box casts
// a soft shadow. In single-slot mode a pick answers onTagChosen and hides the selector; otherwise each
// pick toggles a genre among up to three slots and answers onTagsChanged.
class KXTagSelectorPanel : public KXTitledPanel
{
public:
    using Tags = std::array<uint8_t, 3>;

    KXTagSelectorPanel();
    void paint(juce::Graphics&) override;
    void mouseUp(const juce::MouseEvent&) override;

    bool singleSlotMode = false;
    bool noGenreVisible = true; // the "-" (no genre) choice
    juce::String presetName;
    int editedSlot = 0;
    std::function<void(uint8_t)> onTagChosen;
    std::function<void(const Tags&)> onTagsChanged;

    // Marks the tags as chosen (in single-slot mode only the edited slot's; the other slots' genres
    // can't be picked) and shows the selector.
    void setTags(const Tags& tags);
    const Tags& getTags() const { return tags; }
    // A pick of genre id g, as a click on its choice.
    void chooseGenre(uint8_t genre);

private:
    juce::Rectangle<int> getBox() const;
    juce::Rectangle<int> getChoiceBounds(int genre) const;
    bool isChoiceEnabled(int genre) const;

    Tags tags{};
    CachedPathShadow shadow{juce::Colour(0x40000000), 18, {0, 0}};
};

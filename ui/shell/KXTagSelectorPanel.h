#pragma once

#include <array>
#include <functional>
#include <memory>

#include "ui/shell/CachedPathShadow.h"
#include "ui/shell/KXButton.h"

// The genre-tag picker that the library lays over the window: a grid of genre buttons in a dialog
// box. Multi mode (the preset browser's genre filter) ticks up to three genres and reports every
// change at once; single mode (one tag slot of a preset) picks one genre, or "-" for none, reports
// it and closes. The panel is a button: a click outside the genre buttons closes it without a report.
class KXTagSelectorPanel : public juce::Button
{
public:
    using Tags = std::array<uint8_t, 3>;
    static constexpr int numButtons = 68; // "-" and the 67 genres, index = genre id

    KXTagSelectorPanel();

    // Shows the panel for the given choice. The caller sets the mode, the slot and the callback of
    // its mode first, and shows the "-" button in single mode only.
    void open(const Tags& newTags);

    void resized() override;
    void clicked() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    // A genre button's press and release; ids the genre table doesn't have do nothing.
    void genrePressed(uint8_t genreId);
    void genreReleased(uint8_t genreId);

    KXTextButton& getTagButton(uint8_t genreId) { return *tagButtons[genreId]; }
    const Tags& getTags() const { return tags; }
    juce::Rectangle<int> getBoxBounds() const { return box; }
    juce::Rectangle<int> getInnerBounds() const { return inner; }
    int getRowHeight() const { return rowHeight; }
    // Where the close picture sits in the title row.
    juce::Rectangle<int> getCloseImageBounds() const;

    bool singleSelect = false;
    uint8_t slotIndex = 0;
    std::function<void(uint8_t)> onGenreSelected;
    std::function<void(const Tags&)> onTagsChanged;

private:
    // The button of a genre id, or nullptr for an id outside the table (a damaged or newer document).
    KXTextButton* buttonFor(uint8_t genreId) const;
    void setTicked(uint8_t genreId, bool on);
    bool mayReact() const { return isEnabled(); }

    Tags tags{};
    Tags openedTags{};
    std::array<std::unique_ptr<KXTextButton>, numButtons> tagButtons;
    CachedPathShadow shadow{juce::Colour(0x40000000), 18, {0, 0}};
    int rowHeight = 0;
    juce::Rectangle<int> box, inner;
};

#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "library/KXPresetManager.h"

class KXManager;

// The genre page ("Pick a Style"): one thumbnail button per genre the preset library holds, in a
// five-column grid that a search text filters and that scrolls by dragging; up to three selected
// genres steer the A.I. generation. The selection lives in the preset manager; the page shows it and
// forwards clicks. An empty library shows a "Library Missing" notice instead.
class KXGenrePanel : public juce::Component,
                     private KXPresetManager::Listener,
                     private juce::TextEditor::Listener
{
public:
    // A genre's thumbnail; a toggle whose component ID is the genre id. A release after a drag of
    // more than a tenth of its height (the list was scrolled) does not toggle it.
    class GenreButton : public juce::TextButton
    {
    public:
        GenreButton(uint8_t genreId, juce::Drawable* thumbnail);
        void paintButton(juce::Graphics&, bool highlighted, bool down) override;
        void mouseUp(const juce::MouseEvent&) override;

    private:
        juce::Drawable* thumbnail; // owned by the image registry
    };

    // What the viewport shows: the genre buttons in list order, laid out as a grid.
    class ViewportComponent : public juce::Component, private KXPresetManager::Listener
    {
    public:
        explicit ViewportComponent(KXPresetManager& presets);
        ~ViewportComponent() override;

        void addButton(uint8_t genreId, bool selected);
        void clearButtons() { buttons.clear(); }
        const std::vector<std::unique_ptr<GenreButton>>& getButtons() const { return buttons; }
        void resized() override;

    private:
        void genreRandomTagsReset() override;

        KXPresetManager* presets;
        std::vector<std::unique_ptr<GenreButton>> buttons;
    };

    // Remembers whether the list is scrolled to its top or its bottom, for the scroll fades.
    class KXViewPort : public juce::Viewport
    {
    public:
        void visibleAreaChanged(const juce::Rectangle<int>&) override;
        bool atTop = true;
        bool atBottom = false;
    };

    class SearchLAF : public juce::LookAndFeel_V4
    {
    public:
        void fillTextEditorBackground(juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) override {}
    };

    class ResetLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    };

    class ViewPortLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                           int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    };

    KXGenrePanel(KXManager& manager, juce::ColourGradient& backgroundGradient);
    ~KXGenrePanel() override;

    // Called each time the page opens: an empty search and a list built anew from the library.
    void refresh();
    void rebuildGenreButtons();

    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

    bool isShowingList() const { return showList; }
    juce::TextEditor& getSearchBox() { return searchBox; }
    juce::TextButton& getResetButton() { return resetButton; }
    KXViewPort& getViewport() { return viewport; }
    ViewportComponent& getList() { return *list; }

private:
    void contentUpdated() override { rebuildGenreButtons(); }
    void genreRandomTagChanged(uint8_t genreId, bool selected) override;
    void genreRandomTagsReset() override { rebuildGenreButtons(); }
    void textEditorTextChanged(juce::TextEditor&) override { rebuildGenreButtons(); }
    void reset();

    KXManager& manager;
    KXPresetManager& presets;
    juce::ColourGradient& backgroundGradient;
    juce::ColourGradient localGradient;

    SearchLAF searchLook;
    ResetLAF resetLook;
    ViewPortLAF viewportLook;
    juce::TextEditor searchBox;
    juce::TextButton resetButton{"Reset"};
    KXViewPort viewport;
    ViewportComponent* list = nullptr; // owned by the viewport
    bool showList = false;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The per-row "S" and "M" toggles: a half-transparent fill in the on colour while on (red for solo,
// yellow for mute), the panel colour while off.
class KXSoloMuteButtonLAF : public juce::LookAndFeel_V4
{
public:
    explicit KXSoloMuteButtonLAF(bool isSolo) : isSolo(isSolo) {}

    juce::Colour onColour() const { return juce::Colour(isSolo ? 0xffff3f71 : 0xfff5de6f); }

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) override;

    bool isSolo;
};

// Combo boxes as pills and their menus as rounded lists with a shadow, opening inside the editor
// window over the combo.
class KXScaleComboLAF : public juce::LookAndFeel_V4
{
public:
    KXScaleComboLAF();

    juce::DropShadow shadow{juce::Colour(0x66000000), 3, {3, 3}};
    juce::DropShadower shadower{shadow};
    juce::Colour comboColour{0xff4e506c};
    juce::Colour itemColour{0xff252533};
    juce::Colour menuOutlineColour{0xff313245};
    juce::Colour itemTickedColour{0xff343548};
    juce::Colour textColour{0xffb3b5c5};
    juce::Colour textTickedColour{0xffebebeb};
    int fontHeightPercent = 37;
    float menuWidthPercent = 175.0f;
    float menuHeightPercent = 54.0f;

    void drawPopupMenuBackgroundWithOptions(juce::Graphics&, int width, int height,
                                            const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void preparePopupMenuWindow(juce::Component& window) override;
    int getPopupMenuBorderSize() override { return 0; }
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox&, juce::Label&) override;

    // The menu's target area for a box at (bx, by) of size (bw, bh) on screen.
    juce::Rectangle<int> menuTargetArea(juce::Rectangle<int> box) const;
    // Each of red, green and blue 1/21 of the way to white: a hovered item.
    static juce::Colour brightened(juce::Colour c);
};

// The rate combo: the caption "RATE" on the left half, the note length in a pill on the right.
class KXRateComboLAF : public KXScaleComboLAF
{
public:
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
};

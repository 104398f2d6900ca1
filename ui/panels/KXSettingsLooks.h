#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/sequencer/KXSequencerLooks.h"

// The looks of the settings page: plain combo boxes and their menus, the pill-shaped combo boxes of
// the list rows, the device and group tabs, and text-only buttons. Sizes are shares of the component
// drawn; fonts carry kerning 0.1.

// A combo box drawn as an optional rounded box with its text centred and an optional arrow, and its
// popup menu in the page's colours with item heights that follow the combo box.
class KXComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    juce::Colour boxColour{0xff3b3c53};
    juce::Colour popupColour{0xff3b3c53};
    bool drawBox = true;
    int textLeftInset = 35;  // % of the box height
    int textRightInset = 75; // % of the box height
    int fontHeight = 33;     // % of the box height
    int itemHeight = 115;    // popup item height, % of the combo box height
    bool showArrow = true;

    void drawComboBox(juce::Graphics&, int width, int height, bool down, int, int, int, int,
                      juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions(juce::Graphics&, int width, int height,
                                            const juce::PopupMenu::Options&) override;
    void drawPopupMenuItemWithOptions(juce::Graphics&, const juce::Rectangle<int>& area, bool highlighted,
                                      const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeaderWithOptions(juce::Graphics&, const juce::Rectangle<int>& area,
                                               const juce::String& name,
                                               const juce::PopupMenu::Options&) override;
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardHeight,
                                              int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override { return 0; }
    int getPopupMenuBorderSizeWithOptions(const juce::PopupMenu::Options&) override { return 0; }

protected:
    // The height the menu's sizes follow: its combo box, or 24 pixels without one.
    static float targetHeight(const juce::PopupMenu::Options&);
};

// The pill of a list row's combo box: grey while it shows "-" (nothing chosen), pink otherwise. Its
// text and menu are those of the sequencer's combo boxes.
class KXMidiMappingComboLAF : public KXScaleComboLAF
{
public:
    // The fill for a combo box's shown text.
    static juce::Colour pillColourFor(const juce::String& shownText);

    void drawComboBox(juce::Graphics&, int width, int height, bool down, int, int, int, int,
                      juce::ComboBox&) override;
};

// The tab buttons of the device and group tabs: the current tab filled, the fixed-note tabs shown by
// their icons. Their width follows the number of device tabs of the build.
class KXMidiDevicesTabsLAF : public juce::LookAndFeel_V4
{
public:
    bool standalone = false;

    int getTabButtonOverlap(int) override { return 0; }
    int getTabButtonBestWidth(juce::TabBarButton&, int depth) override;
    void drawTabButton(juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawTabbedButtonBarBackground(juce::TabbedButtonBar&, juce::Graphics&) override {}
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar&, juce::Graphics&, int, int) override {}
};

// A text-only button: dim, bright while pressed.
class KXTextOnlyButtonLAF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
};

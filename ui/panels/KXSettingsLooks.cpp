/*
 * Paints the combo boxes, popup menus, tab buttons and text buttons from plain fields held in the
 * look objects, so a changed field shows at the next repaint. A popup menu is a component apart
 * from its combo box, so the menu code finds that box through the menu options and takes width,
 * row height and font from it. Row size and row text follow the same target height and should
 * change together, or the text outgrows its row. Images are looked up by name, and one that is not
 * found is left undrawn.
 */
#include "ui/panels/KXSettingsLooks.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
const juce::Colour bright{0xffebebeb};
const juce::Colour pink{0xffff6e81};
const juce::Colour grey{0xff343548};
} // namespace

//==============================================================================
float KXComboBoxLAF::targetHeight(const juce::PopupMenu::Options& options)
{
    auto* target = options.getTargetComponent();
    return target != nullptr ? (float)target->getHeight() : 24.0f;
}

void KXComboBoxLAF::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                 juce::ComboBox& box)
{
    const float W = (float)width, H = (float)height;
    const bool open = box.isPopupActive();
    if (drawBox && !boxColour.isTransparent())
    {
        juce::Path p;
        const float c = H * 0.16f;
        // While the menu is open the two bottom corners are square and only the top ones stay
        // round.
        p.addRoundedRectangle(0.0f, 0.0f, W, H, c, c, true, true, !open, !open);
        g.setColour(boxColour);
        g.fillPath(p);
    }
    if (showArrow)
    {
        const float a = juce::jmin(W, H * 1.10f);
        // The arrow keeps 0.42 of the height free on its right. For a box of 200 by 40, a is 44,
        // so the area starts at 172.8, is 10.4 wide and ends at 183.2. In a very narrow box the
        // width stops at 0 instead of going negative.
        const juce::Rectangle<float> area(W - a + 0.42f * H, 0.0f, juce::jmax(0.0f, a - 0.84f * H), H);
        if (auto* image = KXImageStore::getImage(open ? "pointer_down_on" : "pointer_down_off"))
            image->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
    }
}

void KXComboBoxLAF::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const int W = box.getWidth(), H = box.getHeight();
    label.setFont(getWavehaus128BoldFont(H * fontHeight / 100.0f, 0.1f));
    // The left inset is capped at the width and the right one at what remains, so the label's
    // width cannot go below 0. With the default insets a box of 200 by 40 gives 14 and 30, leaving
    // 156 for the text, which is therefore centred a little left of the box's middle.
    const int l = juce::jmin(W, (int)(H * textLeftInset / 100.0f));
    const int r = juce::jmin(W - l, (int)(H * textRightInset / 100.0f));
    label.setBounds(l, 0, (W - l) - r, H);
    label.setJustificationType(juce::Justification::centred);
    label.setBorderSize({});
}

juce::Font KXComboBoxLAF::getComboBoxFont(juce::ComboBox& box)
{
    return getWavehaus128BoldFont(box.getHeight() * fontHeight / 100.0f, 0.1f);
}

juce::Font KXComboBoxLAF::getPopupMenuFont()
{
    // The 20 is only a starting size: the item and heading code below replace it with a height
    // taken from the combo box.
    return getWavehaus128BoldFont(20.0f, 0.1f);
}

void KXComboBoxLAF::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(popupColour);
}

void KXComboBoxLAF::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int w, int h,
                                                       const juce::PopupMenu::Options&)
{
    drawPopupMenuBackground(g, w, h);
}

void KXComboBoxLAF::drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                 bool highlighted, const juce::PopupMenu::Item& item,
                                                 const juce::PopupMenu::Options& options)
{
    const auto r = area.reduced(1);
    if (highlighted && item.isEnabled)
    {
        g.setColour(grey);
        g.fillRect(r);
    }
    g.setColour(item.isTicked ? pink : bright);
    g.setFont(getPopupMenuFont().withHeight(targetHeight(options) * fontHeight / 100.0f));
    // The side margin is 5% of the row but at most 5 pixels: a row 80 wide gets 4, one 200 wide
    // gets 5. The ticked item is told apart by its colour alone, as no tick is drawn.
    const int m = juce::jmin(5, (int)(r.getWidth() * 0.05f));
    g.drawFittedText(item.text, r.reduced(m, 0), juce::Justification::centred, 1);
}

void KXComboBoxLAF::drawPopupMenuSectionHeaderWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area,
                                                          const juce::String& name,
                                                          const juce::PopupMenu::Options& options)
{
    g.setColour(juce::Colour(0xff858aab));
    g.setFont(getPopupMenuFont().withHeight(targetHeight(options) * 0.8f * fontHeight / 100.0f));
    g.drawFittedText(name, area, juce::Justification::centred, 1);
}

void KXComboBoxLAF::getIdealPopupMenuItemSizeWithOptions(const juce::String&, bool, int standardHeight,
                                                         int& idealWidth, int& idealHeight,
                                                         const juce::PopupMenu::Options& options)
{
    auto* target = options.getTargetComponent();
    const int targetWidth = target != nullptr ? target->getWidth() : 120;
    const float h = targetHeight(options);
    // A negative standard height selects the smaller size, whose 0.8 matches the font of the
    // section headings. Under a combo box of 200 by 40 the normal row is 200 by 46 and the smaller
    // one 100 by 36.
    if (standardHeight >= 0)
    {
        idealWidth = targetWidth;
        idealHeight = (int)(h * itemHeight / 100.0f);
    }
    else
    {
        idealWidth = (int)(targetWidth * 0.5f);
        idealHeight = (int)(h * 0.8f * itemHeight / 100.0f);
    }
}

//==============================================================================
juce::Colour KXMidiMappingComboLAF::pillColourFor(const juce::String& shownText)
{
    return shownText == "-" ? grey : pink;
}

void KXMidiMappingComboLAF::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                         juce::ComboBox& box)
{
    // With nothing selected the id is 0 and an empty text is passed on, which gives the pink fill,
    // not the grey of "-".
    const auto text = box.getItemText(box.indexOfItemId(box.getSelectedId()));
    g.setColour(pillColourFor(box.getSelectedId() == 0 ? juce::String() : text));
    g.fillRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, height * 0.5f);
}

//==============================================================================
int KXMidiDevicesTabsLAF::getTabButtonBestWidth(juce::TabBarButton&, int depth)
{
    // The factors balance the number of device tabs: five standalone tabs take 15.75 depths in
    // all, four plug-in tabs take 16.
    return (int)(depth * (standalone ? 3.15f : 4.0f));
}

void KXMidiDevicesTabsLAF::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto bounds = button.getLocalBounds().toFloat();
    const float H = bounds.getHeight();
    const bool front = button.isFrontTab();
    if (front)
    {
        g.setColour(juce::Colour(0xff5d4053));
        // The first tab lies in the corner of its frame, so its top left corner is rounded; the
        // other tabs are plain rectangles.
        if (button.getIndex() == 0)
        {
            juce::Path p;
            p.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), H, H * 0.2f, H * 0.2f,
                                  true, false, false, false);
            g.fillPath(p);
        }
        else
            g.fillRect(bounds);
    }

    const auto text = button.getButtonText();
    auto drawIcon = [&](const char* on, const char* off, float inset)
    {
        if (auto* image = KXImageStore::getImage(front ? on : off))
            image->drawWithin(g, bounds.reduced(H * inset), juce::RectanglePlacement::centred, 1.0f);
    };
    // The icons depend on the tab's name, which KXSettingsPanel passes to addTab. Renaming one of
    // these two tabs there turns its icon back into text.
    if (text.contains("Fixed Notes Outputs"))
        drawIcon("Plugactive", "Plug", 0.375f);
    else if (text.contains("Fixed Notes Inputs"))
        drawIcon("keyboardactive", "keyboard", 0.337f);
    else
    {
        g.setColour(front ? pink : bright);
        g.setFont(fittedToWidth(getNexaBoldFont(H * 0.33f, 0.1f), text, bounds.getWidth()));
        g.drawText(text, bounds, juce::Justification::centred, true);
    }
}

//==============================================================================
juce::Font KXTextOnlyButtonLAF::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return getNexaBoldFont(buttonHeight * 0.33f, 0.1f);
}

void KXTextOnlyButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool down)
{
    g.setColour(down ? bright : juce::Colour(0xff9398b7));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

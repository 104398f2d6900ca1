/*
 * Draws the solo and mute toggles, the pill-shaped combo boxes and their popup menus. For a combo,
 * JUCE calls positionComboBoxText() to lay out the label and drawComboBox() to paint behind it.
 * When it opens, getOptionsForComboBoxPopupMenu() places the menu with menuTargetArea(), and the
 * popup methods then size, shadow and paint it. The rate look replaces only the box and the label
 * and inherits the menu. Sizes are mostly percentages of the component, so they follow the
 * window's scale.
 */
#include "ui/sequencer/KXSequencerLooks.h"

#include "ui/resources/KXFonts.h"

#include <cmath>

// ---- KXSoloMuteButtonLAF

void KXSoloMuteButtonLAF::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool)
{
    g.setColour(b.getToggleState() ? onColour().withAlpha((juce::uint8)0x80) : juce::Colour(0xff343548));
    g.fillRect(b.getLocalBounds());
}

juce::Font KXSoloMuteButtonLAF::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return getNexaBoldFont((float)buttonHeight * 36.9f / 100.0f, 0.1f);
}

void KXSoloMuteButtonLAF::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const float w = (float)b.getWidth(), h = (float)b.getHeight();
    g.setFont(getTextButtonFont(b, b.getHeight()));
    g.setColour(b.getToggleState() ? onColour() : juce::Colour(0xff9398b7));
    // The text box is moved down by 2.3 % of the height, about one pixel at a height of 40, while
    // keeping its full size.
    g.drawText(b.getButtonText(), juce::Rectangle<float>(0.0f, h * 2.3f / 100.0f, w, h), juce::Justification::centred,
               true);
}

// ---- KXScaleComboLAF

KXScaleComboLAF::KXScaleComboLAF()
{
    // A transparent background lets the editor show through outside the rounded shape painted
    // later.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00000000));
}

juce::Colour KXScaleComboLAF::brightened(juce::Colour c)
{
    // The factor is 20/21 of the distance to white: 37 becomes 255 - 218 * 0.952381 = 47.4, cut to
    // 47, and 255 stays 255.
    const auto up = [](juce::uint8 v) { return (juce::uint8)(int)(255.0 - (255.0 - v) * 0.952381); };
    return juce::Colour(up(c.getRed()), up(c.getGreen()), up(c.getBlue()), c.getAlpha());
}

void KXScaleComboLAF::drawPopupMenuBackgroundWithOptions(juce::Graphics& g, int width, int height,
                                                         const juce::PopupMenu::Options& options)
{
    auto* parent = options.getParentComponent();
    // In a parent 800 pixels high the corner radius is 4; a menu without a parent gets a fixed 3.
    const float r = parent != nullptr ? (float)parent->getHeight() * 0.5f / 100.0f : 3.0f;
    juce::Path outer;
    outer.addRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, r);
    shadow.drawForPath(g, outer);
    // The outline is the full shape painted first; the fill on top is one pixel smaller on each
    // side and leaves it showing as a border.
    g.setColour(menuOutlineColour);
    g.fillPath(outer);
    g.setColour(itemColour);
    g.fillRoundedRectangle(1.0f, 1.0f, (float)juce::jmax(0, width - 2), (float)juce::jmax(0, height - 2), r);
}

void KXScaleComboLAF::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                        bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                        const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    // An area of 200 by 30 has a margin of 3, so the item is 194 by 24. The fill is then drawn in
    // a further 8.7 pixels at each side.
    const float m = (float)area.getHeight() * 10.0f / 100.0f;
    const juce::Rectangle<float> item((float)area.getX() + m, (float)area.getY() + m,
                                      juce::jmax(0.0f, (float)area.getWidth() - 2.0f * m),
                                      juce::jmax(0.0f, (float)area.getHeight() - 2.0f * m));
    // Hovering brightens whichever fill the tick has chosen, so a ticked item stays distinct under
    // the mouse.
    auto fill = isTicked ? itemTickedColour : itemColour;
    if (isHighlighted)
        fill = brightened(fill);
    const float l = item.getWidth() * 4.5f / 100.0f;
    g.setColour(fill);
    g.fillRoundedRectangle(item.getX() + l, item.getY(), juce::jmax(0.0f, item.getWidth() - 2.0f * l), item.getHeight(),
                           item.getHeight() > 0.0f ? item.getHeight() * 13.0f / 100.0f : 0.0f);

    g.setColour(isTicked ? textTickedColour : textColour);
    g.setFont(getNexaBoldFont((float)fontHeightPercent * item.getHeight() / 100.0f, 0.1f));
    // The text inset is 5 % of the item's width but at most 5 pixels: 3 at a width of 60, 5 from a
    // width of 100 upwards.
    const float r = juce::jmin(5.0f, item.getWidth() * 5.0f / 100.0f);
    g.drawFittedText(text,
                     juce::Rectangle<float>(item.getX() + r, item.getY(), juce::jmax(0.0f, item.getWidth() - 2.0f * r),
                                            item.getHeight())
                         .toNearestInt(),
                     juce::Justification::centred, 1);
}

juce::Font KXScaleComboLAF::getPopupMenuFont()
{
    // drawPopupMenuItem() paints in a different font; this one is what getIdealPopupMenuItemSize()
    // measures with.
    return getWavehaus158ExtraBoldFont(12.0f, 0.1f);
}

void KXScaleComboLAF::getIdealPopupMenuItemSize(const juce::String& text, bool, int standardHeight, int& idealWidth,
                                                int& idealHeight)
{
    auto font = getPopupMenuFont();
    // A height below 1 means that none was given, and the font decides. Otherwise the font is
    // capped to fit: a standard height of 13 limits it to 10 and gives rows of 16.
    if (standardHeight < 1)
        idealHeight = juce::roundToInt(font.getHeight() * 1.3f);
    else
    {
        if (font.getHeight() > (float)standardHeight / 1.3f)
            font.setHeight((float)standardHeight / 1.3f);
        idealHeight = juce::roundToInt((float)standardHeight * 1.2f);
    }
    // One row height is added to the text's width as side padding.
    idealWidth = (int)std::ceil(font.getStringWidthFloat(text)) + idealHeight;
}

void KXScaleComboLAF::preparePopupMenuWindow(juce::Component& window)
{
    // The look has a single shadower, so the newest menu window takes it over.
    shadower.setOwner(&window);
}

void KXScaleComboLAF::drawComboBox(juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour(comboColour);
    g.fillRoundedRectangle(box.getLocalBounds().toFloat(), (float)box.getHeight() * 50.0f / 100.0f);
}

void KXScaleComboLAF::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Clicks pass through the label to the combo box, which opens the menu.
    label.setInterceptsMouseClicks(false, false);
    label.setColour(juce::Label::textColourId, box.findColour(juce::ComboBox::textColourId));
    label.setFont(getNexaBoldFont((float)box.getHeight() * (float)fontHeightPercent / 100.0f, 0.1f));
    label.setBounds(0, 0, box.getWidth(), box.getHeight());
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centred);
}

juce::Rectangle<int> KXScaleComboLAF::menuTargetArea(juce::Rectangle<int> box) const
{
    // With the defaults, a box of 100 by 20 at (50, 50) gives mw = 175 and v = 10, so the target
    // is 175 by 40 at (13, 40). A negative height percentage pulls the target inside the box
    // instead: -10 gives v = -2, a top of 52 and a height of 16.
    const int mw = (int)((float)box.getWidth() * menuWidthPercent / 100.0f);
    const int v = (int)((float)box.getHeight() * menuHeightPercent / 100.0f);
    return {box.getX() - (mw - box.getWidth()) / 2, box.getY() - v, mw, juce::jmax(0, 2 * v + box.getHeight())};
}

juce::PopupMenu::Options KXScaleComboLAF::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    const auto screen = box.getScreenBounds();
    const auto target = menuTargetArea(screen);
    // Building on the base options keeps what JUCE sets up for a combo; the calls after it replace
    // its target, item height and minimum width.
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label)
        .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::downwards)
        .withParentComponent(box.getTopLevelComponent())
        .withStandardItemHeight(box.getHeight())
        .withTargetScreenArea(target)
        .withMinimumWidth(target.getWidth());
}

// ---- KXRateComboLAF

void KXRateComboLAF::drawComboBox(juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    const int w = box.getWidth(), h = box.getHeight();
    g.fillAll(juce::Colour(0xff343548));
    // For a box of 200 by 40 the margins are 20 and 8, the inner area is 160 by 24, the caption
    // takes 80 of it and the pill starts at x = 100 with a width of 72.
    const int mx = w * 10 / 100, my = h * 20 / 100;
    const int iw = juce::jmax(0, w - 2 * mx), ih = juce::jmax(0, h - 2 * my);
    const int c = juce::jmin(iw, iw * 50 / 100);
    g.setColour(juce::Colour(0xff858aab));
    g.setFont(getWavehaus128BoldFont((float)h * 25.0f / 100.0f, 0.1f));
    g.drawFittedText("RATE", {mx, my, c, ih}, juce::Justification::centred, 1, 1.0f);
    const int rest = iw - c;
    g.setColour(comboColour);
    g.fillRoundedRectangle((float)(mx + c), (float)my, (float)juce::jmin(rest, rest * 90 / 100), (float)ih,
                           (float)ih * 50.0f / 100.0f);
}

void KXRateComboLAF::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    // These percentages have to match those in drawComboBox(), or the text leaves the pill. In a
    // box of 200 by 40 the label starts at x = 100, where the pill does.
    const int my = h * 20 / 100, lh = juce::jmax(0, h - 2 * my);
    const int mx = w * 10 / 100, iw = juce::jmax(0, w - 2 * mx), c = juce::jmin(iw, iw * 50 / 100);
    label.setInterceptsMouseClicks(false, false);
    label.setColour(juce::Label::textColourId, box.findColour(juce::ComboBox::textColourId));
    const int lw = juce::jmax(0, c - (iw - c) * 5 / 100);
    // Sized for the widest rate, so that no choice loses its end.
    auto font = getWavehaus128BoldFont((float)lh * 47.0f / 100.0f, 0.1f);
    // Each pass starts from the font the last one gave. Only items already in the box take part,
    // so rates added later need a new layout.
    for (int i = 0; i < box.getNumItems(); ++i)
        font = fittedToWidth(font, box.getItemText(i), (float)lw - label.getBorderSize().getLeftAndRight());
    label.setFont(font);
    label.setBounds(mx + iw - c, my, lw, lh);
    label.setMinimumHorizontalScale(1.0f);
    label.setJustificationType(juce::Justification::centred);
}

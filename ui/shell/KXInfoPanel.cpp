/*
 * Builds the info page from two fixed tables, one of link tiles and one of credits. The
 * constructor pairs each tile with the address at the same index in the settings and disables a
 * tile whose address is missing or refused. resized() puts the tiles in one row, and paintButton()
 * draws the rest of the page around it. Painting cuts bands off the top and bottom of one
 * shrinking rectangle, so the order of those calls is the layout.
 */
#include "ui/shell/KXInfoPanel.h"

#include "state/KXAppSettings.h"
#include "support/tables/KXTextTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/shell/KXSystemOpener.h"

namespace
{
const juce::Colour textColour(0xffebebeb);
const juce::Colour versionColour(0xffff6e81);
const juce::Colour paragraphColour(0xff9398b7);

// The strings are literals, so plain pointers stay valid for the life of the program.
struct LinkTile
{
    const char* caption;
    const char* picture;
    const char* hoverPicture;
};

// In tile order; the addresses are settings of the same order.
const std::array<LinkTile, KXInfoPanel::numLinks> linkTiles{{
    {"Manual", "manual", "manualhover"},
    {"Videos", "youtube", "youtubehover"},
    {"Support", "support", "supporthover"},
    {"Website", "website", "websitehover"},
    {"Forum", "forum", "forumhover"},
    {"Join Us", "email", "emailhover"},
}};

// The credits below the tiles: a caption and its lines.
struct CreditGroup
{
    const char* caption;
    // Refers to its strings without owning them. This holds because the table is a namespace-scope
    // constant, whose backing arrays live as long as it does.
    std::initializer_list<const char*> lines;
};

const CreditGroup credits[] = {
    {"Developers",
     {"The Brevonix 4 project", "Pattern engine, sound library and editor written for Brevonix 4",
      "Built with the JUCE 7 framework"}},
    {"UI + Visual Design",
     {"Icons, genre thumbnails and track icons made for Brevonix 4",
      "Typeface Inter by the Inter Project Authors, SIL Open Font License 1.1"}},
    {"Administrative Assistant", {"Brevonix 4 project administration"}},
};

// Takes a band of the given share of H from the top of area (never more than is left).
juce::Rectangle<float> takeTop(juce::Rectangle<float>& area, float H, float percent)
{
    // The share is of the whole page height, not of what is left: with H = 1000, 7 % is 70
    // wherever it is taken. The caller's area shrinks, so the next band starts where this one
    // ends.
    return area.removeFromTop(juce::jmin(H * percent / 100.0f, area.getHeight()));
}

juce::Rectangle<float> takeBottom(juce::Rectangle<float>& area, float H, float percent)
{
    // Stacks upwards: a later call gets the band above the earlier one.
    return area.removeFromBottom(juce::jmin(H * percent / 100.0f, area.getHeight()));
}

void fillTopRounded(juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour)
{
    juce::Path path;
    path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, corner, true, true, false,
                             false);
    g.setColour(colour);
    g.fillPath(path);
}
} // namespace

//==============================================================================
KXInfoPanel::KXHyperlinkButton::KXHyperlinkButton(const juce::String& c, const juce::URL& l, juce::Drawable* p,
                                                  juce::Drawable* hover)
    : juce::Button({}), caption(c), link(l), picture(p), hoverPicture(hover)
{
}

void KXInfoPanel::KXHyperlinkButton::clicked()
{
    // The argument true keeps the address's query parameters.
    const auto address = link.toString(true);
    if (address.isNotEmpty())
        kxopen::openWebPage(address);
}

void KXInfoPanel::KXHyperlinkButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float)getWidth(), h = (float)getHeight();
    const float corner = h / 100.0f;
    fillTopRounded(g, {0.0f, 0.0f, w, h}, corner, juce::Colour(0xff3b3c53));

    // The picture belongs to the upper 80 % of the tile, inset by 23 % of the height: h = 100
    // gives an area starting at 23 and 34 high. The lowest fifth is the caption's.
    const float pictureH = juce::jmin(h, 0.8f * h);
    const float inset = h * 23.0f / 100.0f;
    const juce::Rectangle<float> pictureArea(inset, inset, juce::jmax(w - 2.0f * inset, 0.0f),
                                             juce::jmax(pictureH - 2.0f * inset, 0.0f));
    if (highlighted)
    {
        if (hoverPicture != nullptr)
            hoverPicture->drawWithin(g, pictureArea, juce::RectanglePlacement::centred, 1.0f);
    }
    else
    {
        // Without the mouse over it, a darker panel covers the picture part and the first fill
        // shows only behind the caption. Under the mouse this panel is left out, so the whole tile
        // looks lighter.
        fillTopRounded(g, {0.0f, 0.0f, w, 0.8f * h}, corner, juce::Colour(0xff343548));
        if (picture != nullptr)
            picture->drawWithin(g, pictureArea, juce::RectanglePlacement::centred, 1.0f);
    }

    const int c = juce::jmin(getHeight(), (int)(h * 20.0f / 100.0f));
    g.setColour(textColour);
    g.setFont(getNexaBoldFont(h * 8.0f / 100.0f, 0.1f));
    g.drawText(caption, 0, getHeight() - c, getWidth(), c, juce::Justification::centred, true);
}

//==============================================================================
KXInfoPanel::KXInfoPanel(juce::ColourGradient& g) : juce::Button({}), background(g)
{
    setOpaque(true);
    // The addresses are read once, here; a later change of the settings does not reach tiles
    // already built.
    const auto& addresses = KXAppSettings::instance().infoLinks;
    for (size_t i = 0; i < linkTiles.size(); ++i)
    {
        const auto& tile = linkTiles[i];
        links[i] = std::make_unique<KXHyperlinkButton>(tile.caption, juce::URL(addresses[i]),
                                                       KXImageStore::getImage(tile.picture),
                                                       KXImageStore::getImage(tile.hoverPicture));
        // A tile with no page it may open is greyed out and says why, rather than doing nothing.
        const auto why = unavailableReason(*links[i], KXAppSettings::infoLinkAttributes[i]);
        if (why.isNotEmpty())
        {
            links[i]->setEnabled(false);
            // paintButton() does not look at the enabled state, so the dimming has to come from
            // the component's alpha.
            links[i]->setAlpha(0.5f);
            links[i]->setTooltip(why);
        }
        addAndMakeVisible(*links[i]);
    }
}

juce::String KXInfoPanel::versionText()
{
    return "VERSION " + juce::String(JucePlugin_VersionString);
}

juce::String KXInfoPanel::unavailableReason(const KXHyperlinkButton& tile, const juce::String& setting)
{
    // The same form of the address that clicked() passes on, so the check judges the text that
    // would be opened.
    const auto address = tile.getLink().toString(true);
    const auto where = setting + " in " + kx::SettingsFileName + " in the application-data folder";
    // Told apart first because the remedy differs: here an address has to be added, below one has
    // to be corrected.
    if (address.isEmpty())
        return "No page is set for \"" + tile.getCaption() +
               "\" in this installation: its address goes into " + where + ".";
    // The verdict is left to the opener: an empty command counts as a refusal.
    if (kxopen::commandForWebPage(address).isEmpty())
        return "The address set for \"" + tile.getCaption() + "\" (" + where +
               ") is not an http or https address.";
    return {};
}

KXInfoPanel::~KXInfoPanel() = default;

void KXInfoPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // The row is centred vertically: H = 1000 gives a top of 410 and a height of 180.
    // paintButton() leaves this part of the page free.
    const int top = (int)((float)H * 41.0f / 100.0f);
    const int rowH = juce::jmax(0, H - 2 * top);
    const int margin = (int)((float)W * 5.0f / 100.0f);
    const int gap = (int)((float)W * 0.2f / 100.0f);
    const int available = juce::jmax(0, W - 2 * margin);
    // With W = 1000 the margins are 50, 900 remain and a slot is 150. The gap of 2 is taken off
    // both sides, so the first tile starts at 52 and is 146 wide.
    const int slot = (int)((float)available / 6.0f);
    int used = 0;
    for (auto& link : links)
    {
        // Limited to what is left, so the row cannot run into the right margin.
        const int s = juce::jmin(slot, available - used);
        link->setBounds(margin + used + gap, top, juce::jmax(0, s - 2 * gap), rowH);
        used += s;
    }
}

void KXInfoPanel::paintButton(juce::Graphics& g, bool, bool)
{
    const auto W = (float)getWidth(), H = (float)getHeight();
    kxshell::fillPageBackground(g, *this, background, 0.0f);

    auto area = getLocalBounds().toFloat();
    area = area.withTrimmedTop(H * 0.03f).withTrimmedBottom(H * 0.03f);

    // Title: the product name in capitals, then the version in the accent colour.
    {
        // An attributed string lets the two parts differ in colour while being centred as one
        // text.
        juce::AttributedString title;
        title.setJustification(juce::Justification::centred);
        title.setWordWrap(juce::AttributedString::byWord);
        title.setLineSpacing(0.0f);
        const auto font = getNexaBoldFont(H * 1.8f / 100.0f, 0.1f);
        title.append(kx::ProductName.toUpperCase() + ": ", font, textColour);
        title.append(versionText(), font, versionColour);
        title.draw(g, takeTop(area, H, 7.0f));
    }
    // Two empty bands, together 17 % of the height, set the title apart from the invitation.
    takeTop(area, H, 7.0f);
    takeTop(area, H, 10.0f);

    g.setColour(textColour);
    g.setFont(getNexaBoldFont(H * 1.5f / 100.0f, 0.1f));
    g.drawText("Want to learn how to make the most out of our software?", takeTop(area, H, 5.0f),
               juce::Justification::centred, true);

    // The text may take two lines, and the final 1.0 forbids squeezing it horizontally to make it
    // fit.
    g.setColour(paragraphColour);
    g.setFont(getNexaBoldFont(H * 1.6f / 100.0f, 0.1f));
    g.drawFittedText("Below you will find links to user manuals, video tutorials, guides, access to our support," +
                         juce::String::repeatedString(" ", 26) +
                         "\r\nor you can connect with our team and other users to suggest new features on our "
                         "community forum.",
                     takeTop(area, H, 5.0f).toNearestInt(), juce::Justification::centred, 2, 1.0f);

    // Skips the tiles. The bands so far end at 37 % of the height and this one reaches 64 %, while
    // resized() puts the tiles between 41 % and 59 %; a change to one of the two has to be matched
    // in the other.
    takeTop(area, H, 27.0f);

    // Credits.
    g.setColour(textColour);
    g.setFont(getNexaBoldFont(H * 1.3f / 100.0f, 0.1f));
    bool first = true;
    for (const auto& group : credits)
    {
        // The gap goes between groups, so none is spent before the first. A group then takes 2 %
        // for its caption and 1.5 % for each line.
        if (!first)
            takeTop(area, H, 2.0f);
        first = false;
        g.drawText(group.caption, takeTop(area, H, 2.0f), juce::Justification::centred, true);
        for (const auto* line : group.lines)
            g.drawText(line, takeTop(area, H, 1.5f), juce::Justification::centred, true);
    }
    // With the present table the thanks end at 86.5 % and the bottom bands start at 88 %. One more
    // credit line fits; beyond that the logo's band begins to shrink.
    takeTop(area, H, 2.0f);
    g.drawText("Special thanks to all Beta testers!", takeTop(area, H, 1.5f), juce::Justification::centred, true);

    // From the bottom: the rights notice, the maker's logo above it.
    g.setFont(getNexaBoldFont(H * 1.2f / 100.0f, 0.1f));
    const auto year = juce::Time::getCurrentTime().getYear();
    // The sign is not ASCII, so its two bytes have to be marked as UTF-8 for JUCE.
    g.drawText(juce::String(juce::CharPointer_UTF8("\xc2\xa9 ")) + juce::String(year) + " " + kx::CompanyName +
                   ". All rights reserved.",
               takeBottom(area, H, 4.0f), juce::Justification::centred, true);
    // Taken after the notice and therefore above it. With H = 1000 the band is 50 high and the
    // logo gets 38 of it.
    const auto logoBand = takeBottom(area, H, 5.0f).reduced(H * 0.6f / 100.0f);
    if (auto* logo = KXImageStore::getImage("HalvorsteenLogoInfo"))
        logo->drawWithin(g, logoBand, juce::RectanglePlacement::centred, 1.0f);
    juce::ignoreUnused(W);
}

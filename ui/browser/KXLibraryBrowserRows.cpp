#include "ui/browser/KXLibraryBrowserRows.h"

#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"

namespace
{
const juce::Colour rowText{0xff9398b7};
const juce::Colour selectedRowText{0xffebebeb};
const juce::Colour actionRowText{0xffff6e81};

// Rows are a share of the tree's height, so the trees scale with the page.
int rowHeightFor(const juce::TreeViewItem& item)
{
    // The parent itself, never the display's height a parentless component reports: there may be no
    // display at all (a headless render).
    auto* tree = item.getOwnerView();
    auto* page = tree != nullptr ? tree->getParentComponent() : nullptr;
    return page != nullptr ? juce::jmax(12, page->getHeight() * 45 / 1000) : 24;
}

void paintRow(juce::Graphics& g, const juce::TreeViewItem& item, const juce::String& name, const juce::String& icon,
              bool action, int indent, int width, int height)
{
    const float h = (float)height;
    int x = (int)(h * 0.5f) + indent;
    if (icon.isNotEmpty())
        if (auto* image = KXImageStore::getImage(icon))
        {
            image->drawWithin(g, {(float)x, h * 0.25f, h * 0.5f, h * 0.5f}, juce::RectanglePlacement::centred, 1.0f);
            x += (int)(h * 0.75f);
        }
    g.setColour(action ? actionRowText : item.isSelected() ? selectedRowText : rowText);
    g.setFont(getWavehaus128BoldFont(h * 0.36f, 0.1f));
    g.drawText(name, x, 0, juce::jmax(0, width - x - (int)(h * 0.3f)), height, juce::Justification::centredLeft, true);
}
} // namespace

//==============================================================================
KXLibraryPanel::BrowserHeader::BrowserHeader(bool samples) : juce::Button({}), isSamplesHeader(samples) {}

void KXLibraryPanel::BrowserHeader::paintButton(juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    g.setColour(on ? juce::Colour(0xff252533) : juce::Colour(0xff1c1c26));
    g.fillRect(getLocalBounds());
    const auto h = (float)getHeight();
    g.setColour(on ? selectedRowText : rowText);
    g.setFont(getWavehaus128BoldFont(h * 0.3f, 0.1f));
    g.drawText(isSamplesHeader ? "Samples" : "Presets + Packs", getLocalBounds(), juce::Justification::centred, true);
}

void KXLibraryPanel::BrowserHeader::clicked()
{
    // onClick runs through the framework; nothing else here.
}

void KXLibraryPanel::BrowserHeader::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick();
}

//==============================================================================
KXLibraryPanel::BrowserPresetItem::BrowserPresetItem(KXLibraryPanel& p, int k, juce::String n, juce::String i,
                                                     bool folder, int pack)
    : panel(p), kind(k), name(std::move(n)), icon(std::move(i)), isFolder(folder), packIndex(pack)
{
}

int KXLibraryPanel::BrowserPresetItem::getItemHeight() const
{
    return rowHeightFor(*this);
}

void KXLibraryPanel::BrowserPresetItem::paintItem(juce::Graphics& g, int width, int height)
{
    juce::String shown = name;
    if (kind == 19)
        shown = "Import Pack +";
    else if (kind == 20)
        shown = "Download Factory Soundset";
    const int indent = (kind == 5 || kind >= 18) ? height / 2 : 0;
    paintRow(g, *this, shown, icon, kind >= 18, indent, width, height);
}

void KXLibraryPanel::BrowserPresetItem::itemSelectionChanged(bool isNowSelected)
{
    if (!isNowSelected)
        return;
    auto& presets = *panel.presetManager;
    if (kind >= 0 && kind <= 4)
        presets.setBrowserFolder((KXPresetManager::FolderId)kind, -1);
    else if (kind == 5)
        presets.setBrowserFolder(KXPresetManager::Pack, (int16_t)packIndex);
    else if (kind == 18)
        presets.setBrowserFolder(KXPresetManager::Pack, -1);
}

void KXLibraryPanel::BrowserPresetItem::itemClicked(const juce::MouseEvent&)
{
    if (kind == 19)
        panel.importPack();
    else if (kind == 20 && panel.onFactoryDownload)
        panel.onFactoryDownload();
}

//==============================================================================
KXLibraryPanel::BrowserSampleItem::BrowserSampleItem(KXLibraryPanel& p, int k, uint8_t d, vek::File f,
                                                     juce::String n, juce::String i)
    : panel(p), kind(k), depth(d), folder(std::move(f)), name(std::move(n)), icon(std::move(i))
{
}

int KXLibraryPanel::BrowserSampleItem::getItemHeight() const
{
    return rowHeightFor(*this);
}

void KXLibraryPanel::BrowserSampleItem::paintItem(juce::Graphics& g, int width, int height)
{
    const auto shown = kind == 6 ? folder.file.getFileName() : name;
    paintRow(g, *this, shown, icon, kind == 4097, kind == 6 ? height / 2 : 0, width, height);
}

void KXLibraryPanel::BrowserSampleItem::itemSelectionChanged(bool isNowSelected)
{
    if (isNowSelected && kind >= 0 && kind <= 6)
        panel.sampleManager->setBrowserFolder((KXSampleManager::FolderId)kind, folder);
}

void KXLibraryPanel::BrowserSampleItem::itemClicked(const juce::MouseEvent&)
{
    if (kind == 4097)
        panel.addDirectory();
}

//==============================================================================
KXLibraryPanel::BrowsePackButton::BrowsePackButton(KXLibraryPanel& p) : juce::Button({}), panel(p) {}

void KXLibraryPanel::BrowsePackButton::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto h = (float)getHeight();
    g.setColour(juce::Colour(0xff252533));
    g.fillRect(getLocalBounds());
    const auto box = getLocalBounds().toFloat().reduced(h * 0.18f);
    g.setColour(juce::Colour(0xff3b3c53));
    g.fillRoundedRectangle(box, box.getHeight() * 0.3f);
    int x = (int)box.getX() + (int)(h * 0.2f);
    if (auto* image = KXImageStore::getImage("store"))
    {
        image->drawWithin(g, {(float)x, h * 0.3f, h * 0.4f, h * 0.4f}, juce::RectanglePlacement::centred, 1.0f);
        x += (int)(h * 0.5f);
    }
    g.setColour(highlighted ? selectedRowText : rowText);
    g.setFont(getWavehaus128BoldFont(h * 0.28f, 0.1f));
    g.drawText("Browse More Packs", box.withLeft((float)x).toNearestInt(), juce::Justification::centred, true);
}

/*
 * Provides the rows, tab headers and buttons around the library page's preset and sample trees.
 * Items paint their own names and icons, and kinds that need controls get a component laid over
 * the row by createItemComponent. Selecting a folder row sets the browser folder in the preset or
 * sample manager. Pack rows can also export, remove and receive dropped presets, and they address
 * their pack by the row's position under its parent, so row order must match the manager's pack
 * order. Popup answers arrive later, so their callbacks hold manager pointers and copied values
 * instead of the row.
 */
#include "ui/browser/KXLibraryBrowserRows.h"

#include "library/KXPackExport.h"
#include "state/KXAppSettings.h"
#include "ui/browser/KXPackHeader.h"
#include "ui/browser/KXPresetList.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXChooserFolder.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/shell/KXSystemOpener.h"

namespace
{
const juce::Colour rowText{0xff9398b7};
const juce::Colour brightText{0xffebebeb};
const juce::Colour dropFill{0xff1c1c26};

// Rows are a share of the page's height, so the trees scale with the page.
int rowHeightFor(const juce::TreeViewItem& item)
{
    // The parent itself, never the display's height a parentless component reports: there may be no
    // display at all (a headless render).
    auto* tree = item.getOwnerView();
    auto* page = tree != nullptr ? tree->getParentComponent() : nullptr;
    // A page 600 high gives rows of 30; one 200 high would give 10 and is raised to 12. An item
    // outside any tree, or in a tree without a parent, uses 24.
    return page != nullptr ? juce::jmax(12, page->getHeight() * 5 / 100) : 24;
}

// Gives 0 for an item that is in no tree yet; callers clamp their widths, so they then lay out
// empty areas.
int treeWidthOf(const juce::TreeViewItem& item)
{
    auto* tree = item.getOwnerView();
    return tree != nullptr ? tree->getWidth() : 0;
}

void drawIcon(juce::Graphics& g, const juce::String& icon, int x, int h)
{
    if (icon.isEmpty())
        return;
    if (auto* image = KXImageStore::getImage(icon))
    {
        // The icon box is one row height wide and drops 37 % at the top and the bottom. For a row
        // of 40, y is 14 and the box is 40 x 12.
        const int y = 37 * h / 100;
        image->drawWithin(g, juce::Rectangle<int>(x, y, h, juce::jmax(0, h - 2 * y)).toFloat(),
                          juce::RectanglePlacement::centred, 1.0f);
    }
}

// The import, download and add-folder rows: their text from 4 % of the page's width.
void paintActionRow(juce::Graphics& g, juce::Button& b, const juce::Component& page, const juce::String& text,
                    bool down, juce::Colour downFill, juce::Colour downText, juce::Colour upText)
{
    if (down)
        g.fillAll(downFill);
    g.setColour(down ? downText : upText);
    g.setFont(getWavehaus128BoldFont((float)b.getHeight() * 0.3f, 0.1f));
    const int x = page.getWidth() * 4 / 100;
    g.drawText(text, x, 0, juce::jmax(0, b.getWidth() - x), b.getHeight(), juce::Justification::centredLeft, true);
}

// Deselects the other rows first and notifies, so itemSelectionChanged runs and the browser folder
// follows. Row components call this because they take the mouse press before the tree can act on
// it.
void selectOnly(juce::TreeViewItem& item)
{
    item.setSelected(true, true, juce::sendNotification);
}

void styleRowButton(KXDrawableButton& b, const char* normal, const char* down)
{
    kxshell::setButtonImages(b, normal, nullptr, down);
    b.imageMargin = 32.0f;
    b.setWantsKeyboardFocus(false);
}
} // namespace

//==============================================================================
KXLibraryPanel::BrowserHeader::BrowserHeader(bool samples) : juce::Button({}), isSamplesHeader(samples)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus(false);
}

void KXLibraryPanel::BrowserHeader::paintButton(juce::Graphics& g, bool, bool)
{
    const bool on = getToggleState();
    const float W = (float)getWidth(), H = (float)getHeight();
    g.fillAll(juce::Colour(0xff252533));
    // The side margins are mirrored between the two headers. At width 200 the samples tab spans
    // 0.5 to 199 and the presets tab 1 to 199.5.
    const float L = isSamplesHeader ? 0.5f : 1.0f, R = isSamplesHeader ? 1.0f : 0.5f;
    const juce::Rectangle<float> tab(L, 0.0f, juce::jmax(0.0f, W - R - L), juce::jmax(0.0f, H - 2.0f));
    g.setColour(on ? juce::Colour(0xff2d2d3e) : juce::Colour(0xff343648));
    g.fillRect(tab);
    if (on)
    {
        g.setColour(juce::Colour(0xffff6e81));
        // The tab stops 2 pixels above the bottom edge, so this line of 1 pixel lies just below it
        // and does not cover it.
        g.fillRect(tab.getX(), H - 2.0f, tab.getWidth(), 1.0f);
    }

    const auto colour = on ? juce::Colour(0xffffffff) : rowText;
    const char* image = isSamplesHeader ? (on ? "samples_library_on" : "samples_library_off")
                                        : (on ? "presets_library_on" : "presets_library_off");
    const float iconX = W * (isSamplesHeader ? 26.923f : 16.66f) / 100.0f;
    const float iconW = W * (isSamplesHeader ? 9.5f : 10.897f) / 100.0f;
    if (auto* drawable = KXImageStore::getImage(image))
        drawable->drawWithin(g, {iconX, tab.getY(), iconW, tab.getHeight()}, juce::RectanglePlacement::centred, 1.0f);
    g.setColour(colour);
    g.setFont(getWavehaus128BoldFont(H * 19.0f / 100.0f, 0.1f));
    const float textX = W * (isSamplesHeader ? 44.871f : 34.615f) / 100.0f;
    g.drawText(isSamplesHeader ? "Samples" : "Presets + Packs",
               juce::Rectangle<float>(textX, tab.getY(), juce::jmax(0.0f, tab.getRight() - textX), tab.getHeight()),
               juce::Justification::centredLeft, true);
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

juce::String KXLibraryPanel::BrowserPresetItem::shownName(const juce::String& text)
{
    // Up to 27 characters stay whole. A longer name keeps its first 26 and gains two dots, so 28
    // is the longest result.
    return text.length() > 27 ? text.substring(0, 26) + ".." : text;
}

void KXLibraryPanel::BrowserPresetItem::paintItem(juce::Graphics& g, int, int h)
{
    if (kind == 19 || kind == 20)
        return; // their buttons paint the row
    // The margin is taken from the panel's width, but the text area from the tree's. With a panel
    // of 500 and a tree of 400, M is 20, the name runs from 20 to 380 and the icon starts at 80 +
    // 20 = 100.
    const int M = panel.getWidth() * 4 / 100;
    const int T = treeWidthOf(*this);
    if (dropHighlighted)
        g.fillAll(dropFill);
    // A drop target keeps its own colour even when it is selected or a folder, so the highlight
    // stays visible during a drag.
    g.setColour(dropHighlighted                 ? juce::Colour(0xfff55464)
                : (isSelected() || isFolder) ? brightText
                                               : rowText);
    g.setFont(getWavehaus128BoldFont((float)h * 0.3f, 0.1f));
    g.drawText(shownName(name), M, 0, juce::jmax(0, T - 2 * M), h, juce::Justification::centredLeft, true);
    drawIcon(g, icon, (int)(T * 0.2) + M, h);
}

void KXLibraryPanel::BrowserPresetItem::itemSelectionChanged(bool isNowSelected)
{
    // The parent test leaves out a root item, which has no parent. Kind 18 chooses the pack folder
    // with no particular pack (-1), kind 5 the pack at this row's position, and kinds 0 to 4 are
    // used directly as folder ids. Other kinds leave the browser folder as it is.
    if (isNowSelected && kind != 19 && dynamic_cast<BrowserPresetItem*>(getParentItem()) != nullptr)
    {
        auto& presets = *panel.presetManager;
        if (kind == 18)
            presets.setBrowserFolder(KXPresetManager::Pack, -1);
        else if (kind == 5)
            presets.setBrowserFolder(KXPresetManager::Pack, (int16_t)getIndexInParent());
        else if (kind >= 0 && kind <= 4)
            presets.setBrowserFolder((KXPresetManager::FolderId)kind, -1);
    }
    // Runs on deselection too, and after the folder has been set, so the header's buttons are
    // updated against the new choice.
    if (panel.packHeader != nullptr)
        panel.packHeader->updatePictureButtons();
}

// The tree owns what is returned and may delete it when the row scrolls away or is rebuilt, so
// nothing lasting belongs in these components. A null result leaves the row to paintItem alone; a
// pack row uses both, with its buttons above the painted name.
std::unique_ptr<juce::Component> KXLibraryPanel::BrowserPresetItem::createItemComponent()
{
    switch (kind)
    {
    case 20: return std::make_unique<ImportFactoryButton>(panel);
    case 19: return std::make_unique<ImportButton>(panel);
    case 5: return std::make_unique<PackComponent>(*this);
    default: return nullptr;
    }
}

//==============================================================================
KXLibraryPanel::BrowserPresetItem::PackComponent::PackComponent(BrowserPresetItem& i)
    : item(i), presets(*i.panel.presetManager)
{
    setComponentID("pack");
    styleRowButton(exportButton, "exportinactive", "exportactive");
    styleRowButton(eraseButton, "eraseinactive", "eraseactive");
    // Export goes in stages, each begun from the answer to the one before: this check, the file
    // chooser, exportTo, the conversion question and then exportPack. The proposed file is named
    // after the pack and starts in the folder last used for packs.
    exportButton.onClick = [this]
    {
        // A pack that no import would accept is refused before a file is asked for.
        if (checkPackExportable(presets, (int16_t)item.getIndexInParent(),
                                item.panel.manager.getPopupController()))
            chooseTarget(kxshell::chooserFolder({item.panel.packFolder})
                             .getChildFile(item.name + "." + kx::PackFileExtension));
    };
    eraseButton.onClick = [this] { erase(); };
    addAndMakeVisible(exportButton);
    addAndMakeVisible(eraseButton);
}

void KXLibraryPanel::BrowserPresetItem::PackComponent::chooseTarget(const juce::File& proposed)
{
    // Over the library page like its other choosers: JUCE's own dialog then stays inside the window.
    auto& panel = item.panel;
    // launchAsync returns at once and the chooser has to outlive it, so the panel holds it and not
    // this row, which may be deleted while the dialog is open. Assigning a new one destroys the
    // previous chooser.
    panel.fileChooser = std::make_unique<juce::FileChooser>(
        "Export pack " + item.name + "..", proposed, "*." + kx::PackFileExtension, true, false, &panel);
    panel.fileChooser->launchAsync(
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
            juce::FileBrowserComponent::warnAboutOverwriting,
        [safe = juce::Component::SafePointer<PackComponent>(this)](const juce::FileChooser& c)
        {
            // A cancelled dialog returns no results, and a row deleted in the meantime leaves the
            // pointer null. In both cases nothing is exported.
            if (safe != nullptr && c.getURLResults().size() > 0 && c.getURLResults()[0].isLocalFile())
                safe->exportTo(c.getURLResults()[0].getLocalFile());
        });
}

juce::File KXLibraryPanel::BrowserPresetItem::PackComponent::withPackExtension(const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty() || chosen.hasFileExtension(kx::PackFileExtension))
        return chosen;
    // The extension is appended, not swapped in: "Set.v2" keeps its ".v2" and gains the pack
    // extension after it, where replacing would lose part of the typed name.
    return chosen.getSiblingFile(chosen.getFileName() + "." + kx::PackFileExtension);
}

void KXLibraryPanel::BrowserPresetItem::PackComponent::exportTo(const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return;
    // The import lists pack files only: a name typed without the extension gets it. The chooser asked
    // about the name as typed, so a pack file of the completed name is put to it again.
    const auto target = withPackExtension(chosen);
    // If the user accepts the completed name in the second dialog, it already has the extension,
    // target equals chosen and the export goes on. The question is therefore not repeated without
    // end.
    if (target != chosen && target.existsAsFile())
    {
        // Not from inside the answer of the chooser that goes with the new one.
        juce::MessageManager::callAsync(
            [safe = juce::Component::SafePointer<PackComponent>(this), target]
            {
                if (safe != nullptr)
                    safe->chooseTarget(target);
            });
        return;
    }
    auto& panel = item.panel;
    // Remembered for the next chooser, and only if the folder exists.
    if (target.getParentDirectory().isDirectory())
        panel.packFolder = target.getParentDirectory();
    // The row may be rebuilt before the answer: the pack is named by its index now.
    const auto packIndex = (int16_t)item.getIndexInParent();
    // The callback holds the manager and not this row, so the manager must outlive the popup. Each
    // answer leads to an export; answer 1 alone passes true as the last argument.
    auto* presetManager = &presets;
    panel.manager.getPopupController().addPopupMessage(
        KXPopupType::confirmConvertToFlac, {},
        [presetManager, packIndex, target](int answer)
        { presetManager->exportPack(packIndex, target, {}, answer == 1); });
}

// Answers 0 and 1 both remove the pack, with different flags; any other answer leaves it alone.
// Index and manager are captured by value because this row may be gone by then.
void KXLibraryPanel::BrowserPresetItem::PackComponent::erase()
{
    const auto packIndex = (int16_t)item.getIndexInParent();
    auto* presetManager = &presets;
    item.panel.manager.getPopupController().addPopupMessage(KXPopupType::confirmRemovePack, item.name,
                                                            [presetManager, packIndex](int answer)
                                                            {
                                                                if (answer == 0)
                                                                    presetManager->removePack(packIndex, true, true);
                                                                else if (answer == 1)
                                                                    presetManager->removePack(packIndex, false, false);
                                                            });
}

void KXLibraryPanel::BrowserPresetItem::PackComponent::resized()
{
    const int h = getHeight();
    // Buttons are placed from the tree's right edge, not this component's own width, hence the
    // subtraction of getX(). With T 300 and rows of 30, right is 285, erase starts at 255 and
    // export at 225. With T 60, erase takes 15 to 45 and export shrinks to the 15 pixels left of
    // it.
    const int T = treeWidthOf(item) - getX();
    const int right = juce::jmax(T - h * 50 / 100, 0);
    const int eraseX = juce::jmax(0, right - h);
    eraseButton.setBounds(eraseX, 0, juce::jmin(h, right), h);
    const int exportX = juce::jmax(0, eraseX - h);
    exportButton.setBounds(exportX, 0, juce::jmin(h, eraseX), h);
}

void KXLibraryPanel::BrowserPresetItem::PackComponent::mouseDown(const juce::MouseEvent&)
{
    selectOnly(item);
}

bool KXLibraryPanel::BrowserPresetItem::PackComponent::isInterestedInDragSource(const SourceDetails& details)
{
    if (presets.browserFolder == KXPresetManager::Pack && presets.browserPackIndex == item.getIndexInParent())
        return false; // the pack shown already holds them
    const auto& d = details.description;
    // Dragged presets come as an array of strings, each with a one-letter prefix before the key.
    // Only the first element is tested, so a drag must not mix presets with anything else. An
    // empty array is turned down.
    return d.isArray() && d.size() > 0 && d[0].toString().startsWith("p");
}

void KXLibraryPanel::BrowserPresetItem::PackComponent::itemDragEnter(const SourceDetails&)
{
    item.dropHighlighted = true;
    item.repaintItem();
}

void KXLibraryPanel::BrowserPresetItem::PackComponent::itemDragExit(const SourceDetails&)
{
    item.dropHighlighted = false;
    item.repaintItem();
}

void KXLibraryPanel::BrowserPresetItem::PackComponent::itemDropped(const SourceDetails& details)
{
    const auto packIndex = (int16_t)item.getIndexInParent();
    if (const auto* keys = details.description.getArray())
        for (const auto& element : *keys)
        {
            // Removes the prefix that marks a preset, leaving the bare key.
            auto key = element.toString().substring(1);
            presets.addPresetToPack(key, packIndex);
        }
    // Saved once after the whole drop, not once for each preset.
    presets.saveLibrary();
    // The list on screen needs rebuilding only while the pack folder is being browsed.
    if (presets.browserFolder == KXPresetManager::Pack)
        item.panel.presetList->rebuild(false);
    // A drop ends the drag without a call to itemDragExit, so the highlight has to be cleared here
    // as well.
    item.dropHighlighted = false;
    item.repaintItem();
}

//==============================================================================
KXLibraryPanel::BrowserPresetItem::ImportButton::ImportButton(KXLibraryPanel& p) : juce::Button({}), panel(p)
{
    // A focused button clicks on Return: a key meant elsewhere would open the chooser again.
    setWantsKeyboardFocus(false);
}

void KXLibraryPanel::BrowserPresetItem::ImportButton::paintButton(juce::Graphics& g, bool, bool down)
{
    paintActionRow(g, *this, panel, text, down, dropFill, brightText, rowText);
}

KXLibraryPanel::BrowserPresetItem::ImportFactoryButton::ImportFactoryButton(KXLibraryPanel& p)
    : juce::Button({}), panel(p)
{
    setWantsKeyboardFocus(false);
}

void KXLibraryPanel::BrowserPresetItem::ImportFactoryButton::paintButton(juce::Graphics& g, bool, bool down)
{
    paintActionRow(g, *this, panel, "Download Factory Soundset", down, dropFill, juce::Colour(0xffffffff),
                   juce::Colour(0xff858aab));
}

void KXLibraryPanel::BrowserPresetItem::ImportFactoryButton::clicked()
{
    // A copy: the hook may install a new one while it runs.
    if (const auto hook = panel.onFactoryDownload)
        hook();
}

//==============================================================================
namespace
{
bool containsSubfolder(const juce::File& folder)
{
    if (!folder.isDirectory())
        return false;
    // Stops at the first subfolder found, so a folder with many of them is not listed in full just
    // to decide on an arrow.
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findDirectories))
    {
        juce::ignoreUnused(entry);
        return true;
    }
    return false;
}
} // namespace

// The file is moved into folder, and path and hasSubfolders then read folder, so it must be
// declared before both. Subfolders are looked for once, here, and only for kinds 4 and 6; the
// arrow does not follow later changes on disk until the item is made again.
KXLibraryPanel::BrowserSampleItem::BrowserSampleItem(KXLibraryPanel& p, int k, uint8_t d, vek::File f,
                                                     juce::String n, juce::String i)
    : folder(std::move(f)), path(folder.file.getFullPathName()), panel(p), kind(k), depth(d), name(std::move(n)),
      icon(std::move(i)), hasSubfolders((k == 4 || k == 6) && containsSubfolder(folder.file))
{
}

int KXLibraryPanel::BrowserSampleItem::getItemHeight() const
{
    return rowHeightFor(*this);
}

juce::String KXLibraryPanel::BrowserSampleItem::shownName(const juce::String& text)
{
    // Longer names keep 12 characters from the start and 18 from the end, 32 with the dots.
    // Keeping the end lets names that differ only in their last part be told apart.
    return text.length() > 35 ? text.substring(0, 12) + ".." + text.getLastCharacters(18) : text;
}

void KXLibraryPanel::BrowserSampleItem::paintItem(juce::Graphics& g, int, int h)
{
    const int P = panel.getWidth(), T = treeWidthOf(*this);
    // Each level indents by 1 % of the panel's width. With a panel of 500, a tree of 400 and depth
    // 1, x is 10 and A, the width still free, is 400 - 10 - 10 = 380.
    int x = (depth + 1) * P / 100;
    int A = juce::jmax(juce::jmax(T - x, 0) - 2 * P / 100, 0);

    const int a = juce::jmin(3 * P / 100, A);
    if (hasSubfolders)
        if (auto* arrow = KXImageStore::getImage(isOpen() ? "combobutton" : "rightinactive"))
        {
            const int s = 16 * h / 100;
            arrow->drawWithin(g, juce::Rectangle<int>(x + (a - s) / 2, (h - s) / 2, s, s).toFloat(),
                              juce::RectanglePlacement::stretchToFit, 1.0f);
        }
    // The arrow's column is used up even when no arrow is drawn, so names at one depth line up. In
    // the example it takes 15, which moves x to 25 and leaves A at 365.
    x += a;
    A -= a;

    if (kind == 1 || kind == 4 || kind == 5 || kind == 6)
    {
        const int w = juce::jmin(118 * P / 10000, A);
        if (auto* image = KXImageStore::getImage("Folder"))
            image->drawWithin(g, juce::Rectangle<int>(x, 0, w, h).toFloat(), juce::RectanglePlacement::centred, 1.0f);
        // The folder picture takes 5 and the gap 4, so the name starts at 34 with 356 left. Both
        // are limited by the same A, so in a very narrow tree their sum can exceed it; the clamp
        // below catches that.
        const int gap = juce::jmin(9 * P / 1000, A);
        x += w + gap;
        A = juce::jmax(0, A - w - gap);
    }
    drawIcon(g, icon, (int)(T * 0.2) + x, h);

    // The add-folder row has its own button, which paints the text.
    if (kind == 4097)
        return;
    g.setColour(isSelected() ? brightText : rowText);
    g.setFont(getWavehaus128BoldFont((float)h * 0.3f, 0.1f));
    g.drawText(shownName(name), x, 0, A, h, juce::Justification::centredLeft, true);
}

void KXLibraryPanel::BrowserSampleItem::itemSelectionChanged(bool isNowSelected)
{
    // Kinds 0 to 6 are used directly as folder ids. The add-folder row lies outside that range, so
    // selecting it leaves the browser folder unchanged.
    if (isNowSelected && kind >= 0 && kind <= 6)
        panel.sampleManager->setBrowserFolder((KXSampleManager::FolderId)kind, folder);
}

void KXLibraryPanel::BrowserSampleItem::itemClicked(const juce::MouseEvent& e)
{
    // The limit is the right edge of the arrow column in paintItem: depth + 1 for the indent plus
    // 3 for the column. With a panel of 500 and depth 1, a click left of 25 opens or closes the
    // row, and one further right does not.
    if (e.x < panel.getWidth() * (depth + 4) / 100)
        setOpen(!isOpen());
}

void KXLibraryPanel::BrowserSampleItem::itemOpennessChanged(bool isNowOpen)
{
    // Rows without a real directory keep the children they were given; the clearing below would
    // otherwise empty them.
    if (!isNowOpen || path.isEmpty() || !folder.file.isDirectory())
        return;
    // Children are read again at each opening, so folders added or deleted on disk show up, and
    // clearing first prevents duplicates. Only one level is added, and the tree item takes
    // ownership of each child. A child's constructor looks one level further to decide on its own
    // arrow.
    clearSubItems();
    auto subfolders = folder.file.findChildFiles(juce::File::findDirectories, false, "*");
    if (subfolders.size() >= 2)
        subfolders.sort(panel.fileComparator);
    for (const auto& sub : subfolders)
        addSubItem(new BrowserSampleItem(panel, 6, (uint8_t)(depth + 1), vek::File(sub), sub.getFileName(), {}));
}

std::unique_ptr<juce::Component> KXLibraryPanel::BrowserSampleItem::createItemComponent()
{
    if (kind == 4097)
        return std::make_unique<AddDirectoryButton>(panel);
    // Only folders at the top level get the erase button. Their subfolders have the same kind but
    // a greater depth, and stay plain rows.
    if (kind == 6 && depth == 0)
        return std::make_unique<DirectoryComponent>(*this);
    return nullptr;
}

//==============================================================================
KXLibraryPanel::BrowserSampleItem::DirectoryComponent::DirectoryComponent(BrowserSampleItem& i) : item(i)
{
    styleRowButton(eraseButton, "eraseinactive", "eraseactive");
    eraseButton.onClick = [this] { erase(); };
    addAndMakeVisible(eraseButton);
}

void KXLibraryPanel::BrowserSampleItem::DirectoryComponent::erase()
{
    auto* samples = item.panel.sampleManager;
    // A copy, because the row and its item may be deleted before the popup is answered. Only
    // answer 1 removes the folder.
    const auto folder = item.folder;
    item.panel.manager.getPopupController().addPopupMessage(KXPopupType::confirmRemoveFolder, item.name,
                                                            [samples, folder](int answer)
                                                            {
                                                                if (answer == 1)
                                                                    samples->removeDirectory(folder);
                                                            });
}

void KXLibraryPanel::BrowserSampleItem::DirectoryComponent::resized()
{
    const int h = getHeight();
    // Measured from the tree's right edge like the pack buttons: with 300 available and a row of
    // 30, the button spans 255 to 285.
    const int right = juce::jmax(treeWidthOf(item) - getX() - h * 50 / 100, 0);
    eraseButton.setBounds(juce::jmax(0, right - h), 0, juce::jmin(h, right), h);
}

void KXLibraryPanel::BrowserSampleItem::DirectoryComponent::mouseDown(const juce::MouseEvent& e)
{
    // This component covers the row, so it handles opening itself. The strip is the left 20 % of
    // the tree, wider than the arrow column that itemClicked uses, and a press there also selects
    // the row.
    if (e.x < treeWidthOf(item) * 20 / 100)
        item.setOpen(!item.isOpen());
    selectOnly(item);
}

KXLibraryPanel::BrowserSampleItem::AddDirectoryButton::AddDirectoryButton(KXLibraryPanel& p)
    : juce::Button({}), panel(p)
{
    setWantsKeyboardFocus(false);
}

void KXLibraryPanel::BrowserSampleItem::AddDirectoryButton::paintButton(juce::Graphics& g, bool, bool down)
{
    paintActionRow(g, *this, panel, "Add Folder +", down, juce::Colour(0xff2a2b44), brightText, rowText);
}

//==============================================================================
KXLibraryPanel::BrowsePackButton::BrowsePackButton(KXLibraryPanel& p) : juce::Button({}), panel(p)
{
    followSettings();
}

void KXLibraryPanel::BrowsePackButton::followSettings()
{
    // An empty command means the configured address cannot be opened as a web page. The button is
    // then disabled, with a tooltip giving the reason.
    const bool hasStore = !kxopen::commandForWebPage(KXAppSettings::instance().packStoreAddress).isEmpty();
    setEnabled(hasStore);
    setTooltip(hasStore ? juce::String() : juce::String(noStoreTooltip));
}

void KXLibraryPanel::BrowsePackButton::visibilityChanged()
{
    // The address may change while the button is hidden, so it is checked again each time the
    // button is shown.
    if (isVisible())
        followSettings();
}

void KXLibraryPanel::BrowsePackButton::paintButton(juce::Graphics& g, bool, bool)
{
    const float W = (float)getWidth(), H = (float)getHeight();
    g.fillAll(juce::Colour(0xff252533));
    const juce::Rectangle<float> box(1.5f, 1.5f, juce::jmax(0.0f, W - 3.0f), juce::jmax(0.0f, H - 3.0f));
    g.setColour(juce::Colour(0xff4e506c));
    g.fillRect(box);
    g.setColour(juce::Colour(0xffeeeeee));
    g.setFont(getWavehaus128BoldFont(H * 21.0f / 100.0f, 0.1f));
    g.drawText("Browse More Packs", box, juce::Justification::centred, true);
    if (auto* image = KXImageStore::getImage("store"))
        image->drawWithin(g, box.reduced(H * 0.18f), juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid,
                          1.0f); // the artwork has no margin of its own
    // Has to come last: the veil in the background colour dims the box, caption and picture
    // together.
    if (!isEnabled())
    {
        g.setColour(juce::Colour(0xff252533).withAlpha(0.6f));
        g.fillRect(box);
    }
}

void KXLibraryPanel::BrowsePackButton::clicked()
{
    // The address is read from the settings at the click and not kept from followSettings, so the
    // current one is opened.
    kxopen::openWebPage(KXAppSettings::instance().packStoreAddress);
}

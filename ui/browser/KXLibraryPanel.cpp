/*
 * Builds and runs the library page: one of two trees on the left, a preset or sample list in the
 * middle, one lane per track on the right. Choosing a row sets a folder in a manager, whose
 * listener calls come back here to mark the matching row silently. The visibility of presetList
 * records which browser is open, and resized divides the middle column by what is visible, so
 * showing or hiding a panel there needs a resized call. Fixed rows sit at the position of their
 * folder number, so the order they are added in matters.
 */
#include "ui/browser/KXLibraryPanel.h"

#include "engine/track/KXPlayhead.h"
#include "engine/track/KXTrack.h"
#include "library/KXLibraryLocations.h"
#include "state/KXActionManager.h"
#include "ui/browser/KXLibraryBrowserRows.h"
#include "ui/browser/KXLibrarySampleLane.h"
#include "ui/browser/KXPackHeader.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXChooserFolder.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour treeBackground{0xff252533};
const juce::Colour selectedTreeRow{0xff1c1c26};
const juce::Colour scrollThumb{0xff9398b7};

// The cast drops the fraction rather than rounding: share(1600, 0.35) is 5, not 6. Sizes that must
// fill a space exactly are therefore got by subtraction in resized, not by adding up shares.
int share(int dimension, double percent)
{
    return (int)((double)dimension * percent / 100.0);
}

void styleTree(juce::TreeView& tree)
{
    tree.setRootItemVisible(false);
    tree.setColour(juce::TreeView::backgroundColourId, treeBackground);
    tree.setColour(juce::TreeView::selectedItemBackgroundColourId, selectedTreeRow);
    if (auto* viewport = tree.getViewport())
    {
        viewport->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, scrollThumb);
        // Shows a vertical bar when it is needed and never a horizontal one; the last two flags
        // still let the view scroll in a direction whose bar is not shown.
        viewport->setScrollBarsShown(true, false, true, true);
    }
}
} // namespace

// Children are built before the listeners are registered and the tick starts, because the
// callbacks use them without null checks. presetList has to start hidden, or the closing
// setBrowser(false) would take the presets view for already open and return without setting it up.
KXLibraryPanel::KXLibraryPanel(KXManager& m, juce::ColourGradient& gradient, KXTagSelectorPanel* tags)
    : manager(m), presetManager(&m.getPresetManager()), sampleManager(&m.getSampleManager()), tagSelector(tags),
      backgroundGradient(gradient)
{
    presetsHeader = std::make_unique<BrowserHeader>(false);
    samplesHeader = std::make_unique<BrowserHeader>(true);
    presetRoot = std::make_unique<BrowserPresetItem>(*this, 16, juce::String(), juce::String(), true);
    sampleRoot = std::make_unique<BrowserSampleItem>(*this, 4096, (uint8_t)255, vek::File(), "Samples", juce::String());
    browsePackButton = std::make_unique<BrowsePackButton>(*this);
    pictureFolder = juce::File::getSpecialLocation(juce::File::userPicturesDirectory);
    // The import chooser starts here and the sample folder chooser in sampleFolder; an accepted
    // choice moves the starting folder on for the next time.
    packFolder = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    sampleFolder = juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    // JUCE does not draw what lies behind an opaque component, so paint has to cover the whole
    // area itself.
    setOpaque(true);

    closeButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    kxshell::setButtonImages(*closeButton, "close", nullptr, "closedown");
    addAndMakeVisible(*closeButton);

    presetList = std::make_unique<KXPresetList>(manager, tagSelector);
    presetList->onPresetDoubleClicked = [this] { closeButton->triggerClick(); };
    addChildComponent(*presetList);

    packHeader = std::make_unique<PackHeader>(*this);
    addChildComponent(*packHeader);

    sampleList = std::make_unique<KXSampleList>(manager);
    sampleList->onSampleDoubleClicked = [this] { closeButton->triggerClick(); };
    addChildComponent(*sampleList);

    presetTree = std::make_unique<juce::TreeView>();
    styleTree(*presetTree);
    presetTree->setOpenCloseButtonsVisible(true);
    presetTree->setDefaultOpenness(true);
    presetTree->setIndentSize(0);
    addAndMakeVisible(*presetTree);

    // These five rows must stay at positions 0 to 4 in this order: getPresetFolderRow and
    // smartChanged fetch them by using the folder number as the index.
    presetRoot->addSubItem(new BrowserPresetItem(*this, 0, "All", {}, false));
    presetRoot->addSubItem(new BrowserPresetItem(*this, 1, "Factory Presets", {}, false));
    presetRoot->addSubItem(new BrowserPresetItem(*this, 2, "User Presets", {}, false));
    presetRoot->addSubItem(new BrowserPresetItem(*this, 3, "Favorites", "loveinactive", false));
    presetRoot->addSubItem(new BrowserPresetItem(*this, 4, "Smart", "smartpresetinactive", false));
    // presetRoot owns this row once it is added; packsItem is a plain pointer kept so that
    // packsChanged can refill the row's children. The row itself must not be removed while the
    // panel lives.
    packsItem = new BrowserPresetItem(*this, 17, "Packs", "pack", true);
    presetRoot->addSubItem(packsItem);
    // The tree does not take ownership of its root item, which is why the destructor detaches it
    // again.
    presetTree->setRootItem(presetRoot.get());

    addAndMakeVisible(*browsePackButton);

    sampleTree = std::make_unique<juce::TreeView>();
    styleTree(*sampleTree);
    sampleTree->setOpenCloseButtonsVisible(false);
    // Folder rows start closed, and a row lists its subfolders when it is opened, so deep folders
    // are not walked up front.
    sampleTree->setDefaultOpenness(false);
    sampleTree->setIndentSize(0); // the rows indent themselves by depth
    sampleTree->setRootItem(sampleRoot.get());
    addChildComponent(*sampleTree);

    presetsHeader->onClick = [this] { setBrowser(false); };
    presetsHeader->onDoubleClick = [this]
    {
        if (presetList->isVisible())
            setBrowser(true);
    };
    samplesHeader->onClick = [this] { setBrowser(true); };
    samplesHeader->onDoubleClick = [this]
    {
        if (!presetList->isVisible())
            setBrowser(false);
    };
    addAndMakeVisible(*presetsHeader);
    addAndMakeVisible(*samplesHeader);

    for (uint8_t t = 0; t < NumTracks; ++t)
    {
        lanes[t] = std::make_unique<SampleLane>(t, *this);
        addAndMakeVisible(*lanes[t]);
    }

    // The bar keeps a reference to importProgress and reads it as it animates; tickCallback
    // refreshes that value from the preset manager.
    progressBar = std::make_unique<juce::ProgressBar>(importProgress);
    progressBar->setPercentageDisplay(false);
    progressBar->setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0xff252533));
    progressBar->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xffff6e81));
    addChildComponent(*progressBar);

    // The import jobs run these on pool threads; the overlay may be gone when the posts arrive.
    const auto showProgress = [safe = juce::Component::SafePointer<KXLibraryPanel>(this)](bool show)
    {
        return [safe, show]
        {
            // The job's thread may not touch components, so the change is posted to the message
            // thread, and the pointer is tested there, at the moment of use.
            juce::MessageManager::callAsync(
                [safe, show]
                {
                    if (safe != nullptr)
                        safe->progressBar->setVisible(show);
                });
        };
    };
    presetManager->setPackImportCallbacks(showProgress(true), showProgress(false));

    searchBox = std::make_unique<KXSearchBox>();
    searchBox->onSearchChanged = [this](const juce::String& text)
    {
        presetManager->setPresetFilterWildcard(text);
        // The text is stored even while the sample list is hidden. setBrowser rebuilds that list
        // on the way to showing it, so the search is caught up with then.
        sampleList->searchText = text;
        if (sampleList->isVisible())
            sampleList->rebuild(true);
    };
    addAndMakeVisible(*searchBox);

    genreFilterTags = std::make_unique<KXGenreFilterTags>(*presetManager);
    addChildComponent(*genreFilterTags); // shown while the filter holds a genre

    randomizeAllButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
    kxshell::setButtonImages(*randomizeAllButton, "dicegrey", nullptr, "dicebright");
    randomizeAllButton->shapeVisible = true;
    randomizeAllButton->cornerRadius = 5.0f;
    randomizeAllButton->shapeColour = juce::Colour(0xff3b3c53);
    randomizeAllButton->shapeDownColour = juce::Colour(0xff4d4f6a);
    randomizeAllButton->imageMargin = 33.0f;
    randomizeAllButton->onClick = [this]
    {
        auto& actions = manager.getActionManager();
        // The start and end calls bracket the randomizing, so what it records falls inside one
        // action.
        actions.startAction();
        manager.randomizeSamples();
        actions.endAction();
        startDiceCascade();
    };
    addAndMakeVisible(*randomizeAllButton);

    filterBox = std::make_unique<KXFilterBox>(manager, tagSelector);
    addAndMakeVisible(*filterBox);

    savePresetPanel = std::make_unique<KXSavePresetPanel>(manager, presetList.get(), tagSelector);
    savePresetPanel->closeButton.onClick = [this] { showSavePresetPanel(false); };
    addAndMakeVisible(*savePresetPanel);

    // Starts in the presets view.
    setBrowser(false);

    presetManager->addListener(this);
    sampleManager->listeners.add(&sampleLibraryRelay);
    manager.addListener(this);
    tick.start();
}

// Undoes the constructor's registrations, stopping the tick first so that it cannot run on a
// half-dismantled panel. The roots are detached so that neither tree points at a root item while
// the members are destroyed, whatever their order.
KXLibraryPanel::~KXLibraryPanel()
{
    tick.stop();
    presetManager->removeListener(this);
    sampleManager->listeners.remove(&sampleLibraryRelay);
    manager.removeListener(this);
    presetManager->clearImportCallbacks();
    presetTree->setRootItem(nullptr);
    sampleTree->setRootItem(nullptr);
}

//==============================================================================
// Views

void KXLibraryPanel::setBrowser(bool samples)
{
    // Reads as "presets hidden" equals "samples wanted". With presets showing and samples false,
    // false equals false and nothing happens; with samples true the two differ and the switch goes
    // on. Callers that need fresh rows in a browser that is already open must rebuild them
    // themselves, as showBrowser does.
    if (!presetList->isVisible() == samples)
        return;

    presetsHeader->setToggleState(!samples, juce::dontSendNotification);
    samplesHeader->setToggleState(samples, juce::dontSendNotification);
    if (samples)
    {
        sampleTree->setVisible(true);
        presetTree->setVisible(false);
        browsePackButton->setVisible(false);
        // The list is rebuilt before it becomes visible, so old rows are not shown first. The
        // other branch does the same with the presets and scrolls to the current one.
        sampleList->rebuild(false);
        presetList->setVisible(false);
        packHeader->setVisible(false);
        sampleList->setVisible(true);
        filterBox->setVisible(false);
        presetManager->previewPreset({});
        savePresetPanel->setVisible(false);
    }
    else
    {
        presetTree->setVisible(true);
        browsePackButton->setVisible(true);
        sampleTree->setVisible(false);
        presetList->rebuild(false);
        presetList->scrollToPreset(presetManager->getCurrentPresetKey());
        presetList->setVisible(true);
        sampleList->setVisible(false);
        packHeader->setVisible(presetManager->browserFolder == KXPresetManager::Pack);
        filterBox->setVisible(true);
    }
    // The pack header and the save panel take height from the middle column, so the layout has to
    // follow their new visibility.
    resized();
}

// Returns null when the folder has no row of its own. For packs, browserPackIndex is the position
// under "Packs", where the action rows follow the packs: with three packs, index 2 is the last
// pack, while index 3 is "Create New Pack +", which the kind test turns into null.
KXLibraryPanel::BrowserPresetItem* KXLibraryPanel::getPresetFolderRow(int folder) const
{
    auto& presets = *presetManager;
    if (folder == KXPresetManager::Pack)
    {
        const int pack = presets.browserPackIndex;
        if (pack < 0 || pack >= packsItem->getNumSubItems())
            return nullptr;
        auto* row = dynamic_cast<BrowserPresetItem*>(packsItem->getSubItem(pack));
        return row != nullptr && row->kind == 5 ? row : nullptr;
    }
    if (folder >= 0 && folder <= 4)
        return dynamic_cast<BrowserPresetItem*>(presetRoot->getSubItem(folder));
    return nullptr;
}

// Refreshes both managers and both trees, whichever browser is asked for, then switches the view
// and marks the rows of the current folders. The trees come first because packsChanged and
// directoriesChanged replace the rows that are selected further down.
void KXLibraryPanel::showBrowser(bool samples)
{
    // The page opens on the library as it is; the files are compared with it on the pool, and a
    // difference rebuilds the trees and rows when the answer comes.
    presetManager->refreshContent();
    packsChanged();
    sampleManager->updateContent();
    directoriesChanged();
    if (samples)
        sampleList->rescan(); // files may have come and gone since the last visit

    const auto folder = presetManager->browserFolder;
    setBrowser(samples);
    if (!samples)
        packHeader->browserFolderChanged();

    // A negative pack index stands for the new-pack row. With no packs that row is the first under
    // "Packs" and packsChanged has just selected it, so the page moves to "All" instead. This
    // selection does notify, since the browser's folder has to change with it.
    if (folder == KXPresetManager::Pack && presetManager->browserPackIndex < 0)
    {
        auto* first = packsItem->getNumSubItems() > 0 ? packsItem->getSubItem(0) : nullptr;
        if (!samples && first != nullptr && first->isSelected())
            presetRoot->getSubItem(0)->setSelected(true, false, juce::sendNotification);
    }
    else if (auto* row = getPresetFolderRow(folder))
    {
        // The folder is already the browser's, so the row is only marked; notifying would set the
        // same folder again.
        row->setSelected(true, false, juce::dontSendNotification);
    }
    // Kinds 0 to 5 sit at the index of the same number under the root. A user folder has no fixed
    // position and is found by its path in selectSampleFolderRow, which directoriesChanged has
    // already called.
    if (sampleManager->browserFolder != KXSampleManager::UserFolder)
        if (auto* row = sampleRoot->getSubItem((int)sampleManager->browserFolder))
            row->setSelected(true, false, juce::dontSendNotification);

    // setBrowser returns early when the wanted browser is already open, so the list is rebuilt
    // here as well to cover that case.
    if (samples)
        sampleList->rebuild(false);
    else
    {
        presetList->rebuild(false);
        presetList->scrollToPreset(presetManager->getCurrentPresetKey());
    }
}

// Opening forces the presets view and the user folder, since what is saved belongs there. Closing
// leaves the browser and its folder alone, which lets browserFolderChanged call this with false
// without starting a loop.
void KXLibraryPanel::showSavePresetPanel(bool show)
{
    presetManager->previewPreset({});
    if (show)
    {
        showBrowser(false);
        // The folder is set before the panel is shown because browserFolderChanged hides the
        // panel; in the opposite order, a change of folder could close it again.
        presetManager->setBrowserFolder(KXPresetManager::User, -1);
        savePresetPanel->setVisible(true);
        savePresetPanel->updateFromCurrentPreset();
    }
    else
    {
        savePresetPanel->setVisible(false);
    }
    resized();
}

//==============================================================================
// Trees

void KXLibraryPanel::packsChanged()
{
    // Deletes the old rows, so pointers to rows under "Packs" do not survive this call. The
    // selection is rebuilt below from browserFolder and browserPackIndex.
    packsItem->clearSubItems();
    auto& presets = *presetManager;
    // Within this method the name means "the browser is on a pack" and hides the member
    // packFolder, the import chooser's starting folder.
    const bool packFolder = presets.browserFolder == KXPresetManager::Pack;
    std::vector<juce::String> names;
    {
        // Only the names are copied under the content lock. The rows are made and selected after
        // it is released, so no selection callback runs while it is held.
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        for (const auto& pack : presets.packList)
            names.push_back(pack->name);
    }
    // A row's position, its packIndex and the pack's place in packList are the same number here;
    // getPresetFolderRow depends on that.
    for (int i = 0; i < (int)names.size(); ++i)
    {
        auto* row = new BrowserPresetItem(*this, 5, names[(size_t)i], {}, false, i);
        packsItem->addSubItem(row);
        if (packFolder && presets.browserPackIndex == i)
            row->setSelected(true, true, juce::sendNotification);
    }
    auto* create = new BrowserPresetItem(*this, 18, "Create New Pack +", {}, false);
    packsItem->addSubItem(create);
    // An index past the end also falls back to the new-pack row: if the browser was on pack 2 and
    // only packs 0 and 1 remain, 2 >= 2 holds and this row is selected.
    if (packFolder && (presets.browserPackIndex < 0 || presets.browserPackIndex >= (int)names.size()))
        create->setSelected(true, true, juce::sendNotification);
    packsItem->addSubItem(new BrowserPresetItem(*this, 19, {}, {}, false));
    // Offered until the factory folder holds what the last factory install left there.
    if (!presets.isFactoryContentInstalled())
        packsItem->addSubItem(new BrowserPresetItem(*this, 20, {}, {}, false));
}

// Rebuilds the sample tree in an order that matters: save which rows are open, replace the rows,
// reopen them, then select. A selected subfolder has a row again only after its parent has been
// reopened.
void KXLibraryPanel::directoriesChanged()
{
    // Openness only: restoring the old selection would send the browser back to the old folder
    // (a folder just added is the browser's folder already).
    const auto state = sampleTree->getOpennessState(false);
    sampleRoot->clearSubItems();
    const auto library = KXLibraryLocations::get().getLibraryFolder();
    const auto add = [this](int kind, juce::File folder, const juce::String& name, const juce::String& icon)
    {
        sampleRoot->addSubItem(new BrowserSampleItem(*this, kind, 0,
                                                     folder == juce::File() ? vek::File() : vek::File(folder), name,
                                                     icon));
    };
    // Rows 0 to 5 must be added first and in this order, because the sample folder number is used
    // directly as their index.
    add(0, {}, "All", {});
    add(1, library.getChildFile("Factory Samples"), "Factory Samples", {});
    add(2, {}, "User Samples", {});
    add(3, {}, "Favorites", "loveinactive");
    add(4, library.getChildFile("Imported Samples"), "Imported Samples", {});
    add(5, library.getChildFile("Exported Loops"), "Exported Loops", {});
    add(4097, {}, "Add Folder +", {});
    // A listed folder that cannot be found, such as one on an unplugged drive, gets no row but
    // stays in the manager's list, so it shows again at a later rebuild once it is back.
    for (const auto& folder : sampleManager->directories)
        if (folder.file.getFullPathName().isNotEmpty() && folder.file.isDirectory())
            add(6, folder.file, folder.file.getFullPathName(), {});
    // Rows are matched by their unique names, which for an added folder is its full path, so the
    // right folder reopens even if its position has moved.
    if (state != nullptr)
        sampleTree->restoreOpennessState(*state, false);
    selectSampleFolderRow();
}

// Closes the save panel first, then marks the row and settles the pack header. The selection is
// silent because the folder has already changed; the final resized gives the header its height or
// hands it back to the list.
void KXLibraryPanel::browserFolderChanged()
{
    showSavePresetPanel(false);
    if (auto* row = getPresetFolderRow(presetManager->browserFolder))
        row->setSelected(true, true, juce::dontSendNotification);
    else if (presetManager->browserFolder == KXPresetManager::Pack)
        for (int i = 0; i < packsItem->getNumSubItems(); ++i) // no pack yet: the new-pack row
            if (auto* create = dynamic_cast<BrowserPresetItem*>(packsItem->getSubItem(i)); create != nullptr && create->kind == 18)
                create->setSelected(true, true, juce::dontSendNotification);
    packHeader->setVisible(presetList->isVisible() && presetManager->browserFolder == KXPresetManager::Pack);
    if (packHeader->isVisible())
        packHeader->browserFolderChanged();
    resized();
}

void KXLibraryPanel::sampleBrowserFolderChanged()
{
    selectSampleFolderRow();
    // The sample list follows the folder itself.
}

void KXLibraryPanel::selectSampleFolderRow()
{
    const auto folder = sampleManager->browserFolder;
    if (folder != KXSampleManager::UserFolder)
    {
        if (auto* row = sampleRoot->getSubItem((int)folder))
            row->setSelected(true, true, juce::dontSendNotification);
    }
    else if (auto* row = findFolderRow(*sampleRoot, sampleManager->browserFolderFile.file.getFullPathName()))
    {
        // A subfolder too: a rebuild restores the openness first, so its row is there again.
        row->setSelected(true, true, juce::dontSendNotification);
    }
}

// Searches depth first and returns the first user folder or subfolder with exactly this path.
// Closed rows are not entered, so a folder inside a closed one gives null and the caller leaves
// the selection as it was.
KXLibraryPanel::BrowserSampleItem* KXLibraryPanel::findFolderRow(juce::TreeViewItem& parent,
                                                                 const juce::String& path)
{
    if (path.isEmpty())
        return nullptr;
    for (int i = 0; i < parent.getNumSubItems(); ++i)
        if (auto* row = dynamic_cast<BrowserSampleItem*>(parent.getSubItem(i)))
        {
            if (row->kind == 6 && row->path == path)
                return row;
            if (row->isOpen())
                if (auto* found = findFolderRow(*row, path))
                    return found;
        }
    return nullptr;
}

void KXLibraryPanel::smartChanged()
{
    bool any = false;
    {
        const std::lock_guard<vek::RecursiveMutex> lock(presetManager->getContentLock());
        // The lock covers just this test; the icon is changed and the row repainted after it is
        // released.
        any = !presetManager->smartPresets.empty();
    }
    if (auto* row = dynamic_cast<BrowserPresetItem*>(presetRoot->getSubItem(KXPresetManager::Smart)))
    {
        row->icon = any ? "smartpresetactive" : "smartpresetinactive";
        row->repaintItem();
    }
}

void KXLibraryPanel::selectedTrackChanged(uint8_t)
{
    if (isShowing())
        repaint();
}

void KXLibraryPanel::tracksSwapped(uint8_t a, uint8_t b)
{
    if (a >= NumTracks || b >= NumTracks || a == b)
        return;
    // Lane n must belong to track n, as tickCallback and the dice cascade index lanes that way.
    // Swapping 1 and 4 exchanges the two components, tells each its new number, and resized then
    // moves each to its new slot.
    std::swap(lanes[a], lanes[b]);
    lanes[a]->setTrackIndex(a);
    lanes[b]->setTrackIndex(b);
    resized();
}

//==============================================================================
// Lane activity and the dice cascade

void KXLibraryPanel::tickCallback()
{
    // Written by the audio thread; only lights buttons, so relaxed atomic reads are enough.
    const bool playing = manager.getTransport().playing.load(std::memory_order_relaxed);
    for (int t = 0; t < NumTracks; ++t)
    {
        auto* track = manager.getTrack(t);
        auto& sample = track->getSample();
        // A lane lights only while the transport plays and its loaded sample is sounding, so
        // stopping turns all of them off at the next tick. The toggle is written only when it
        // differs, without notification, so no click handling follows.
        const bool lit = playing && sample.isLoaded() && sample.isSoundingNow();
        auto& button = lanes[(size_t)t]->trackButton;
        if (button.getToggleState() != lit)
            button.setToggleState(lit, juce::dontSendNotification);
    }
    importProgress = presetManager->importProgress.load();
}

void KXLibraryPanel::wasRandomized()
{
    startDiceCascade();
}

// Two independent runs go over the lanes from the top: one presses the dice buttons, the other
// releases them. Only the buttons' look is changed; setState does not click them, so nothing is
// randomized from here.
void KXLibraryPanel::startDiceCascade()
{
    pressCascade.call(
        [this, lane = std::make_shared<int>(0)]() mutable
        {
            const int i = (*lane)++;
            if (i < NumTracks)
            {
                auto& dice = lanes[(size_t)i]->diceButton;
                if (dice.getState() != juce::Button::buttonDown)
                    dice.setState(juce::Button::buttonDown);
            }
        },
        50, NumTracks);
    releaseCascade.call(
        [this, lane = std::make_shared<int>(0)]() mutable
        {
            const int i = (*lane)++;
            if (i < NumTracks)
            {
                auto& dice = lanes[(size_t)i]->diceButton;
                if (dice.getState() != juce::Button::buttonNormal)
                    dice.setState(juce::Button::buttonNormal);
            }
        },
        100, NumTracks);
}

//==============================================================================
// Choosers

void KXLibraryPanel::importPack()
{
    // launchAsync returns at once and the chooser has to outlive the dialog, so it is kept in a
    // member. Opening another chooser replaces it.
    fileChooser = std::make_unique<juce::FileChooser>("Import pack..", kxshell::chooserFolder({packFolder}),
                                                      "*." + kx::PackFileExtension, true, false, this);
    // JUCE's own dialog (no system dialog installed) makes its file field read-only when several files
    // may be chosen: there, one pack at a time, so that a typed path or name is taken.
    const int several = juce::FileChooser::isPlatformDialogAvailable()
                            ? juce::FileBrowserComponent::canSelectMultipleItems
                            : 0;
    fileChooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | several,
        [safe = juce::Component::SafePointer<KXLibraryPanel>(this)](const juce::FileChooser& c)
        {
            if (safe != nullptr)
                safe->importChosenPacks(c.getURLResults());
        });
}

// Stops at the first result that is not an existing local file, keeping the imports already begun:
// of three results with the second missing, only the first is imported. An empty list, as after a
// cancelled dialog, does nothing.
void KXLibraryPanel::importChosenPacks(const juce::Array<juce::URL>& results)
{
    for (const auto& url : results)
    {
        if (url.isEmpty() || !url.isLocalFile())
            break;
        const auto file = url.getLocalFile();
        if (file.getFullPathName().isEmpty() || !file.existsAsFile())
            break;
        packFolder = file.getParentDirectory();
        presetManager->importPack(url, {}, {});
    }
}

void KXLibraryPanel::addDirectory()
{
    fileChooser = std::make_unique<juce::FileChooser>("Add folder to the list..",
                                                      kxshell::chooserFolder({sampleFolder}), juce::String(),
                                                      true, false, this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                             [safe = juce::Component::SafePointer<KXLibraryPanel>(this)](const juce::FileChooser& c)
                             {
                                 if (safe != nullptr && !c.getURLResults().isEmpty())
                                     safe->addChosenDirectory(c.getURLResults().getFirst());
                             });
}

// An empty result is ignored silently, while something that is not a local folder brings up a
// message. The parent is remembered, so the next chooser opens where the folder's neighbours are
// listed.
void KXLibraryPanel::addChosenDirectory(const juce::URL& result)
{
    if (result.isEmpty())
        return;
    const auto folder = result.isLocalFile() ? result.getLocalFile() : juce::File();
    if (folder.getFullPathName().isEmpty() || !folder.isDirectory())
    {
        manager.getPopupController().addPopupMessage(KXPopupType::customFolderNotLocal, {});
        return;
    }
    sampleFolder = folder.getParentDirectory();
    sampleManager->addDirectory(vek::File(folder));
}

//==============================================================================
// Layout and painting

void KXLibraryPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int mx = share(W, 0.35), my = share(H, 2.5);
    const int x0 = mx, y0 = my + mx;
    const int w0 = juce::jmax(0, W - 2 * mx);
    const int h0 = juce::jmax(0, juce::jmax(0, H - my) - 2 * mx);
    contentArea = {x0, y0, w0, h0};

    const int topH = juce::jmin(h0, share(h0, 13.15));
    const int rest = h0 - topH;
    const int D = y0 + topH;

    const int searchW = share(w0, 20), searchH = share(rest, 4);
    const int searchX = x0 + (w0 - searchW) / 2, searchY = y0 + (topH - searchH) / 2;
    searchBox->setBounds(searchX, searchY, searchW, searchH);

    const int fy = share(H, 0.5);
    filterBox->setBounds(searchX + share(W, 21), searchY + fy, juce::jmax(0, share(W, 10)),
                         juce::jmax(0, searchH - 2 * fy));

    const int colW = juce::jmin(w0, share(W, 31));
    // The progress bar lies in the bottom of the top strip, just above the tree column. At a
    // height of 900 the band is 18 high, and 7 off at both top and bottom leaves a bar of 4.
    const int b = juce::jmin(topH, (int)(2.0 * H / 100));
    const int py = share(H, 0.825), px = (int)(W / 100);
    progressBar->setBounds(x0 + px, D - b + py, juce::jmax(0, colW - 2 * px), juce::jmax(0, b - 2 * py));

    const int chipsW = juce::jmax(0, share(W, 32));
    genreFilterTags->setBounds(searchX - (int)(W / 100) - chipsW, searchY, chipsW, searchH);

    closeButton->setBounds(W - share(H, 6), share(H, 3.5), share(H, 5), share(H, 5));

    const int hh = juce::jmin(rest, share(H, 7));
    const int half = juce::jmin(colW, share(colW, 50));
    presetsHeader->setBounds(x0, D, half, hh);
    samplesHeader->setBounds(x0 + half, D, colW - half, hh);
    // At 900 high the headers take 63, leaving 691. The sample tree gets all of it, while the
    // preset tree gives up 70 at the bottom for the pack button and keeps 621.
    const int t = rest - hh;
    sampleTree->setBounds(x0, D + hh, colW, juce::jmax(0, t));
    const int p = juce::jmin(t, share(H, 7.85));
    browsePackButton->setBounds(x0, D + hh + t - p, colW, juce::jmax(0, p));
    presetTree->setBounds(x0, D + hh, colW, juce::jmax(0, t - p));

    const int laneW = juce::jmin(w0 - colW, share(W, 31));
    int laneY = D, laneLeft = rest;
    const int laneX = x0 + w0 - laneW;
    for (auto& lane : lanes)
    {
        // Lanes are stacked until the height runs out: a slot is 81 at 900 high, of which 2 are
        // left as a gap. Once laneLeft is used up, further lanes get no height instead of running
        // past the content area.
        const int slot = juce::jmin(laneLeft, share(H, 9));
        lane->setBounds(laneX, laneY, laneW, juce::jmax(0, slot - share(H, 0.3)));
        laneY += slot;
        laneLeft -= slot;
    }

    // Taken from the first lane's own dice button so that the two line up, which means the lanes
    // must have been placed before this. Only the vertical position comes from the panel's height.
    const auto dice = getLocalArea(lanes[0].get(), lanes[0]->diceButton.getBounds());
    randomizeAllButton->setBounds(dice.getX(), share(H, 10.2), dice.getWidth(), dice.getHeight());

    const int g = share(W, 0.2);
    const int x = x0 + colW + g;
    const int width = juce::jmax(0, w0 - colW - laneW - 2 * g);
    int y = D, m = juce::jmax(0, rest);
    // Set before the save panel or pack header takes its part, so the reference stays the same,
    // 754 in the example above, whether they are open or not.
    presetList->rowReferenceHeight = m;
    // At 900 high each panel takes 189. With both open, the preset list keeps 754 - 189 - 189 =
    // 376.
    if (savePresetPanel->isVisible())
    {
        const int s = juce::jmin(m, share(H, 21));
        savePresetPanel->setBounds(x, y, width, s);
        y += s;
        m -= s;
    }
    sampleList->setBounds(x, y, width, m);
    if (packHeader->isVisible())
    {
        const int q = juce::jmin(m, share(H, 21));
        packHeader->setBounds(x, y, width, q);
        presetList->setBounds(x, y + q, width, m - q);
    }
    else
    {
        presetList->setBounds(x, y, width, m);
    }
}

void KXLibraryPanel::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    auto gradient = backgroundGradient;
    if (auto* parent = getParentComponent())
    {
        // The gradient's points are in the parent's coordinates. Converting a copy makes the
        // background run on from the parent's without a seam wherever the panel lies.
        gradient.point1 = getLocalPoint(parent, gradient.point1);
        gradient.point2 = getLocalPoint(parent, gradient.point2);
    }
    const auto p2 = gradient.point2;
    g.setColour(gradient.getNumColours() >= 2 ? gradient.getColour(1) : juce::Colours::transparentBlack);
    // Below the gradient's end the area is filled flat with its second colour, starting one pixel
    // early so that no gap shows at the join. If the end lies above the panel, say at -50, this
    // fill covers the whole height and the gradient's rectangle below gets a height of zero.
    g.fillRect(0.0f, p2.y - 1.0f, (float)W, juce::jmax(0.0f, (float)H - p2.y + 1.0f));
    if (gradient.getNumColours() >= 2)
    {
        g.setGradientFill(gradient);
        g.fillRect(0.0f, juce::jmin(p2.y, 0.0f), (float)W, juce::jmax(p2.y, 0.0f));
    }

    const float corner = (float)H * cornerPercent / 100.0f;
    g.setColour(juce::Colour(0xff343548));
    g.fillRoundedRectangle(contentArea.toFloat(), corner);

    const auto dice = randomizeAllButton->getBounds().toFloat();
    const float s = (float)W * 74.115f / 100.0f, e = (float)W * 0.2f / 100.0f;
    g.setColour(juce::Colour(0xff1c1c26));
    // The plate reaches from 74.115 percent of the width to the right edge of the dice button,
    // widened by e on all sides. It is painted here because child components are drawn on top of
    // their parent.
    g.fillRoundedRectangle(s - e, dice.getY() - e, juce::jmax(0.0f, dice.getRight() - s) + 2.0f * e,
                           dice.getHeight() + 2.0f * e, corner);

    // The label fills the space between the plate's left edge and the button. If the button starts
    // further left than that edge, the width becomes zero and no text is drawn over it.
    const int labelX = juce::jmin(randomizeAllButton->getX(), share(W, 74.115));
    g.setColour(juce::Colour(0xff9398b7));
    g.setFont(getWavehaus128BoldFont((float)H * 0.015f, 0.1f));
    g.drawText("Randomize All", labelX, randomizeAllButton->getY(),
               juce::jmax(0, randomizeAllButton->getX() - share(W, 74.115)), randomizeAllButton->getHeight(),
               juce::Justification::centred, true);
}

/*
 * Shows the samples of the chosen browser folder as rows of a tree. rebuild compares the current
 * folder key with that of the last finished scan: on a match fillRows makes new rows from the
 * stored result, otherwise startScan queues a job on the pool. The job fills a shared Scan record
 * and posts scanFinished to the message thread, which stores the result and fills the rows. Rows
 * preview, favourite, erase and load through the manager, and its change notifications lead back
 * to rebuild.
 */
#include "ui/browser/KXSampleList.h"

#include <set>

#include "library/KXLibraryLocations.h"
#include "state/KXManager.h"
#include "support/ThreadPool.h"
#include "support/gui/ViewportDragScroller.h"
#include "ui/browser/KXSampleDrag.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXButton.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/shell/KXSystemOpener.h"

namespace
{
const juce::Colour listBackground{0xff252533};
const juce::Colour selectedRow{0xff1c1c26};
const juce::Colour nameText{0xffebebeb};
const juce::Colour dimText{0xff9398b7};
} // namespace

//==============================================================================
// Scanning

struct KXSampleList::Scan
{
    Key key;
    std::vector<kxsamplescan::Folder> folders;
    juce::String wildcard;
    // Set by the list when it gives up on this scan; the walk asks for it before each folder and
    // ends early.
    std::atomic<bool> stop{false};
    // Written by the job and read by the list only in the posted callback, after the job has
    // finished writing, so it needs no lock.
    kxsamplescan::Result result;
};

namespace
{
// Reads the folders of one scan on the pool and hands the result to the list, if it still waits
// for this very scan. Touches only the shared scan record.
class SampleScanJob : public vek::SelfContainedJob
{
public:
    // Sharing the record keeps it alive until both sides let go of it, even when the list is
    // destroyed in mid-scan.
    SampleScanJob(std::shared_ptr<KXSampleList::Scan> s, std::function<void()> done)
        : vek::SelfContainedJob("SampleScan"), scan(std::move(s)), onDone(std::move(done))
    {
    }

    JobStatus runJob() override
    {
        scan->result = kxsamplescan::scan(scan->folders, scan->wildcard,
                                          [this] { return shouldExit() || scan->stop.load(); });
        // A stopped scan posts nothing, since its result may be partial.
        if (!shouldExit() && !scan->stop.load())
            juce::MessageManager::callAsync(std::move(onDone));
        return jobHasFinished;
    }

private:
    std::shared_ptr<KXSampleList::Scan> scan;
    std::function<void()> onDone;
};

std::vector<kxsamplescan::Folder> foldersToRead(int folder, const juce::File& location, const juce::File& library)
{
    // An explicit location wins; without one the named folder inside the library is read.
    const auto orLibrary = [&](const char* name) { return location != juce::File() ? location : library.getChildFile(name); };
    switch (folder)
    {
    case KXSampleManager::All:
        // fillRows picks these groups by index, 0 to 2, so the order here and the order there must
        // change together.
        return {{library.getChildFile("Factory Samples"), true},
                {library.getChildFile("Imported Samples"), true},
                {library.getChildFile("Exported Loops"), true}};
    case KXSampleManager::FactorySamples: return {{orLibrary("Factory Samples"), true}};
    case KXSampleManager::ImportedSamples: return {{orLibrary("Imported Samples"), true}};
    case KXSampleManager::ExportedLoops: return {{orLibrary("Exported Loops"), true}};
    case KXSampleManager::UserSamples:
        if (location != juce::File())
            return {{location, true}};
        // No folder to read: startScan then skips the job and fills the rows from the user's set
        // alone.
        return {};
    case KXSampleManager::UserFolder:
        if (location != juce::File())
            return {{location, false}};
        return {};
    // Favourites come from the manager's set, so nothing is read from disk for them.
    case KXSampleManager::Favorite:
    default: return {};
    }
}
} // namespace

KXSampleList::KXSampleList(KXManager& m) : manager(m), samples(m.getSampleManager())
{
    setOpaque(true);
    setRootItemVisible(false);
    setOpenCloseButtonsVisible(false);
    setMultiSelectEnabled(false);
    setColour(juce::TreeView::backgroundColourId, listBackground);
    if (auto* viewport = getViewport())
    {
        viewport->setScrollBarsShown(true, false, false, false);
        viewport->getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, dimText);
        dragScroller = std::make_unique<vek::ViewportDragScroller>(*viewport);
    }
    samples.listeners.add(this);
}

KXSampleList::~KXSampleList()
{
    samples.listeners.remove(this);
    // The job may still be running. It ends at its next stop check, and a callback already posted
    // finds its SafePointer null.
    if (scan != nullptr)
        scan->stop = true;
    // The tree keeps a plain pointer to the root, so it has to let go before root is deleted.
    setRootItem(nullptr);
    root.reset();
}

KXSampleList::Key KXSampleList::currentKey() const
{
    // The library path is part of the key, so moving the library makes the stored result stale
    // even when the folder choice stays the same.
    return {(int)samples.browserFolder, samples.browserFolderFile.file.getFullPathName(),
            KXLibraryLocations::get().getLibraryFolder().getFullPathName()};
}

// Drops the stored result and its key as well as a running scan; if either stayed, rebuild could
// reuse it or wait for it instead of reading the disk again.
void KXSampleList::rescan()
{
    scannedKey = {};
    scanned = {};
    if (scan != nullptr)
        scan->stop = true;
    scan.reset();
    rebuild(false);
}

void KXSampleList::rebuild(bool keepSelection)
{
    const auto key = currentKey();
    if (scan != nullptr && scan->key == key)
    {
        // The running scan will serve this call too. One call that drops the selection is enough:
        // true followed by false gives false, and a later true can't bring it back.
        keepSelectionAfterScan = keepSelectionAfterScan && keepSelection;
        return;
    }
    if (!(key == scannedKey))
        return startScan(key, keepSelection);
    fillRows(keepSelection);
}

void KXSampleList::startScan(const Key& key, bool keepSelection)
{
    if (scan != nullptr)
        scan->stop = true;
    scan.reset();

    auto folders = foldersToRead(key.folder, juce::File(key.location), juce::File(key.library));
    if (folders.empty())
    {
        // With no folder to read the key counts as scanned at once, so later rebuilds go straight
        // to fillRows.
        scannedKey = key;
        scanned = {};
        return fillRows(keepSelection);
    }

    // The path must be taken now, because the rows are about to be deleted. If an earlier scan was
    // replaced before it finished, there are no rows left to ask and the path remembered then is
    // kept.
    if (keepSelection && selectionAfterScan.isEmpty())
        if (auto* row = dynamic_cast<SampleItem*>(getSelectedItem(0)))
            selectionAfterScan = row->file.getFullPathName();
    if (!keepSelection)
        selectionAfterScan = {};
    keepSelectionAfterScan = keepSelection;

    // The other folder's rows go at once; this one's follow when it has been read.
    auto empty = std::make_unique<RootItem>();
    // The tree gets the new root first; the move on the next line destroys the old root with its
    // rows.
    setRootItem(empty.get());
    root = std::move(empty);
    repaint();

    scan = std::make_shared<Scan>();
    // The record is filled in completely before the job is queued, because the pool thread may
    // read it at once.
    scan->key = key;
    scan->folders = std::move(folders);
    scan->wildcard = samples.audioWildcard;
    manager.getPool().addJob(new SampleScanJob(scan,
                                               [safe = juce::Component::SafePointer<KXSampleList>(this), s = scan]
                                               {
                                                   // Runs on the message thread, where the list may
                                                   // have been deleted while the folder was being read.
                                                   if (safe != nullptr)
                                                       safe->scanFinished(s);
                                               }),
                             true);
}

void KXSampleList::scanFinished(const std::shared_ptr<Scan>& finished)
{
    // Drops the result of a scan that was replaced or cleared after it was posted. Comparing the
    // records rather than their keys also tells apart two scans of the same folder, as rescan can
    // cause.
    if (finished != scan)
        return;
    scanned = std::move(finished->result);
    scannedKey = finished->key;
    scan.reset();
    fillRows(keepSelectionAfterScan);
    // Cleared only after fillRows has used it, so that the next rebuild asks the selected row
    // again.
    selectionAfterScan = {};
    repaint();
}

void KXSampleList::fillRows(bool keepSelection)
{
    // After a scan the old rows are gone and the saved path is used; on a plain refill it is empty
    // and the selected row gives the path.
    juce::String remembered = selectionAfterScan;
    if (keepSelection && remembered.isEmpty())
        if (auto* row = dynamic_cast<SampleItem*>(getSelectedItem(0)))
            remembered = row->file.getFullPathName();
    if (!keepSelection)
        remembered = {};

    auto* viewport = getViewport();
    // Kept here and restored at the end, so that erasing a row, for example, doesn't throw the
    // view back to the top.
    const int viewY = viewport != nullptr ? viewport->getViewPositionY() : 0;

    const auto folder = (int)samples.browserFolder;
    std::set<juce::String> favouritePaths; // lower case: the favourites' order ignores case
    // Skipped in the Favorite view, where each row is a favourite by definition.
    if (folder != KXSampleManager::Favorite)
        for (const auto& f : samples.favorites)
            favouritePaths.insert(f.file.getFullPathName().toLowerCase());

    auto newRoot = std::make_unique<RootItem>();
    // A list because one path can appear twice, for instance in the All view when a user sample
    // also lies in a library folder.
    std::vector<SampleItem*> reselect;
    const auto add = [&](const juce::File& file, const juce::String& stem, bool inFavoriteView, bool listed)
    {
        const auto path = file.getFullPathName();
        if (path.isEmpty())
            return;
        // Matches any part of the name without its extension: "kick" finds "Deep Kick 01", while
        // "wav" doesn't find every wav file.
        if (searchText.isNotEmpty() && !stem.containsIgnoreCase(searchText))
            return;
        // The scan has just listed its files; the members of the sets may have gone since they were added.
        if (!listed && !file.existsAsFile())
            return;
        const bool favourite = inFavoriteView || (!favouritePaths.empty() && favouritePaths.count(path.toLowerCase()) != 0);
        auto* row = new SampleItem(*this, file, stem, favourite);
        // From here on the new root owns the row and deletes it.
        newRoot->addSubItem(row);
        if (remembered.isNotEmpty() && path.equalsIgnoreCase(remembered))
            reselect.push_back(row);
    };
    const auto addGroup = [&](size_t index)
    {
        // The group may be absent: user samples without a location have no scanned folder, so this
        // adds nothing.
        if (index < scanned.groups.size())
            for (const auto& entry : scanned.groups[index])
                add(entry.file, entry.stem, false, true);
    };
    const auto addSet = [&](const KXSampleManager::FileSet& set, bool inFavoriteView)
    {
        for (const auto& f : set)
            add(f.file, f.file.getFileNameWithoutExtension(), inFavoriteView, false);
    };

    switch (folder)
    {
    case KXSampleManager::All:
        // Rows appear in the order of these calls: factory samples, the user's set, imported
        // samples, exported loops. Each group keeps its own sorting; the view as a whole isn't
        // sorted.
        addGroup(0);
        addSet(samples.userSamples, false);
        addGroup(1);
        addGroup(2);
        break;
    case KXSampleManager::UserSamples:
        addSet(samples.userSamples, false);
        addGroup(0);
        break;
    case KXSampleManager::Favorite: addSet(samples.favorites, true); break;
    default: addGroup(0); break;
    }

    setRootItem(newRoot.get());
    root = std::move(newRoot);
    for (auto* row : reselect)
        row->setSelected(true, false, juce::sendNotification);
    if (viewport != nullptr)
        viewport->setViewPosition(0, viewY);
}

int KXSampleList::getNumRows() const
{
    return root != nullptr ? root->getNumSubItems() : 0;
}

KXSampleList::SampleItem* KXSampleList::getRow(int index) const
{
    // An index out of range gives null, and so does a list without a root.
    return root != nullptr ? dynamic_cast<SampleItem*>(root->getSubItem(index)) : nullptr;
}

juce::Component* KXSampleList::getRowComponent(int index)
{
    auto* row = getRow(index);
    if (row == nullptr)
        return nullptr;
    // The tree makes components only for rows in or near the visible part, so the row is scrolled
    // into view first.
    scrollToKeepItemVisible(row);
    auto* holder = getItemComponent(row);
    if (holder == nullptr)
    {
        // The tree may create the component in a later message, so messages are handled for 10 ms
        // before the second try. This needs the message thread.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        holder = getItemComponent(row);
    }
    if (holder == nullptr || holder->getNumChildComponents() == 0)
        return nullptr;
    return holder->getChildComponent(0);
}

bool KXSampleList::keyPressed(const juce::KeyPress& key)
{
    // Only the selected row's sample, and only where rows can be erased at all.
    if (key == juce::KeyPress::deleteKey)
    {
        if (samples.browserFolder == KXSampleManager::UserSamples)
            if (auto* row = dynamic_cast<SampleItem*>(getSelectedItem(0)))
                row->erase();
        // The key is used up in every folder, even when nothing was erased, and never reaches the
        // tree.
        return true;
    }
    return juce::TreeView::keyPressed(key);
}

void KXSampleList::browserFolderChanged()
{
    rebuild(false);
}

void KXSampleList::userSamplesChanged()
{
    // Only these two views show the user's set; the others would rebuild to the same rows.
    if (samples.browserFolder == KXSampleManager::All || samples.browserFolder == KXSampleManager::UserSamples)
        rebuild(true);
}

void KXSampleList::favoritesChanged()
{
    // Other views aren't rebuilt; a row clicked there has already taken the new state into
    // isFavorite.
    if (samples.browserFolder == KXSampleManager::Favorite)
        rebuild(true);
}

void KXSampleList::paintOverChildren(juce::Graphics& g)
{
    // Shown only while the list is empty, so the text never lies over rows.
    if (!isScanning() || getNumRows() > 0)
        return;
    const float h = (float)getHeight() * 0.07f;
    g.setColour(dimText);
    g.setFont(getWavehaus128BoldFont(h * 0.27f, 0.1f));
    g.drawText("Reading folder..", getLocalBounds().withHeight((int)h * 2), juce::Justification::centred, true);
}

//==============================================================================
// Rows

KXSampleList::SampleItem::SampleItem(KXSampleList& l, juce::File f, juce::String s, bool favourite)
    : list(l), file(std::move(f)), stem(std::move(s)), isFavorite(favourite)
{
}

std::unique_ptr<juce::Component> KXSampleList::SampleItem::createItemComponent()
{
    // Only rows of the user samples get an erase button.
    return std::make_unique<SampleComponent>(*this, list.samples.browserFolder == KXSampleManager::UserSamples);
}

void KXSampleList::SampleItem::erase()
{
    // The manager's notification rebuilds the list, which deletes this row: nothing after this.
    list.samples.removeFromUserSamples(vek::File(file));
}

void KXSampleList::SampleItem::loadIntoSelectedTrack()
{
    const auto selected = list.manager.getSelectedTrack();
    // The selected track counts from 1 and 0 means none, while the loader counts from 0: selected
    // track 3 loads into index 2.
    if (selected == 0)
        return;
    // Taken before the load, so the callback below is reached without touching this row, even if
    // the load led to a rebuild.
    auto* owner = &list;
    // One undo step, as every other load into a track.
    asOneUndoStep(
        list.manager.getActionManager(), [&]
        { list.samples.loadSampleIntoTrack(vek::File(file), (uint8_t)(selected - 1), false, false, true); });
    if (owner->onSampleDoubleClicked)
        owner->onSampleDoubleClicked();
}

//==============================================================================
// Row component

KXSampleList::SampleItem::SampleComponent::SampleComponent(SampleItem& i, bool withEraseButton)
    : juce::Button({}), item(i), name(i.file.getFileNameWithoutExtension())
{
    setTooltip(item.file.getFullPathName());
    setWantsKeyboardFocus(false);
    const auto makeButton = [this](const char* normal, const char* on, const char* down)
    {
        auto b = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
        kxshell::setButtonImages(*b, normal, on, down);
        b->setWantsKeyboardFocus(false);
        addAndMakeVisible(*b);
        return b;
    };

    playButton = makeButton("playinactive", nullptr, "playactive");
    playButton->imageMargin = 25.0f;
    // Preview lasts as long as the button is held: the press selects the row and starts the
    // sample, the release stops it.
    playButton->onMouseDown = [this](const juce::MouseEvent&)
    {
        item.setSelected(true, true, juce::sendNotification);
        item.list.manager.getSamplePlayer().play(vek::File(item.file), {});
    };
    playButton->onMouseUp = [this](const juce::MouseEvent&) { item.list.manager.getSamplePlayer().stop(); };

    favoriteButton = makeButton("loveinactive", "loveactive", nullptr);
    favoriteButton->setClickingTogglesState(true);
    // Set without notification, so building a row doesn't run onClick and write the favourite
    // back.
    favoriteButton->setToggleState(item.isFavorite, juce::dontSendNotification);
    favoriteButton->onClick = [this]
    {
        item.setSelected(true, true, juce::sendNotification);
        // The button has toggled before onClick runs, so this reads the new state.
        item.isFavorite = favoriteButton->getToggleState();
        // May rebuild the list (Favorite view), deleting this component.
        item.list.samples.setFavorite(vek::File(item.file), item.isFavorite);
    };

    locateButton = makeButton("locateinactive", nullptr, "locateactive");
    locateButton->onClick = [this]
    {
        item.setSelected(true, true, juce::sendNotification);
        auto target = item.file;
        // Climbs to the nearest thing that still exists: if the folder b of /a/b/c.wav is gone, /a
        // is revealed. The last test ends the climb at the root, which is its own parent.
        while (target != juce::File() && !target.exists() && target.getParentDirectory() != target)
            target = target.getParentDirectory();
        kxopen::revealFolder(target);
    };

    if (withEraseButton)
    {
        eraseButton = makeButton("eraseinactive", nullptr, "eraseactive");
        eraseButton->onClick = [this] { item.erase(); };
    }
}

KXSampleList::SampleItem::SampleComponent::~SampleComponent() = default;

juce::String KXSampleList::SampleItem::SampleComponent::shownName(const juce::String& text)
{
    // 37 characters stay whole; a name of 40 is cut to 36 plus two dots.
    return text.length() > 37 ? text.substring(0, 36) + ".." : text;
}

juce::Rectangle<int> KXSampleList::SampleItem::SampleComponent::getTextArea() const
{
    const int W = getWidth(), H = getHeight();
    const int x = (int)(1.2 * H);
    // A row of 400 by 40 gives x = 48 and a width of 400 - 48 - 80 = 272. The drag image uses the
    // same formula, so the name starts out in the same place.
    return {x, 0, juce::jmax(0, juce::jmax(0, W - x) - 2 * H), H};
}

void KXSampleList::SampleItem::SampleComponent::paintButton(juce::Graphics& g, bool, bool)
{
    if (item.isSelected())
        g.fillAll(selectedRow);
    g.setColour(nameText);
    g.setFont(getWavehaus128BoldFont((float)getHeight() * 0.27f, 0.1f));
    g.drawText(shownName(name), getTextArea(), juce::Justification::centredLeft, true);
}

void KXSampleList::SampleItem::SampleComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    // The scroll bar is 2.5% of the row's width, at least 4 pixels, and the buttons stay clear of
    // that strip: 10 pixels at a width of 400.
    const int bar = juce::jmax(4, (int)(W * 0.025));
    if (auto* viewport = item.list.getViewport(); viewport != nullptr && viewport->getScrollBarThickness() != bar)
        viewport->setScrollBarThickness(bar);
    const int available = juce::jmax(0, W - bar);
    const int play = juce::jmin(available, (int)(1.2 * H));
    playButton->setBounds(0, 0, play, H);

    int remaining = juce::jmax(0, available - play);
    const int m = (int)(H * 0.25275);
    const int side = juce::jmax(0, H - 2 * m);
    int right = available;
    // Placed from right to left. At 400 by 40 the buttons are 20 wide and start at 370, 350 and
    // 330, right of the text, which ends at 320. In a narrow row they shrink, down to nothing,
    // rather than cover the play button.
    for (auto* b : {favoriteButton.get(), locateButton.get(), eraseButton.get()})
    {
        if (b == nullptr)
            continue;
        const int w = juce::jmin(remaining, side);
        right -= w;
        remaining -= w;
        b->setBounds(right, m, w, side);
    }
}

void KXSampleList::SampleItem::SampleComponent::mouseDown(const juce::MouseEvent& e)
{
    auto& list = item.list;
    // The press count and this flag live in the list, so fingers on different rows count as one
    // gesture. Once it is a scroll or a drag, further presses are ignored.
    if (list.gestureActive)
        return;
    if (e.source.getIndex() == 0)
    {
        item.setSelected(true, true, juce::sendNotification);
        // Rows don't take the focus themselves; the list needs it for the Delete key to reach
        // keyPressed.
        list.grabKeyboardFocus();
    }
    ++list.pressCount;
    if (list.pressCount >= 2 && list.dragScroller != nullptr)
    {
        // A second finger: the list scrolls, no row is dragged.
        list.dragScroller->beginTracking();
        list.gestureActive = true;
    }
}

void KXSampleList::SampleItem::SampleComponent::mouseDrag(const juce::MouseEvent& e)
{
    auto& list = item.list;
    if (e.source.getIndex() != 0 || list.pressCount != 1 || list.gestureActive)
        return;
    // Set first, so the moves that follow don't start a second drag.
    list.gestureActive = true;
    startSampleDrag(e);
}

void KXSampleList::SampleItem::SampleComponent::startSampleDrag(const juce::MouseEvent& e)
{
    // The full name is passed; the drag image shortens it by its own, longer limit.
    kxsampledrag::start(*this, item.file.getFullPathName(), name, e.getPosition(),
                        juce::Justification::centredLeft);
}

void KXSampleList::SampleItem::SampleComponent::mouseUp(const juce::MouseEvent& e)
{
    // Lifting a second finger changes nothing; the gesture lasts until the primary pointer is
    // released.
    if (e.source.getIndex() != 0)
        return;
    item.list.pressCount = 0;
    item.list.gestureActive = false;
}

void KXSampleList::SampleItem::SampleComponent::mouseDoubleClick(const juce::MouseEvent&)
{
    item.loadIntoSelectedTrack();
}

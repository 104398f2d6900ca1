/*
 * Draws one preset row and turns its clicks, edits and drags into calls on the preset manager. The
 * tree item holds the key, the flags and the animated height. Its component is built from that
 * state, so it can be destroyed and made again without losing any. Changes come back through the
 * manager's listener calls or through setFlags, and both write the item's flags before the buttons
 * follow. Handlers that may cause a rebuild run inside a RowCallbackScope, because a rebuild can
 * delete the row whose code is still running. Opening a row preloads its preset, and the tags and
 * sample buttons show what the manager holds preloaded.
 */
#include "ui/browser/KXPresetRow.h"

#include "state/KXManager.h"
#include "support/SamplePlayer.h"
#include "support/gui/ViewportDragScroller.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/browser/KXSampleDrag.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/shell/KXTagSelectorPanel.h"

namespace
{
const juce::Colour currentText{0xfff55464};
const juce::Colour selectedText{0xffebebeb};
const juce::Colour plainText{0xff9398b7};

juce::String genreName(uint8_t id)
{
    // An id past the end of the table shows the first name, so an unexpected tag value can't index
    // out of bounds.
    return id < kx::GenreNames.size() ? kx::GenreNames[id] : kx::GenreNames[0];
}

// A name longer than `longest` characters is cut to `kept` characters and "..".
juce::String shortened(const juce::String& name, int longest, int kept)
{
    // With longest 31 and kept 29, a name of 32 characters becomes 29 plus two dots, 31 in all,
    // while one of 31 stays whole.
    return name.length() > longest ? name.substring(0, kept) + ".." : name;
}
} // namespace

//==============================================================================
KXPresetList::PresetItem::PresetItem(KXPresetList& l, const juce::String& k, Flags flags)
    : list(l), presets(l.presets), popups(l.popups), isCurrent(flags.isCurrent), isPreviewed(flags.isPreviewed),
      isFavorite(flags.isFavorite), isSmart(flags.isSmart)
{
    // The key is stored first, since the factory test below reads the member.
    setKey(k);
    isFactory = KXPresetKeys::isFactoryKey(key);
}

juce::String KXPresetList::PresetItem::displayNameOf(const juce::String& key)
{
    // An imported key shows what follows its last slash, so "Pack/Bass" gives "Bass". Other keys
    // lose their one-character prefix, so "UBass" gives "Bass".
    if (KXPresetKeys::isImportedKey(key))
        return key.containsChar('/') ? key.fromLastOccurrenceOf("/", false, false) : key;
    return key.substring(1);
}

void KXPresetList::PresetItem::setKey(const juce::String& newKey)
{
    key = newKey;
    displayName = displayNameOf(key);
}

int KXPresetList::PresetItem::getItemHeight() const
{
    // heightPercent is the animated value, so the tree sees intermediate heights while the row
    // opens or closes. The result is cut down to whole pixels.
    return (int)(list.getRowReferenceHeight() * heightPercent * 0.01);
}

std::unique_ptr<juce::Component> KXPresetList::PresetItem::createItemComponent()
{
    return std::make_unique<PresetComponent>(*this);
}

void KXPresetList::PresetItem::itemOpennessChanged(bool isNowOpen)
{
    // Opening a row closes each other open one, so at most one row stays open. Those nested calls
    // arrive here with false and take the other branch, so they never reach back to this row.
    if (isNowOpen)
    {
        presets.preloadPreset(key);
        for (int i = 0; i < list.getNumRows(); ++i)
            if (auto* other = list.getRow(i); other != nullptr && other != this && other->isOpen())
                other->setOpen(false); // runs its own itemOpennessChanged
    }
    else if (onOpennessChanged)
    {
        // A row can be closed by another one opening, without its arrow button being clicked, so
        // the button has to be told.
        onOpennessChanged(false);
    }

    // The height moves in timer steps of 20 ms. When it already equals the target no timer starts,
    // which openWithoutAnimation and closeWithoutAnimation rely on.
    targetHeightPercent = isNowOpen ? openHeightPercent : closedHeightPercent;
    if (targetHeightPercent != heightPercent)
        startTimer(20);
}

void KXPresetList::PresetItem::openWithoutAnimation()
{
    // Set before setOpen, so that itemOpennessChanged finds the height already at its target and
    // starts no animation. stopTimer then ends one that was running from before.
    heightPercent = openHeightPercent;
    setOpen(true);
    stopTimer();
    treeHasChanged();
}

void KXPresetList::PresetItem::closeWithoutAnimation()
{
    heightPercent = closedHeightPercent;
    setOpen(false);
    stopTimer();
    // Set by hand because setOpen calls nothing back on a row that is already closed, which would
    // leave an old target in place.
    targetHeightPercent = closedHeightPercent;
    treeHasChanged();
}

void KXPresetList::PresetItem::setFlags(Flags flags)
{
    // Equal flags return early, so a refresh in place doesn't repaint rows that haven't changed.
    if (flags.isCurrent == isCurrent && flags.isPreviewed == isPreviewed && flags.isFavorite == isFavorite &&
        flags.isSmart == isSmart)
        return;
    isCurrent = flags.isCurrent;
    isPreviewed = flags.isPreviewed;
    isFavorite = flags.isFavorite;
    isSmart = flags.isSmart;
    // The tree wraps a row's component in a holder of its own, hence the search through its
    // children. Without a component there is nothing to update, as a later one reads the flags
    // from the item when it is built.
    if (auto* holder = list.getItemComponent(this))
        for (auto* child : holder->getChildren())
            if (auto* row = dynamic_cast<PresetComponent*>(child))
                row->showFlags();
}

void KXPresetList::PresetItem::timerCallback()
{
    // The clamp makes the last step land exactly on the target, whatever the step size. Without it
    // the equality test below could be missed and the height would swing around the target
    // forever.
    if (heightPercent < targetHeightPercent)
        heightPercent = juce::jmin(targetHeightPercent, heightPercent + heightStepPercent);
    else
        heightPercent = juce::jmax(targetHeightPercent, heightPercent - heightStepPercent);
    if (heightPercent == targetHeightPercent)
        stopTimer();
    treeHasChanged();
}

//==============================================================================
using PresetComponent = KXPresetList::PresetItem::PresetComponent;

PresetComponent::PresetComponent(PresetItem& i) : item(i)
{
    auto& list = item.list;
    setComponentID("presetRow");
    setInterceptsMouseClicks(true, true);

    // Wraps a handler so that the callback depth is raised while it runs. A rebuild asked for
    // inside the action then waits until the handler has returned and this component is no longer
    // in use.
    const auto scoped = [this](auto action)
    {
        return [this, action]
        {
            const RowCallbackScope scope(item.list);
            action();
        };
    };

    kxshell::setButtonImages(playButton, "playinactive", "playactive");
    playButton.imageMargin = 25.0f;
    playButton.setToggleState(item.isPreviewed, juce::dontSendNotification);
    playButton.onClick = scoped([this] { togglePreview(); });
    addChildComponent(playButton);
    // The current preset offers no preview, so its play button is hidden here, in
    // currentPresetChanged and in showFlags.
    playButton.setVisible(!item.isCurrent);

    if (!item.isFactory)
    {
        nameEditor = std::make_unique<juce::TextEditor>();
        nameEditor->setJustification(juce::Justification::centredLeft);
        nameEditor->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff21233b));
        nameEditor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        nameEditor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
        nameEditor->setColour(juce::TextEditor::textColourId, selectedText);
        nameEditor->setColour(juce::TextEditor::highlightColourId, plainText);
        nameEditor->setColour(juce::CaretComponent::caretColourId, selectedText);
        // The false leaves the filter owned by this component, so the editor doesn't delete it.
        nameEditor->setInputFilter(&nameFilter, false);
        nameEditor->onReturnKey = scoped([this] { commitRename(); });
        nameEditor->onEscapeKey = scoped([this] { cancelRename(); });
        nameEditor->onFocusLost = scoped(
            [this]
            {
                // commitRename and cancelRename hide the editor before anything else, and hiding
                // it takes the focus away. This test keeps that focus loss from committing a
                // second time, or from committing a name that Escape has just dropped.
                if (nameEditor->isVisible())
                    commitRename();
            });
        addChildComponent(*nameEditor);

        editButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
        kxshell::setButtonImages(*editButton, "editinactive", nullptr, "editactive");
        editButton->onClick = scoped([this] { startRename(); });
        addAndMakeVisible(*editButton);

        // The Delete key is the list's: it erases the selected row only.
        eraseButton = std::make_unique<KXDrawableButton>(juce::Colours::transparentBlack);
        kxshell::setButtonImages(*eraseButton, "eraseinactive", nullptr, "eraseactive");
        eraseButton->onClick = scoped([this] { askToDelete(); });
        addAndMakeVisible(*eraseButton);
    }

    kxshell::setButtonImages(favoriteButton, "loveinactive", "loveactive");
    // The button flips its own state before onClick runs, so the handler reads the new value from
    // getToggleState. The smart and arrow buttons work the same way.
    favoriteButton.setClickingTogglesState(true);
    favoriteButton.setToggleState(item.isFavorite, juce::dontSendNotification);
    favoriteButton.onClick = scoped([this] { setFavorite(favoriteButton.getToggleState()); });
    addAndMakeVisible(favoriteButton);

    kxshell::setButtonImages(smartButton, "smartpresetinactive", "smartpresetactive");
    smartButton.setClickingTogglesState(true);
    smartButton.setToggleState(item.isSmart, juce::dontSendNotification);
    smartButton.onClick = scoped([this] { setSmart(smartButton.getToggleState()); });
    addAndMakeVisible(smartButton);

    kxshell::setButtonImages(openButton, "arrowdulldown", "arrowdullup");
    openButton.setClickingTogglesState(true);
    openButton.imageMargin = 40.0f;
    // Taken from the item, because the component may be made for a row that is already open.
    openButton.setToggleState(item.isOpen(), juce::dontSendNotification);
    openButton.onClick = scoped([this] { setOpen(openButton.getToggleState()); });
    addAndMakeVisible(openButton);

    for (int k = 0; k < 3; ++k)
    {
        auto& b = tagButtons[(size_t)k];
        b.setWantsKeyboardFocus(false);
        b.setLookAndFeel(&list.tagButtonLook);
        b.setButtonText(genreName(0));
        // The tags of factory presets can be seen but not edited.
        b.setEnabled(!item.isFactory);
        b.onClick = scoped([this, k] { editTag(k); });
        addAndMakeVisible(b);
    }

    loadSoundsButton.setLookAndFeel(&list.plainButtonLook);
    loadSoundsButton.onClick = scoped([this] { item.presets.loadPreset(item.key, LoadingMode::SoundsOnly); });
    loadPatternButton.setLookAndFeel(&list.plainButtonLook);
    loadPatternButton.onClick = scoped([this] { item.presets.loadPreset(item.key, LoadingMode::PatternOnly); });
    addAndMakeVisible(loadSoundsButton);
    addAndMakeVisible(loadPatternButton);

    for (auto& b : sampleButtons)
    {
        b = std::make_unique<SampleButton>(list.manager.getSamplePlayer());
        addAndMakeVisible(*b);
    }

    // A row that was opened before this component existed has missed the preload notification, so
    // the component fills itself now. It passes its own key to get past the key test and shows
    // whatever the manager holds preloaded.
    if (item.isOpen())
        preloadedPresetChanged(item.key);

    // The item can outlive its component, so the callback holds a safe pointer. Setting the state
    // without notification keeps the button from calling setOpen again.
    item.onOpennessChanged = [safe = juce::Component::SafePointer<PresetComponent>(this)](bool open)
    {
        if (safe != nullptr)
            safe->openButton.setToggleState(open, juce::dontSendNotification);
    };
    item.presets.addListener(this);
}

PresetComponent::~PresetComponent()
{
    item.presets.removeListener(this);
    item.onOpennessChanged = nullptr;
    // The looks belong to the list and are shared by its rows. JUCE expects a component to let go
    // of a look-and-feel before either is destroyed.
    for (auto& b : tagButtons)
        b.setLookAndFeel(nullptr);
    loadSoundsButton.setLookAndFeel(nullptr);
    loadPatternButton.setLookAndFeel(nullptr);
}

int PresetComponent::bandHeight() const
{
    // The height of a closed row, which is also the height of the top band of an open one. It
    // doesn't depend on the animated height, so the band keeps its size while the row grows.
    return (int)(item.list.getRowReferenceHeight() * PresetItem::closedHeightPercent * 0.01);
}

// Fills the top band from both ends: play at the left, the arrow at the right, the small buttons
// beside the arrow and the name editor in what remains. With W 400, R 40 and a scroll bar of 10,
// play takes 0 to 48, the arrow 370 to 390, and 322 pixels remain. Below the band come the tags,
// the load buttons and the samples.
void PresetComponent::resized()
{
    auto& list = item.list;
    const int W = getWidth(), H = getHeight(), R = bandHeight();
    int scrollBar = 0;
    if (auto* viewport = list.getViewport())
    {
        viewport->setScrollBarThickness(juce::jmax(4, (int)(W * 2.5 / 100)));
        scrollBar = viewport->getScrollBarThickness();
    }

    const int band = juce::jmin(H, R);
    const int usable = juce::jmax(0, W - scrollBar);
    const int playW = juce::jmin(usable, (int)(1.2 * R));
    playButton.setBounds(0, 0, playW, band);
    int rest = usable - playW;

    const int a = juce::jmin(rest, (int)(0.5 * R));
    openButton.setBounds(usable - a, 0, a, band);
    rest -= a;

    const int s = (int)(0.55 * R);
    const int count = item.isFactory ? 2 : 4;
    const int group = s * count;
    const int g = juce::jmin(rest, group);
    // When the group doesn't fit, it keeps its size and is centred over the space left. In the
    // example above four buttons of 22 need 88, so x0 is 48 + 322 - 88 = 282.
    const int x0 = playW + rest - g + (g - group) / 2;
    const int y = (band - s) / 2;
    // Places the buttons from right to left: smart at 348, favourite at 326, edit at 304 and erase
    // at 282. A factory row has no edit or erase button, so those are skipped and the count above
    // is 2.
    int left = group, x = x0 + group;
    for (auto* b : {(juce::Component*)&smartButton, (juce::Component*)&favoriteButton, (juce::Component*)editButton.get(),
                    (juce::Component*)eraseButton.get()})
    {
        if (b == nullptr)
            continue;
        const int w = juce::jmin(left, s);
        x -= w;
        left -= w;
        b->setBounds(x, y, w, s);
    }

    const int pad = (int)(0.3 * R);
    if (nameEditor != nullptr)
    {
        // Continuing the example, 322 - 88 leaves 234. Taking off a tenth of the width and then 2
        // percent of it gives the editor 234 - 40 - 8 = 186 pixels.
        const int r = rest - g;
        const int width = r - juce::jmin(r, (int)(0.1 * W)) - (int)(0.02 * W);
        nameEditor->setBounds(playW, pad, juce::jmax(0, width), juce::jmax(0, band - 2 * pad));
        nameEditor->applyFontToAllText(getWavehaus128BoldFont(0.27f * (float)R, 0.1f));
    }

    // Worked out from the two end heights and not from H, so the lower parts keep their places
    // while the row animates and are merely uncovered or clipped.
    const int extra = (int)((PresetItem::openHeightPercent - PresetItem::closedHeightPercent) * 0.01 *
                            list.getRowReferenceHeight());
    const int tagRow = juce::jmin(extra, (int)(0.7 * R));
    const int m = (int)(0.15 * R);
    // The outer tags sit at the edges and the middle one is centred between them. With W 400 and
    // pad 12, inner is 376 and each tag 120 wide, so they start at 12, 140 and 268 with gaps of 8.
    const int inner = W - 2 * pad;
    const int tagH = juce::jmax(0, tagRow - 2 * m);
    const int tagW = (int)(inner * 32 / 100);
    const int w0 = juce::jmax(0, juce::jmin(inner, tagW));
    const int w2 = juce::jmax(0, juce::jmin(inner - w0, tagW));
    tagButtons[0].setBounds(pad, R + m, w0, tagH);
    tagButtons[2].setBounds(inner + pad - w2, R + m, w2, tagH);
    tagButtons[1].setBounds((inner - w0 - w2 - tagW) / 2 + w0 + pad, R + m, juce::jmax(0, tagW), tagH);

    const int loadY = R + tagRow + m;
    // The two load buttons meet at the middle of the centre tag and end level with the outer tags.
    // In the same example the centre is 200 and the gap 4, giving 12 to 196 and 204 to 388.
    const int centre = tagButtons[1].getBounds().getCentreX();
    const int gap = (int)(W / 100);
    loadPatternButton.setBounds(pad, loadY, juce::jmax(0, centre - gap - pad), tagH);
    loadSoundsButton.setBounds(centre + gap, loadY, juce::jmax(0, tagButtons[2].getRight() - centre - gap), tagH);

    const int loadRow = juce::jmin(extra - tagRow, (int)(0.8 * R));
    const int avail = extra - tagRow - loadRow;
    // Each sample row gets 12.5 percent less 0.5 percent of the space left, so 200 pixels give
    // rows of 24. The remaining count keeps the rows from running past the open height.
    const int each = (int)(avail * 0.125 - avail * 0.5 / 100);
    int sy = R + tagRow + loadRow, remaining = juce::jmax(0, avail);
    for (auto& b : sampleButtons)
    {
        const int h = juce::jmax(0, juce::jmin(remaining, each));
        // The button is as wide as the row but starts left of it, so its left end is clipped. For
        // a width of 400 it starts at -28.
        b->setBounds((int)(W * -7.13 / 100), sy, W, h);
        sy += h;
        remaining -= h;
    }
}

void PresetComponent::paint(juce::Graphics& g)
{
    const int R = bandHeight();
    if (item.isSelected())
        g.fillAll(juce::Colour(0xff1c1c26));
    // The current preset's colour wins over the selected one, so a row that is both still stands
    // out as current.
    g.setColour(item.isCurrent ? currentText : item.isSelected() ? selectedText : plainText);
    g.setFont(getWavehaus128BoldFont(27.0f * (float)R / 100.0f, 0.1f));
    // The same offset as the play button's width in resized, so the name starts where that button
    // ends.
    const int x = (int)(1.2 * R);
    const int w = juce::jmax(0, (item.list.getWidth() - x) - 2 * R);
    g.drawText(shortened(item.displayName, 31, 29), x, 0, w, R, juce::Justification::centredLeft, true);
}

//==============================================================================
// Button actions

void PresetComponent::togglePreview()
{
    item.selectOnly();
    // The button isn't switched here; its state follows when the manager reports the change to
    // previewedPresetChanged.
    item.presets.previewPreset(item.key == item.presets.getPreviewedPresetKey() ? juce::String() : item.key);
}

void PresetComponent::startRename()
{
    if (nameEditor == nullptr)
        return;
    item.selectOnly();
    nameEditor->setText(item.displayName, true);
    // The editor must be showing before it can take the keyboard focus. Selecting all the text
    // lets typing replace the old name at once.
    nameEditor->setVisible(true);
    nameEditor->toFront(false);
    nameEditor->grabKeyboardFocus();
    nameEditor->selectAll();
}

void PresetComponent::cancelRename()
{
    if (nameEditor == nullptr)
        return;
    // Hidden first, so that the focus loss this causes is ignored by onFocusLost.
    nameEditor->setVisible(false);
    nameEditor->setText(item.displayName, false);
}

void PresetComponent::commitRename()
{
    if (nameEditor == nullptr)
        return;
    nameEditor->setVisible(false);
    const auto name = nameEditor->getText().trim();
    // The part of the key before the name is kept: "Pack/Old" renamed to "New" gives "Pack/New". A
    // key that isn't imported gets the prefix "U", so "UOld" gives "UNew".
    const auto prefix = KXPresetKeys::isImportedKey(item.key)
                            ? (item.key.containsChar('/') ? item.key.upToLastOccurrenceOf("/", true, false) : item.key)
                            : juce::String("U");
    const auto newKey = prefix + name;
    // An empty name, the same name, or one the library refuses (it reports why) keeps the old one.
    if (name.isEmpty() || newKey == item.key || !item.presets.renamePreset(item.key, newKey))
    {
        nameEditor->setText(item.displayName, false);
        return;
    }

    // The item takes the new key before the list is sorted or rebuilt, since both work from keys.
    item.setKey(newKey);
    nameEditor->setText(item.displayName, false);
    repaint();
    auto& list = item.list;
    if (item.presets.filterText.isNotEmpty())
        list.rebuild(true); // the new name may no longer match; runs after this callback
    else
    {
        // With no search text the list can keep its rows, so they are only put in order again and
        // this component survives.
        list.sortRows();
        list.scrollToKeepItemVisible(&item);
    }
}

void PresetComponent::askToDelete()
{
    // deleteSelectedPreset works on the first selected row, so this row has to be the only one
    // selected.
    item.selectOnly();
    item.list.deleteSelectedPreset();
}

void PresetComponent::setFavorite(bool on)
{
    item.selectOnly();
    // The item's flag must follow the button, because setFlags compares against it to decide
    // whether anything changed.
    item.isFavorite = on;
    item.presets.setFavorite(item.key, on);
}

void PresetComponent::setSmart(bool on)
{
    item.selectOnly();
    item.isSmart = on;
    item.presets.setSmart(item.key, on);
}

void PresetComponent::setOpen(bool open)
{
    item.selectOnly();
    // The rest happens in itemOpennessChanged: preloading, closing the other rows and the
    // animation.
    item.setOpen(open);
}

namespace
{
// Writes genre into a slot of the preloaded preset's tags; the list follows, as the filter may now
// leave the preset out. The row that asked may be gone by the time the selector answers.
void assignPreloadedTag(KXPresetManager& presets, juce::Component::SafePointer<KXPresetList> list, int slot,
                        uint8_t genre)
{
    // The slot is used as an index into the tags, so values outside 0 to 2 are turned away.
    if (slot < 0 || slot > 2)
        return;
    // Read when the genre is chosen, not when the selector was opened, so the tags and the key
    // below both belong to the preset preloaded at that moment. Choosing the genre already there
    // writes nothing and rebuilds nothing.
    auto tags = presets.getPreloadedGenreTags();
    if (tags[(size_t)slot] == genre)
        return;
    tags[(size_t)slot] = genre;
    if (presets.setPresetGenreTags(presets.getPreloadedPresetKey(), tags) && list != nullptr)
        list->rebuild(true);
}
} // namespace

void PresetComponent::editTag(int slot)
{
    auto* selector = item.list.tagSelector;
    if (selector == nullptr)
        return;
    // The selector is shared by the rows, so its mode, slot and callback are set again each time
    // before it opens.
    selector->singleSelect = true;
    selector->getTagButton(0).setVisible(true);
    selector->slotIndex = (uint8_t)slot;
    // The callback captures the manager and a safe pointer to the list but nothing of this row,
    // which a rebuild may have destroyed by then.
    selector->onGenreSelected = [slot, presets = &item.presets,
                             list = juce::Component::SafePointer<KXPresetList>(&item.list)](uint8_t genre)
    { assignPreloadedTag(*presets, list, slot, genre); };
    selector->open(item.presets.getPreloadedGenreTags());
}

void PresetComponent::assignTag(int slot, uint8_t genre)
{
    // Here the row itself is on the stack, so the scope makes the rebuild wait. The selector's
    // callback in editTag takes no such scope.
    const RowCallbackScope scope(item.list);
    assignPreloadedTag(item.presets, &item.list, slot, genre);
}

//==============================================================================
// Listener

void PresetComponent::currentPresetChanged(juce::String key)
{
    // Each listening row compares the key, so the row that was current clears its flag in the same
    // round that sets the new one.
    item.isCurrent = key == item.key;
    playButton.setVisible(!item.isCurrent);
    repaint();
}

void PresetComponent::showFlags()
{
    // States are set without notification; otherwise the click handlers would run and write the
    // same flags back to the manager.
    playButton.setVisible(!item.isCurrent);
    playButton.setToggleState(item.isPreviewed, juce::dontSendNotification);
    favoriteButton.setToggleState(item.isFavorite, juce::dontSendNotification);
    smartButton.setToggleState(item.isSmart, juce::dontSendNotification);
    repaint();
}

void PresetComponent::previewedPresetChanged(juce::String key)
{
    item.isPreviewed = key == item.key;
    playButton.setToggleState(item.isPreviewed, juce::dontSendNotification);
}

void PresetComponent::preloadedPresetChanged(juce::String key)
{
    // Only the row of the preloaded preset takes over its files and tags. The files must hold an
    // entry for each sample button, as they are read by the same index.
    if (key != item.key)
        return;
    const auto files = item.presets.getPreloadedSampleFiles();
    for (size_t t = 0; t < sampleButtons.size(); ++t)
        sampleButtons[t]->setFile(files[t]);
    const auto tags = item.presets.getPreloadedGenreTags();
    for (size_t k = 0; k < 3; ++k)
        if (tagButtons[k].getButtonText() != genreName(tags[k]))
            tagButtons[k].setButtonText(genreName(tags[k]));
}

//==============================================================================
// Mouse

void PresetComponent::mouseDown(const juce::MouseEvent& e)
{
    // Further fingers are ignored, and so are presses while rows are being dragged.
    if (e.source.getIndex() != 0 || item.list.isDraggingRows)
        return;
    const RowCallbackScope scope(item.list);
    pressPosition = e.getPosition();
    // Pressing a row that is already selected leaves the selection alone, so that several rows can
    // be dragged together. If no drag follows, mouseUp reduces the selection to this row.
    if (!item.isSelected())
    {
        auto& list = item.list;
        if (e.mods.isShiftDown() && list.getNumSelectedItems() > 0)
        {
            // Shift selects downwards from the topmost selected row. With row 2 selected and row 8
            // pressed, rows 3 to 7 are added here and row 8 below. A press above the topmost
            // selected row adds just the pressed one.
            int top = -1, self = -1;
            for (int i = 0; i < list.getNumRows(); ++i)
            {
                auto* row = list.getRow(i);
                if (top < 0 && row->isSelected())
                    top = i;
                if (row == &item)
                    self = i;
            }
            if (top >= 0 && self > top)
                for (int i = top + 1; i < self; ++i)
                    list.getRow(i)->setSelected(true, false, juce::sendNotification);
        }
        item.setSelected(true, !(e.mods.isShiftDown() || e.mods.isCommandDown()), juce::sendNotification);
    }
    if (e.source.isTouch() && item.list.dragScroller != nullptr)
        item.list.dragScroller->beginTracking();
    // A press held for 400 ms starts a row drag from timerCallback. That is the way to drag rows
    // by touch, since mouseDrag ignores touch.
    startTimer(400);
}

void PresetComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0 || e.source.isTouch() || item.list.isDraggingRows)
        return;
    const RowCallbackScope scope(item.list);
    // A mouse drag starts once the pointer has moved more than a tenth of the list's width, so
    // more than 30 pixels in a list of 300.
    if (juce::roundToInt(e.getDistanceFromDragStart()) > (int)(item.list.getWidth() * 10 / 100))
        startRowDrag();
}

void PresetComponent::timerCallback()
{
    // The timer is used as a single shot: one press gets one check.
    stopTimer();
    auto main = juce::Desktop::getInstance().getMainMouseSource();
    // The press may have ended in the meantime, and then no drag must start.
    if (!main.isDragging() && !main.getCurrentModifiers().isAnyMouseButtonDown())
        return;
    const auto moved = main.getScreenPosition().toInt().getDistanceFrom(localPointToGlobal(pressPosition));
    // A pointer that moved further than this is scrolling, not holding. For a held press the
    // scroller stops tracking first, so the list doesn't scroll along with the row drag.
    if ((float)moved < (float)item.list.getWidth() * 10.0f / 100.0f)
    {
        const RowCallbackScope scope(item.list);
        if (item.list.dragScroller != nullptr)
            item.list.dragScroller->endTracking();
        startRowDrag();
    }
}

void PresetComponent::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;
    const RowCallbackScope scope(item.list);
    item.presets.loadPreset(item.key, LoadingMode::Everything);
    if (item.list.onPresetDoubleClicked)
        item.list.onPresetDoubleClicked();
}

void PresetComponent::mouseUp(const juce::MouseEvent& e)
{
    if (e.source.getIndex() != 0)
        return;
    // Releasing early cancels the pending hold.
    stopTimer();
    const RowCallbackScope scope(item.list);
    auto& list = item.list;
    if (list.isDraggingRows)
    {
        releaseRowDrag(e.getScreenPosition());
        return;
    }
    // Completes a plain click on one of several selected rows, which mouseDown left selected in
    // case a drag followed.
    if (list.getNumSelectedItems() >= 2 && !e.mods.isShiftDown() && !e.mods.isCommandDown())
        item.selectOnly();
}

//==============================================================================
// Drag

void PresetComponent::startRowDrag()
{
    auto& list = item.list;
    const float f = (float)list.getRowReferenceHeight() * PresetItem::closedHeightPercent * 0.01f;
    std::vector<PresetItem*> rows;
    // Walks the list and not the order of clicking, so the picture and the dragged keys follow the
    // list from top to bottom.
    for (int i = 0; i < list.getNumRows(); ++i)
        if (auto* row = list.getRow(i); row != nullptr && row->isSelected())
            rows.push_back(row);

    const int imageWidth = juce::jmax(0, (list.getWidth() - (int)(1.2f * f)) - (int)(2.0f * f));
    const int imageHeight = (int)((float)rows.size() * f);
    // At least one pixel each way, since a narrow list can bring the width down to 0. With f 40
    // and a list of 400 it is 400 - 48 - 80 = 272.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, imageWidth), juce::jmax(1, imageHeight), true);
    juce::Array<juce::var> description;
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff3b3c53).withAlpha((juce::uint8)0x33));
        g.setFont(getWavehaus128BoldFont(0.27f * f, 0.1f));
        g.setColour(juce::Colour(0xffebebeb).withAlpha((juce::uint8)0x80));
        int y = 0;
        for (auto* row : rows)
        {
            g.drawText(shortened(row->displayName, 31, 30), (int)(1.2f * f), y, imageWidth,
                       juce::jmin(imageHeight - y, (int)f), juce::Justification::centredLeft, true);
            y += (int)f;
            // A drop target receives an array of strings, one for each row, with "p" in front of
            // the key.
            description.add("p" + row->key);
        }
    }

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this))
        container->startDragging(description, this, juce::ScaledImage(image, 1.0), false, nullptr, nullptr);
    // While this is set, mouseDown and mouseDrag do nothing and mouseUp goes to releaseRowDrag,
    // which clears it.
    list.isDraggingRows = true;
    stopTimer();
}

void PresetComponent::releaseRowDrag(juce::Point<int> screenPosition)
{
    auto& list = item.list;
    auto& presets = item.presets;
    // Cleared before anything else: the rebuild below destroys this row.
    list.isDraggingRows = false;

    auto* target = juce::Desktop::getInstance().findComponentAt(screenPosition);
    // Dropping on nothing, back on the list or on a component with the id "pack" removes nothing
    // here. Any other place may take the rows out of the current pack.
    if (target == nullptr || list.getScreenBounds().contains(screenPosition) || target->getComponentID() == "pack")
        return;
    const int pack = presets.browserPackIndex;
    int packCount = 0;
    {
        // The pack list is read under the content lock, which is held just for the size and
        // released before the popups and removals below.
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        packCount = (int)presets.packList.size();
    }
    // Removal needs an open pack folder with a valid index. A target whose id starts with "sL"
    // also leaves the pack as it is.
    if (presets.browserFolder != KXPresetManager::Pack || pack < 0 || pack >= packCount ||
        target->getComponentID().startsWith("sL"))
        return;

    // The popup answers later, when this row and even the list may be gone, so its callback holds
    // the list by a safe pointer and the key by value.
    juce::Component::SafePointer<KXPresetList> safeList(&list);
    auto* presetManager = &presets;
    // mouseUp holds a RowCallbackScope around this call, so a rebuild asked for during the loop
    // waits and the row indices stay valid.
    for (int i = 0; i < list.getNumRows(); ++i)
    {
        auto* row = list.getRow(i);
        if (row == nullptr || !row->isSelected())
            continue;
        if (KXPresetKeys::isImportedKey(row->key))
        {
            // The preset lives in the pack: it goes only when confirmed, and the index is saved then.
            const auto key = row->key;
            item.popups.addPopupMessage(KXPopupType::confirmDeletePreset, row->displayName,
                                        [key, presetManager, safeList](int answer)
                                        {
                                            if (answer == 0)
                                                return;
                                            presetManager->removePreset(key, false, true);
                                            if (safeList != nullptr)
                                                safeList->rebuild(false);
                                        });
        }
        else
        {
            // Other presets are taken out of the pack at once, without asking.
            presets.removePresetFromPack(row->key, (int16_t)pack);
        }
    }
    presets.saveLibrary();
    list.rebuild(false); // deferred: this row is still on the stack
}

//==============================================================================
// Sample buttons

using SampleButton = PresetComponent::SampleButton;

SampleButton::SampleButton(vek::SamplePlayer& p) : player(p) {}

void SampleButton::setFile(const vek::File& f)
{
    file = f;
    setTooltip(file.file.getFullPathName());
    repaint();
}

juce::String SampleButton::shownName(const juce::String& name)
{
    // A name of 29 characters stays whole; one of 30 becomes 28 plus two dots.
    return shortened(name, 29, 28);
}

void SampleButton::mouseDown(const juce::MouseEvent& e)
{
    // The play zone ends at 2.5 heights, where the icon area drawn by paintButton ends: with a
    // height of 20 the area spans 30 to 50. A press further right plays nothing and can become a
    // drag.
    if (e.x < (int)(getHeight() * 250 / 100))
    {
        player.play(file, {});
        isPlaying = true;
        repaint();
    }
}

void SampleButton::mouseDrag(const juce::MouseEvent&)
{
    // A press that started playback never turns into a drag, and dragStarted keeps later moves of
    // the same press from starting another.
    if (isPlaying || dragStarted)
        return;
    dragStarted = true;
    startSampleDrag();
}

void SampleButton::mouseUp(const juce::MouseEvent&)
{
    // The sample sounds only while the button is held. Both flags are cleared so the next press
    // starts afresh.
    player.stop();
    isPlaying = false;
    dragStarted = false;
    repaint();
}

void SampleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const int W = getWidth(), H = getHeight();
    const auto name = shownName(file.file.getFileNameWithoutExtension());
    // The first 1.5 heights stay empty, which makes up for the button starting left of the row.
    // With W 300 and H 20, area is 270, the icon is 12 wide at 34, and the text runs from 54 to
    // 300.
    const int area = juce::jmax(0, W - (int)(1.5 * H));
    const int s = juce::jmin(H, area);
    const float h = (float)H;
    if (auto* image = KXImageStore::getImage(isPlaying ? "playactive" : "playinactive"))
        image->drawWithin(g,
                          {(float)(int)(1.5 * H) + 0.2f * h, 0.2f * h, juce::jmax(0.0f, (float)s - 0.4f * h),
                           juce::jmax(0.0f, h - 0.4f * h)},
                          juce::RectanglePlacement::centred, 1.0f);
    // A slot without a file name shows "---" in smaller type and keeps the plain colour even while
    // pressed.
    g.setColour(name.isNotEmpty() && isPlaying ? currentText : plainText);
    g.setFont(getWavehaus128BoldFont(h * (name.isNotEmpty() ? 0.37f : 0.25f), 0.1f));
    const float x = 0.2f * h + (float)(int)(1.5 * H) + (float)s;
    g.drawText(name.isNotEmpty() ? name : juce::String("---"),
               juce::Rectangle<float>(x, 0.0f, juce::jmax(0.0f, (float)area - (float)s - 0.2f * h), h),
               juce::Justification::centredLeft, true);
}

void SampleButton::startSampleDrag()
{
    kxsampledrag::start(*this, file.file.getFullPathName(), file.file.getFileNameWithoutExtension(),
                        getMouseXYRelative(), juce::Justification::centredLeft);
}

/*
 * Shows and edits the name, author, description and picture of the pack the preset browser stands
 * on. The preset manager's browserPackIndex selects the record; when it names no pack, the same
 * fields collect the details of a new one, which is created once a name is committed. Library
 * notifications fill three text editors that stay hidden until a field is clicked, and their text
 * is painted by the header meanwhile. Closing an editor commits or cancels it, and the visibility
 * of the editor is the flag that tells whether there is still something to commit. Pack records
 * are read under the manager's content lock and copied out before any component is touched.
 */
#include "ui/browser/KXPackHeader.h"

#include "ui/resources/KXFonts.h"
#include "ui/shell/KXChooserFolder.h"
#include "ui/shell/KXPanelLook.h"

namespace
{
const juce::Colour editorBackground{0xff1c1c26};
const juce::Colour labelText{0xff9398b7};
const juce::Colour valueText{0xffebebeb};
const juce::Colour placeholderText{0xff858aab};

// Both outlines are transparent, so opening an editor puts no frame around text that was painted
// in the same place.
void styleEditor(juce::TextEditor& e)
{
    e.setColour(juce::TextEditor::backgroundColourId, editorBackground);
    e.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    e.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    e.setColour(juce::TextEditor::textColourId, valueText);
    e.setColour(juce::TextEditor::highlightColourId, labelText);
    e.setColour(juce::TextEditor::highlightedTextColourId, valueText);
}

void styleEditButton(KXDrawableButton& b)
{
    kxshell::setButtonImages(b, "editinactive", nullptr, "editactive");
    b.imageMargin = 35.0f;
    b.setWantsKeyboardFocus(false);
}
} // namespace

KXLibraryPanel::PackHeader::PackHeader(KXLibraryPanel& p) : panel(p), presets(*p.presetManager)
{
    setOpaque(true);
    background = std::make_unique<BackgroundImage>(*this);
    addAndMakeVisible(*background);

    picture.setImagePlacement(juce::RectanglePlacement::centred);
    // Clicks on the picture reach mouseDown of the header this way, with the picture as their
    // event component.
    picture.addMouseListener(this, false);
    addAndMakeVisible(picture);

    kxshell::setButtonImages(addPictureButton, "plus", nullptr, "plusdown");
    addPictureButton.imageMargin = 36.0f;
    addPictureButton.setWantsKeyboardFocus(false);
    addPictureButton.onClick = [this]
    {
        // A new pack has no name until one is typed: its title speaks of the new pack then.
        const auto name = nameEditor.getText().trim();
        // The chooser is kept in the panel, since it has to live until the asynchronous answer
        // arrives. It replaces any chooser the panel still holds.
        panel.fileChooser = std::make_unique<juce::FileChooser>(
            name.isEmpty() ? juce::String("Load image for the new pack..")
                           : "Load image for pack [" + name + "]..",
            kxshell::chooserFolder({panel.pictureFolder}), "*.jpg;*.jpeg;*.gif;*.png", true, false, &panel);
        panel.fileChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                           juce::FileBrowserComponent::canSelectFiles,
                                       [safe = juce::Component::SafePointer<PackHeader>(this)](const juce::FileChooser& c)
                                       {
                                           // The safe pointer covers a header deleted while the
                                           // chooser is open; no result means the user cancelled.
                                           if (safe != nullptr && c.getURLResults().size() > 0 &&
                                               c.getURLResults()[0].isLocalFile())
                                               safe->chosenPicture(c.getURLResults()[0].getLocalFile());
                                       });
    };
    addAndMakeVisible(addPictureButton);

    kxshell::setButtonImages(removePictureButton, "close", nullptr, "closedown");
    removePictureButton.imageMargin = 42.0f;
    removePictureButton.setWantsKeyboardFocus(false);
    removePictureButton.onClick = [this]
    {
        // An empty file together with an empty image removes the picture. The index may be
        // negative, which addresses the picture of a pack not created yet.
        presets.setPackImage(presets.browserPackIndex, {}, {});
        updatePictureButtons();
    };
    addChildComponent(removePictureButton);

    for (auto* b : {&editNameButton, &editAuthorButton, &editDescriptionButton})
    {
        styleEditButton(*b);
        addAndMakeVisible(*b);
    }
    editNameButton.onClick = [this] { openEditor(nameEditor); };
    editAuthorButton.onClick = [this] { openEditor(authorEditor); };
    editDescriptionButton.onClick = [this] { openEditor(descriptionEditor); };

    for (auto* e : {&nameEditor, &authorEditor, &descriptionEditor})
    {
        styleEditor(*e);
        // The text stays where the header draws it while the editor is closed.
        e->setIndents(0, 0);
        e->setBorder({});
        addChildComponent(*e);
        // The pointer e is captured by value because the loop variable is gone when the key is
        // pressed.
        e->onEscapeKey = [this, e] { cancelEditor(*e); };
    }
    // Passing false leaves the filter owned by the header, so the editor holds a bare pointer that
    // the destructor takes back.
    nameEditor.setInputFilter(&nameFilter, false);
    authorEditor.setInputRestrictions(30);
    descriptionEditor.setInputRestrictions(120);
    descriptionEditor.setMultiLine(true, true);
    // Without this the return key would insert a line break in the multi-line editor and never
    // reach onReturnKey, which commits.
    descriptionEditor.setReturnKeyStartsNewLine(false);

    nameEditor.onReturnKey = [this] { commitName(); };
    authorEditor.onReturnKey = [this] { commitAuthor(); };
    descriptionEditor.onReturnKey = [this] { commitDescription(); };
    // Leaving an open editor commits it; hiding it first makes the second notice a no-op.
    nameEditor.onFocusLost = [this] { commitName(); };
    authorEditor.onFocusLost = [this] { commitAuthor(); };
    descriptionEditor.onFocusLost = [this] { commitDescription(); };

    presets.addListener(this);
}

KXLibraryPanel::PackHeader::~PackHeader()
{
    presets.removeListener(this);
    picture.removeMouseListener(this);
    // Clears the borrowed pointer first, so the order in which filter and editor are destroyed
    // does not matter.
    nameEditor.setInputFilter(nullptr, false);
}

// The lock is released on return, so the answer is only a snapshot; code that needs the record
// must take the lock itself and call currentPack.
bool KXLibraryPanel::PackHeader::hasPack() const
{
    const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
    return currentPack() != nullptr;
}

// Call with the content lock held, and keep it for as long as the pointer is used. A negative
// index, one past the end, or an empty slot all give null, which the callers treat as a new pack.
KXPackRecord* KXLibraryPanel::PackHeader::currentPack() const
{
    const int pack = presets.browserPackIndex;
    return pack >= 0 && pack < (int)presets.packList.size() ? presets.packList[(size_t)pack].get() : nullptr;
}

//==============================================================================
// Following the library

void KXLibraryPanel::PackHeader::browserFolderChanged()
{
    // Outside the pack folder the header keeps its old contents and is filled again when a pack is
    // next opened.
    if (presets.browserFolder != KXPresetManager::Pack)
        return;
    juce::String name, author, description;
    juce::Image image;
    bool pack = false;
    {
        // Only copies are made in this block, so the lock is not held while editors and images
        // update.
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        if (auto* record = currentPack())
        {
            pack = true;
            name = record->name;
            author = record->author;
            description = record->description;
            image = record->image.second;
        }
    }
    // A picture chosen for a new pack must not carry over to the next new pack.
    if (!pack)
    {
        pendingPictureFile = {};
        pendingPicture = {};
    }
    // Closing the editors comes before changing their text: a focus loss caused by it finds them
    // hidden and commits nothing, so half-typed text cannot land on the pack now shown.
    for (auto* e : {&nameEditor, &authorEditor, &descriptionEditor})
        e->setVisible(false);
    nameEditor.setText(name, true);
    authorEditor.setText(author, true);
    descriptionEditor.setText(description, true);
    picture.setImage(image);
    updatePictureButtons();
    repaint();
}

void KXLibraryPanel::PackHeader::packImageChanged(int16_t packIndex)
{
    if (packIndex != presets.browserPackIndex)
        return;
    juce::Image image;
    // A new pack has no record to hold its picture, so file and image are kept here until
    // commitName builds one.
    if (packIndex < 0)
    {
        pendingPictureFile = presets.getNewPackImage().first;
        pendingPicture = presets.getNewPackImage().second;
        image = pendingPicture;
    }
    else
    {
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        if (auto* record = currentPack())
            image = record->image.second;
    }
    // Image comparison in JUCE looks at shared pixel data, not at pixels, so this is a cheap way
    // to skip setting the same picture again.
    if (!(picture.getImage() == image))
        picture.setImage(image);
    updatePictureButtons();
    repaint();
}

// Exactly one of the two buttons is visible, depending on the picture now shown. Call it after the
// image has been set.
void KXLibraryPanel::PackHeader::updatePictureButtons()
{
    addPictureButton.setVisible(!picture.getImage().isValid());
    removePictureButton.setVisible(!addPictureButton.isVisible());
}

void KXLibraryPanel::PackHeader::chosenPicture(const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return;
    // The displayed picture is not changed here; packImageChanged does that when the manager
    // reports the new image.
    presets.setPackImage(presets.browserPackIndex, file, {});
    panel.pictureFolder = file.getParentDirectory();
}

void KXLibraryPanel::PackHeader::mouseDown(const juce::MouseEvent& e)
{
    // The picture itself opens the chooser, also while it shows a picture.
    if (e.eventComponent == &picture)
    {
        // Calls the handler directly, so it works while the plus button is hidden behind a valid
        // picture.
        addPictureButton.onClick();
        return;
    }
    // A click on a closed field edits it, as its pencil does.
    if (auto* editor = closedFieldAt(e.getEventRelativeTo(this).getPosition()))
        openEditor(*editor);
}

// The text cursor appears over exactly those areas where a click would open an editor.
void KXLibraryPanel::PackHeader::mouseMove(const juce::MouseEvent& e)
{
    const bool onField = closedFieldAt(e.getEventRelativeTo(this).getPosition()) != nullptr;
    setMouseCursor(onField ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::NormalCursor);
}

// A hidden editor keeps the bounds that resized gave it, so they serve as the click area of the
// closed field.
juce::TextEditor* KXLibraryPanel::PackHeader::closedFieldAt(juce::Point<int> position)
{
    // A closed field shows its text or placeholder where its editor sits.
    for (auto* editor : {&nameEditor, &authorEditor, &descriptionEditor})
        if (!editor->isVisible() && editor->getBounds().contains(position))
            return editor;
    return nullptr;
}

//==============================================================================
// Editing

void KXLibraryPanel::PackHeader::openEditor(juce::TextEditor& editor)
{
    // One string serves all three editors and holds the text of the one opened last, for
    // cancelEditor to restore. The editor must be visible before it asks for the focus, because
    // JUCE gives focus only to components that are showing.
    textBeforeEdit = editor.getText();
    editor.setVisible(true);
    editor.toFront(true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

// Hiding comes before restoring, so the focus loss that follows finds a closed editor and does not
// commit what was just cancelled.
void KXLibraryPanel::PackHeader::cancelEditor(juce::TextEditor& editor)
{
    if (!editor.isVisible())
        return;
    editor.setVisible(false);
    editor.setText(textBeforeEdit, false);
    repaint();
}

// Renames the current pack or, when there is none, creates one from all the fields. Return and
// focus loss both lead here, and the visibility test lets only the first through.
void KXLibraryPanel::PackHeader::commitName()
{
    if (!nameEditor.isVisible())
        return;
    nameEditor.setVisible(false);
    const auto text = nameEditor.getText().trim();
    auto& popups = panel.manager.getPopupController();

    juce::String oldName;
    bool pack = false;
    {
        // The old name is copied so that the lock is free again before the manager is asked to
        // rename.
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        if (auto* record = currentPack())
        {
            pack = true;
            oldName = record->name;
        }
    }

    if (pack)
    {
        // An empty name is treated as no change. Typing "Kit " over "Kit" also ends here, since
        // the trimmed text is equal, and the field goes back to the stored spelling.
        if (text.isEmpty() || text == oldName)
            nameEditor.setText(oldName, false);
        else if (presets.setCurrentPackName(text))
        {
            nameEditor.setText(text, false);
            panel.packsChanged();
        }
        else
        {
            // A refused rename tells the user and puts the stored name back, so the header does
            // not show a name the pack lacks.
            popups.addPopupMessage(KXPopupType::packNameExists, text);
            nameEditor.setText(oldName, false);
        }
    }
    else if (text.isNotEmpty())
    {
        auto record = std::make_unique<KXPackRecord>();
        record->name = text; // trimmed: no pack named with stray spaces
        record->author = authorEditor.getText().trim();
        record->description = descriptionEditor.getText();
        record->image = {pendingPictureFile, pendingPicture};
        // Read before the move below, after which the record is no longer available here.
        const bool noAuthor = record->author.isEmpty();
        if (presets.addPack(std::move(record)))
        {
            panel.packsChanged();
            // Packs carry their author when exported: ask for it rather than leave it blank.
            if (noAuthor && isVisible())
                openEditor(authorEditor);
        }
        else
        {
            popups.addPopupMessage(KXPopupType::packNameExists, text);
            // Only the name is cleared; author, description and pending picture stay for another
            // attempt.
            nameEditor.setText({}, false);
        }
    }
    else
    {
        nameEditor.setText({}, false);
    }
    repaint();
}

void KXLibraryPanel::PackHeader::commitAuthor()
{
    if (!authorEditor.isVisible())
        return;
    authorEditor.setVisible(false);
    const auto text = authorEditor.getText().trim();
    authorEditor.setText(text, false);
    // Without a pack the text simply stays in its editor, where commitName picks it up when the
    // pack is created.
    if (hasPack())
        presets.setCurrentPackAuthor(text);
    repaint();
}

// Unlike name and author, the description is stored as typed, without trimming.
void KXLibraryPanel::PackHeader::commitDescription()
{
    if (!descriptionEditor.isVisible())
        return;
    descriptionEditor.setVisible(false);
    if (hasPack())
        presets.setCurrentPackDescription(descriptionEditor.getText());
    repaint();
}

//==============================================================================
// Layout and painting

void KXLibraryPanel::PackHeader::resized()
{
    const int W = getWidth(), H = getHeight();
    background->setBounds(getLocalBounds());

    // With W 800 and H 200 the border b is 30 and d is 140, so the picture is a 140 px square at
    // 30, 30. In a narrow header its width shrinks to what is left inside the borders.
    const int b = H * 15 / 100;
    const int innerW = juce::jmax(0, W - 2 * b), d = juce::jmax(0, H - 2 * b);
    const int pictureW = juce::jmin(innerW, d);
    picture.setBounds(b, b, pictureW, d);

    const int a = H * 50 / 100;
    addPictureButton.setBounds(picture.getBounds().getCentreX() - a / 2, picture.getBounds().getCentreY() - a / 2, a, a);
    const int m = H * 10 / 100;
    // The remove button straddles the picture's top right corner: for H 200 it is 60 px square,
    // starting 40 px left of the right edge and 20 px above the top.
    removePictureButton.setBounds(picture.getRight() - 2 * m, picture.getY() - m, 3 * m, 3 * m);

    const int u = juce::jmin(W * 5 / 100, juce::jmax(0, innerW - pictureW));
    const int x0 = b + pictureW + u;
    const int columnW = juce::jmax(0, innerW - pictureW - u);
    const double third = d * 33.333332 / 100.0;
    // Continuing with H 200, a third of d is 46.67, which gives L = 15 and R = 46. The text line
    // is then 18 px high, and the rows of name, author and description start at 45, 91 and 137.
    labelHeight = (int)std::nearbyint(third * 0.32);
    const int L = labelHeight;
    const int R = juce::jmin(d, (int)third);
    const auto font = getWavehaus95SemiBoldFont((float)L * 0.9f, 0.1f);
    for (auto* e : {&nameEditor, &authorEditor, &descriptionEditor})
        e->applyFontToAllText(font, true);
    const int lineH = juce::jmax(0, juce::jmin(R - L, (int)(1.2 * L)));

    nameEditor.setBounds(x0, b + L, columnW, lineH);
    // Pencils are squares of three label heights, centred vertically on the caption line. Their
    // distance from x0 is a share of the header width.
    editNameButton.setBounds(x0 + W * 18 / 100 - L, b - L, 3 * L, 3 * L);
    authorEditor.setBounds(x0, b + R + L, columnW, lineH);
    editAuthorButton.setBounds(x0 + W * 11 / 100 - L, b + R - L, 3 * L, 3 * L);
    editDescriptionButton.setBounds(x0 + W * 18 / 100 - L, b + 2 * R - L, 3 * L, 3 * L);
    const int descriptionY = b + 2 * R + L;
    // The description takes the space down to 97 % of the height, and the clamp keeps a very low
    // header from giving it a negative one.
    descriptionEditor.setBounds(x0, descriptionY, columnW, juce::jmax(0, H * 97 / 100 - descriptionY));
}

void KXLibraryPanel::PackHeader::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff131321));
}

void KXLibraryPanel::PackHeader::drawEditorText(juce::Graphics& g, const juce::TextEditor& editor,
                                                const juce::String& placeholder, bool multiLine)
{
    // An open editor paints its own text, so drawing here as well would show it twice.
    if (editor.isVisible())
        return;
    const auto text = editor.getText();
    g.setColour(text.isNotEmpty() ? valueText : placeholderText);
    const auto shown = text.isNotEmpty() ? text : placeholder;
    const int L = labelHeight;
    if (multiLine)
        g.drawFittedText(shown, editor.getBounds().translated(0, (int)(0.3 * L)), juce::Justification::topLeft, 6, 1.0f);
    else
        g.drawText(shown, editor.getBounds().translated(0, (int)(0.1 * L)), juce::Justification::centredLeft, true);
}

// Captions and closed fields are drawn after the children because the background component fills
// the whole header and would cover anything drawn in paint.
void KXLibraryPanel::PackHeader::paintOverChildren(juce::Graphics& g)
{
    if (!isShowing() && !isVisible())
        return;
    const float H = (float)getHeight();
    // Without a picture, a rounded frame marks where one can be added.
    if (!picture.getImage().isValid())
    {
        g.setColour(labelText);
        g.drawRoundedRectangle(picture.getBounds().toFloat().expanded(H / 100.0f), H * 0.025f, H * 0.005f);
    }

    const int L = labelHeight;
    const auto font = getWavehaus95SemiBoldFont((float)L * 0.9f, 0.1f);
    g.setColour(labelText);
    const auto label =
        [&](const juce::TextEditor& e, const KXDrawableButton& pencil, const char* text, int height)
    {
        // A caption ends short of its pencil, and stays inside its row over the editor, at every font
        // size.
        const float pencilX = (float)pencil.getX() + pencil.getImageBounds().getX();
        auto fitted = fittedToWidth(font, text, pencilX - (float)e.getX() - 0.3f * (float)L);
        // For a height of 15 the limit is the smaller of 12 and 13, so 12. Below a height of 10
        // the two-pixel margin becomes the stricter limit, and the font never goes under 1.
        const float tallest = juce::jmin(0.8f * (float)height, (float)height - 2.0f);
        if (fitted.getHeight() > tallest)
            fitted.setHeight(juce::jmax(tallest, 1.0f));
        g.setFont(fitted);
        g.drawText(text, e.getX(), e.getY() - L, e.getWidth(), height, juce::Justification::centredLeft,
                   true);
    };
    label(nameEditor, editNameButton, "Pack Name", nameEditor.getHeight());
    label(authorEditor, editAuthorButton, "Author", authorEditor.getHeight());
    label(descriptionEditor, editDescriptionButton, "Description", L);
    // The captions leave their own fitted font set, so the full-size one has to be restored before
    // the field texts are drawn.
    g.setFont(font);

    drawEditorText(g, nameEditor, "Enter new pack name to save it", false);
    drawEditorText(g, authorEditor, "Your name", false);
    drawEditorText(g, descriptionEditor, "Short description goes here", true);
}

/*
 * Offers the current preset's name and genres for editing and stores the outcome as a user preset.
 * updateFromCurrentPreset() loads both into the panel; genreTags then holds the chosen ids, and
 * the tag buttons only display them. SAVE and Return meet in save(), which looks the name up among
 * the known presets and reaches saveAs() either directly or through the answer to a popup. Tag
 * edits take a detour: editTag() sets up the tag selector it was given, whose callback comes back
 * through assignTag(). Both callbacks may fire after the panel has gone, so they hold it by
 * SafePointer.
 */
#include "ui/browser/KXSavePresetPanel.h"

#include "state/KXManager.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/browser/KXPresetList.h"
#include "ui/resources/KXFonts.h"
#include "ui/resources/KXImageStore.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/shell/KXTagSelectorPanel.h"

namespace
{
// An id past the end of the table takes entry 0's name, so no id can index out of range.
juce::String genreName(uint8_t id)
{
    return id < kx::GenreNames.size() ? kx::GenreNames[id] : kx::GenreNames[0];
}
} // namespace

KXSavePresetPanel::KXSavePresetPanel(KXManager& manager, KXPresetList* list, KXTagSelectorPanel* selector)
    : presets(manager.getPresetManager()), popups(manager.getPopupController()), presetList(list),
      tagSelector(selector)
{
    tagLook.drawOutline = true;
    tagLook.drawArrow = false;
    tagLook.fontHeightPercent = 50.0f;

    nameField.setJustification(juce::Justification::centred);
    nameField.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff343548));
    nameField.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField.setColour(juce::TextEditor::textColourId, juce::Colour(0xffebebeb));
    nameField.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffebebeb));
    nameField.setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff9398b7));
    // The false leaves ownership of the filter with this panel, where it is a plain member; the
    // editor must not delete it.
    nameField.setInputFilter(&nameFilter, false);
    // triggerClick() posts the click, so save() runs later from the message loop and not inside
    // the editor's own key handling.
    nameField.onReturnKey = [this] { saveButton.triggerClick(); };
    addAndMakeVisible(nameField);

    for (int i = 0; i < 3; ++i)
    {
        auto& b = tagButtons[(size_t)i];
        b.setWantsKeyboardFocus(false);
        b.setLookAndFeel(&tagLook);
        b.setButtonText(genreName(0));
        b.onClick = [this, i] { editTag(i); };
        addAndMakeVisible(b);
    }

    saveButton.setButtonText("SAVE");
    saveButton.shapeVisible = true;
    saveButton.cornerRadius = 20.0f;
    saveButton.shapeColour = juce::Colour(0xff5a5c7c);
    saveButton.shapeDownColour = juce::Colour(0xff3b3c53);
    saveButton.textColour = juce::Colour(0xffebebeb);
    saveButton.textHeight = 42.0f;
    saveButton.onClick = [this] { save(); };
    addAndMakeVisible(saveButton);

    kxshell::setButtonImages(closeButton, "close", nullptr, "closedown");
    closeButton.imageMargin = 30.0f;
    addAndMakeVisible(closeButton);

    kxshell::setButtonImages(randomNameButton, "randominactive", nullptr, "randomactive");
    randomNameButton.imageMargin = 20.0f;
    randomNameButton.shapeVisible = true;
    randomNameButton.cornerRadius = 16.0f;
    randomNameButton.shapeColour = juce::Colour(0xff9398b7);
    randomNameButton.shapeDownColour = juce::Colour(0xff9398b7);
    randomNameButton.onClick = [this] { chooseRandomName(); };
    addAndMakeVisible(randomNameButton);
}

KXSavePresetPanel::~KXSavePresetPanel()
{
    // tagLook is declared after tagButtons and so is destroyed before them; the buttons have to
    // let go of it here.
    for (auto& b : tagButtons)
        b.setLookAndFeel(nullptr);
}

void KXSavePresetPanel::updateFromCurrentPreset()
{
    // A key is a one-character kind prefix followed by the name, so "UNight" offers "Night". An
    // imported key holds more in front of the name, and only what follows its last "/" is used.
    const auto key = presets.getCurrentPresetKey();
    // Only the preset's own name: a pack name or anything a document brought that could not be a
    // name never reaches the field, which checks typed text only.
    auto name = KXPresetKeys::isImportedKey(key) ? key.fromLastOccurrenceOf("/", false, false) : key.substring(1);
    // save() refuses the name of a factory preset, so the bare name could not be stored. "FNight"
    // is offered as "Night (edit)".
    if (KXPresetKeys::isFactoryKey(key))
        name << " (edit)";
    nameField.setText(nameFilter.filter(name), true);
    nameField.toFront(false);
    // JUCE can give the focus only to a component that is on screen, and this method may be called
    // while the panel is hidden.
    if (isShowing())
        nameField.grabKeyboardFocus();
    // With the whole name selected, the first typed character replaces it.
    nameField.selectAll();

    genreTags = KXPresetKeys::sanitizeGenres(presets.getCurrentGenreTags());
    showTagNames();
}

void KXSavePresetPanel::showTagNames()
{
    for (size_t i = 0; i < 3; ++i)
        if (tagButtons[i].getButtonText() != genreName(genreTags[i]))
            tagButtons[i].setButtonText(genreName(genreTags[i]));
}

// Compares the trimmed name with both preset maps. An empty name does nothing, a factory name ends
// in a message, a user name asks first, and only a new name is written at once.
void KXSavePresetPanel::save()
{
    const auto name = nameField.getText().trim();
    if (name.isEmpty())
        return;

    bool factoryName = false, userName = false;
    {
        // The lock covers just the two lookups. Their results are copied out so that neither the
        // popup nor the write in saveAs() runs while it is held.
        const std::lock_guard<vek::RecursiveMutex> lock(presets.getContentLock());
        factoryName = presets.factoryPresets.count("F" + name) != 0;
        userName = presets.userPresets.count("U" + name) != 0;
    }
    if (factoryName)
    {
        popups.addPopupMessage(KXPopupType::factoryPresetNameExists, name);
        return;
    }
    if (userName)
    {
        // The answer arrives later, when the panel may have been deleted. The name is captured by
        // value, so the preset overwritten is the one the user was asked about even if the field
        // has changed since; the tags are read when the answer comes.
        juce::Component::SafePointer<KXSavePresetPanel> safe(this);
        popups.addPopupMessage(KXPopupType::confirmOverwritePreset, name,
                               [safe, name](int answer)
                               {
                                   if (safe == nullptr)
                                       return;
                                   // Answer 0 keeps the old preset and leaves the panel open for
                                   // another name; any other answer overwrites.
                                   if (answer == 0)
                                   {
                                       if (safe->isShowing())
                                           safe->nameField.grabKeyboardFocus();
                                       return;
                                   }
                                   safe->saveAs(name, true);
                               });
        return;
    }
    saveAs(name, false);
}

void KXSavePresetPanel::saveAs(const juce::String& name, bool overwrite)
{
    if (presets.savePreset("U" + name, genreTags, overwrite))
    {
        if (presetList != nullptr)
            presetList->rebuild(true);
    }
    else
    {
        popups.addPopupMessage(KXPopupType::presetSaveError, name);
    }
    // Runs after success and failure alike. This class gives closeButton no onClick, so the
    // closing itself is up to whoever handles that button.
    closeButton.triggerClick();
}

void KXSavePresetPanel::chooseRandomName()
{
    nameField.clear();
    nameField.setText(getRandomPresetName(), false);
}

// The selector keeps its mode, slot and callback between uses, so all of them are set again before
// each open(). The callback carries the slot by value and therefore still fits the button that was
// clicked.
void KXSavePresetPanel::editTag(int slot)
{
    if (tagSelector == nullptr)
        return;
    tagSelector->singleSelect = true;
    tagSelector->getTagButton(0).setVisible(true);
    tagSelector->slotIndex = (uint8_t)slot;
    tagSelector->onGenreSelected = [slot, safe = juce::Component::SafePointer<KXSavePresetPanel>(this)](uint8_t genre)
    {
        if (safe != nullptr)
            safe->assignTag(slot, genre);
    };
    tagSelector->open(genreTags);
}

void KXSavePresetPanel::assignTag(int slot, uint8_t genre)
{
    // The range is checked before the index is used, since slot is a signed int and genreTags
    // holds three entries.
    if (slot < 0 || slot > 2 || genreTags[(size_t)slot] == genre)
        return;
    genreTags[(size_t)slot] = genre;
    showTagNames();
}

// Places everything in percentages of the panel, truncated to whole pixels. At 1000 x 400 the name
// box is 865 x 58 at (67, 110).
void KXSavePresetPanel::resized()
{
    const float w = (float)getWidth(), h = (float)getHeight();
    const auto pw = [w](float p) { return w * p / 100.0f; };
    const auto ph = [h](float p) { return h * p / 100.0f; };

    closeButton.setBounds((int)pw(92.4f), (int)ph(3.7f), (int)ph(16.0f), (int)ph(16.0f));
    nameBox = {(int)((w - pw(86.5f)) / 2.0f), (int)ph(27.54f), (int)pw(86.5f), (int)ph(14.7f)};
    // The same inset on both sides keeps the centred text in the middle of the box, and the right
    // one makes room for the random name button. With the box above, the field runs from 125 to
    // 874 and the button takes 30 x 30 at (880, 124).
    const int inset = (int)ph(14.7f);
    nameField.setBounds(nameBox.getX() + inset, nameBox.getY(), juce::jmax(0, nameBox.getWidth() - 2 * inset),
                        nameBox.getHeight());
    const int r = (int)ph(3.5f);
    randomNameButton.setBounds(nameField.getRight() + r - (int)ph(2.0f), nameBox.getY() + r,
                               juce::jmax(0, inset - 2 * r), juce::jmax(0, nameBox.getHeight() - 2 * r));

    // Tags start 29.5 percent of the width apart, and each is as wide as two such steps leave
    // over. In the same example 865 - 2 * 295 gives 275, with gaps of 20.
    const int tagW = juce::jmax(0, nameBox.getWidth() - 2 * (int)pw(29.5f));
    const int tagY = (int)ph(49.3f);
    tagButtons[0].setBounds(nameBox.getX(), tagY, tagW, nameBox.getHeight());
    tagButtons[1].setBounds(nameBox.getX() + (int)pw(29.5f), tagY, tagW, nameBox.getHeight());
    tagButtons[2].setBounds(nameBox.getRight() - tagW, tagY, tagW, nameBox.getHeight());
    saveButton.setBounds(nameBox.getX(), (int)ph(70.15f), nameBox.getWidth(), nameBox.getHeight());

    // The font and indent depend on the field's size, so they follow setBounds().
    // applyFontToAllText() also restyles text already in the field.
    nameField.applyFontToAllText(getWavehaus128BoldFont((float)nameField.getHeight() * 0.5177f, 0.1f));
    nameField.setIndents((int)((float)nameField.getWidth() * 0.04112f), 0);
    randomNameButton.toFront(false);
}

void KXSavePresetPanel::paint(juce::Graphics& g)
{
    const float w = (float)getWidth(), h = (float)getHeight();
    g.setColour(juce::Colour(0xff1c1c26));
    g.fillRect(0.0f, 0.0f, w, juce::jmin(h, h * 0.9885f));
    g.setColour(juce::Colour(0xff9398b7));
    g.setFont(getNexaBoldFont(h * 0.0716f, 0.1f));
    g.drawText("Save New Preset", juce::Rectangle<float>(0.0f, h * 0.11f, w, h * 0.10f), juce::Justification::centred,
               true);
    // The box is wider than the text field inside it. The field has this same background colour
    // and transparent outlines, so the two look like one box.
    g.setColour(juce::Colour(0xff343548));
    g.fillRoundedRectangle(nameBox.toFloat(), (float)nameBox.getHeight() * 0.2f);
}

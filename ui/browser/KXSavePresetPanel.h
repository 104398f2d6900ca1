#pragma once

#include <array>

#include "library/KXPresetManager.h"
#include "ui/browser/KXPresetRowLooks.h"
#include "ui/shell/KXButton.h"

class KXManager;
class KXPopupController;
class KXPresetList;
class KXTagSelectorPanel;

// "Save New Preset": a name and up to three genre tags, saved as a user preset of the instrument as
// it stands. A factory preset's name is refused; an existing user preset is replaced only after a
// confirmation; a failed save is reported and leaves the old preset as it was.
class KXSavePresetPanel : public juce::Component
{
public:
    KXSavePresetPanel(KXManager& manager, KXPresetList* presetList, KXTagSelectorPanel* tagSelector);
    ~KXSavePresetPanel() override;

    // Offers the current preset's name (" (edit)" added for a factory preset) and its genre tags.
    void updateFromCurrentPreset();
    // The save routine of "SAVE" and Return.
    void save();
    void chooseRandomName();
    void editTag(int slot);
    void assignTag(int slot, uint8_t genre);
    const std::array<uint8_t, 3>& getGenreTags() const { return genreTags; }

    void resized() override;
    void paint(juce::Graphics&) override;

    juce::TextEditor nameField;
    std::array<juce::TextButton, 3> tagButtons;
    KXTextButton saveButton{juce::Colours::transparentBlack};
    KXDrawableButton closeButton{juce::Colours::transparentBlack};
    KXDrawableButton randomNameButton{juce::Colours::transparentBlack};

private:
    // Writes "U" + name; reports a failure; closes the panel.
    void saveAs(const juce::String& name, bool overwrite);
    void showTagNames();

    KXPresetManager& presets;
    KXPopupController& popups;
    KXPresetList* presetList;
    KXTagSelectorPanel* tagSelector;
    KXPresetTagComboLAF tagLook;
    KXFileNameFilter nameFilter{" -_()"};
    std::array<uint8_t, 3> genreTags{};
    juce::Rectangle<int> nameBox;
};

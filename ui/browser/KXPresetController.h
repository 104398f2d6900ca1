#pragma once

#include "library/KXPresetManager.h"
#include "state/KXControlsManager.h"
#include "state/KXManager.h"
#include "ui/shell/KXButton.h"

class KXPresetList;

// The header's preset strip: arrows that step through the preset list, the current preset's name
// (whose click the editor takes to open the library), favourite and SMART toggles for the current
// preset, a menu button that clicks the name, and the save button (also the editor's). It keeps no
// preset state: the name and toggles follow the preset manager.
class KXPresetController : public juce::Component,
                           private KXManager::Listener,
                           private KXPresetManager::Listener,
                           private KXControlsManager::PresetStepper
{
public:
    // The current preset's name; a click toggles it, and the editor keeps it on while the library
    // page is open.
    class PresetButton : public juce::TextButton, private KXPresetManager::Listener
    {
    public:
        explicit PresetButton(KXPresetManager& presets);
        ~PresetButton() override;

        void setPresetKey(const juce::String& key);
        // "I" keys show the part after the last "/", others the text after the prefix; past 21
        // characters the first 20 and "..".
        static juce::String displayNameOf(const juce::String& key);

        void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    private:
        void currentPresetChanged(juce::String key) override { setPresetKey(key); }
        KXPresetManager& presets;
    };

    KXPresetController(KXManager& manager, KXPresetList* presetList);
    ~KXPresetController() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    // Sets both toggles from the favourite and SMART sets, without a click.
    void updateToggles();

    KXManager* manager;
    KXPresetManager* presets;
    KXPresetList* presetList;
    PresetButton presetButton;
    KXDrawableButton previousButton{juce::Colours::transparentBlack};
    KXDrawableButton nextButton{juce::Colours::transparentBlack};
    KXDrawableButton favoriteButton{juce::Colours::transparentBlack};
    KXDrawableButton smartButton{juce::Colours::transparentBlack};
    KXDrawableButton menuButton{juce::Colours::transparentBlack};
    KXDrawableButton saveButton{juce::Colours::transparentBlack};

private:
    void step(int8_t delta);
    // The previous/next-preset commands (MIDI learn) step this strip's list.
    void stepPreset(int8_t delta) override { step(delta); }

    void currentPresetChanged(juce::String) override;
    void favoritesChanged() override;
    void smartChanged() override;
};

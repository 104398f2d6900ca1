#pragma once

#include <memory>
#include <vector>

#include "library/KXPresetManager.h"
#include "ui/shell/KXButton.h"

class KXManager;
class KXTagSelectorPanel;

// The "Genre/Style" button: opens the tag selector to choose up to three genres that listed presets
// must carry. Each pick goes straight to the preset manager's filter.
class KXFilterBox : public juce::Button
{
public:
    KXFilterBox(KXManager& manager, KXTagSelectorPanel* tagSelector);

    void paintButton(juce::Graphics&, bool, bool) override;
    void clicked() override;

private:
    KXManager& manager;
    KXPresetManager& presets;
    KXTagSelectorPanel* tagSelector;
};

// One removable chip per genre of the preset manager's filter, the first filter tag right-most.
// The chips are made again from the filter on every change, whoever made it.
class KXGenreFilterTags : public juce::Component, private KXPresetManager::Listener
{
public:
    class TagComponent : public juce::Component
    {
    public:
        explicit TagComponent(uint8_t genre);
        void resized() override;
        void paint(juce::Graphics&) override;

        const uint8_t genre;
        KXDrawableButton removeButton{juce::Colours::transparentBlack};
    };

    explicit KXGenreFilterTags(KXPresetManager& presets);
    ~KXGenreFilterTags() override;

    void resized() override;

    // Clears every filter slot holding the genre, one filter change per slot.
    void removeGenre(uint8_t genre);
    const std::vector<std::unique_ptr<TagComponent>>& getChips() const { return chips; }

private:
    void addTagComponent(uint8_t genre);
    void rebuildChips();
    void presetFilterChanged() override;

    KXPresetManager& presets;
    std::vector<std::unique_ptr<TagComponent>> chips;
    bool removing = false;
};

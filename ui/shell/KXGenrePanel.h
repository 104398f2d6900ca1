#pragma once

#include "library/KXPresetManager.h"
#include "ui/shell/KXButton.h"
#include "ui/shell/KXTitledPanel.h"

#include <memory>
#include <vector>

class KXManager;

// The genre page: one toggle per genre; up to three selected genres steer the generator.
class KXGenrePanel : public KXTitledPanel, private KXPresetManager::Listener
{
public:
    KXGenrePanel(KXManager& manager, const juce::ColourGradient& gradient);
    ~KXGenrePanel() override;

    // Sets every toggle from the model's selection.
    void refresh();
    void resized() override;

    const std::vector<std::unique_ptr<KXTextButton>>& getGenreButtons() const { return buttons; }

private:
    void genreRandomTagChanged(uint8_t, bool) override { refresh(); }
    void genreRandomTagsReset() override { refresh(); }

    KXPresetManager& presets;
    std::vector<std::unique_ptr<KXTextButton>> buttons; // genre id - 1
};

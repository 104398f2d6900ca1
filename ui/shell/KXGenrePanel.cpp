#include "ui/shell/KXGenrePanel.h"

#include "state/KXManager.h"
#include "support/tables/KXMusicalTables.h"
#include "ui/shell/KXPanelLook.h"

KXGenrePanel::KXGenrePanel(KXManager& manager, const juce::ColourGradient& gradient)
    : KXTitledPanel("GENRES", &gradient), presets(manager.getPresetManager())
{
    for (int id = 1; id < kx::NumGenres; ++id)
    {
        auto b = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
        kxshell::styleShapedButton(*b);
        b->paddingY = 6.0f;
        b->textHeight = 28.0f;
        b->setButtonText(kx::GenreNames[(size_t)id].toUpperCase());
        b->setComponentID(juce::String(id));
        b->setClickingTogglesState(true);
        auto* raw = b.get();
        b->onClick = [this, raw, id] { presets.toggleGenreRandomTag((uint8_t)id, raw->getToggleState()); };
        addAndMakeVisible(*b);
        buttons.push_back(std::move(b));
    }
    refresh();
    presets.addListener(this);
}

KXGenrePanel::~KXGenrePanel()
{
    presets.removeListener(this);
}

void KXGenrePanel::refresh()
{
    for (auto& b : buttons)
        b->setToggleState(false, juce::dontSendNotification);
    for (const auto id : presets.getSelectedGenreRandomTags())
        if (id >= 1 && (size_t)id <= buttons.size())
            buttons[(size_t)id - 1]->setToggleState(true, juce::dontSendNotification);
}

void KXGenrePanel::resized()
{
    constexpr int columns = 6;
    const int rows = ((int)buttons.size() + columns - 1) / columns;
    const auto area = getContentArea();
    const int w = area.getWidth() / columns, h = area.getHeight() / rows;
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds(area.getX() + (int)(i % columns) * w, area.getY() + (int)(i / columns) * h, w, h);
}

#include "ui/browser/KXPresetController.h"

#include "state/KXManager.h"
#include "ui/shell/KXPanelLook.h"
#include "ui/resources/KXFonts.h"

KXPresetController::KXPresetController(KXManager& m, KXPresetList& list) : manager(m), presetList(list)
{
    libraryButton.setButtonText("LIBRARY");
    saveButton.setButtonText("SAVE");
    for (auto* b : {&libraryButton, &saveButton})
    {
        kxshell::styleShapedButton(*b);
        addAndMakeVisible(*b);
    }
    manager.getPresetManager().addListener(this);
}

KXPresetController::~KXPresetController()
{
    manager.getPresetManager().removeListener(this);
}

void KXPresetController::paint(juce::Graphics& g)
{
    auto area = getLocalBounds().reduced(0, getHeight() / 8);
    area.removeFromLeft(libraryButton.getRight());
    area.removeFromRight(getWidth() - saveButton.getX());
    auto& presets = manager.getPresetManager();
    const auto name = presets.getPresetDisplayName(presets.getCurrentPresetKey());
    g.setColour(juce::Colour(0xff343548));
    g.fillRoundedRectangle(area.toFloat(), (float)area.getHeight() * 0.3f);
    g.setColour(juce::Colour(0xffebebeb));
    g.setFont(getNexaBoldFont((float)area.getHeight() * 0.5f, 0.1f));
    g.drawText(name.isEmpty() ? juce::String("INIT") : name, area.reduced(area.getHeight() / 2, 0),
               juce::Justification::centred, true);
}

void KXPresetController::resized()
{
    auto area = getLocalBounds();
    const int w = area.getWidth() / 5;
    libraryButton.setBounds(area.removeFromLeft(w));
    saveButton.setBounds(area.removeFromRight(w));
}

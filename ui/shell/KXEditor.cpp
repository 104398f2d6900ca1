#include "ui/shell/KXEditor.h"

#include "state/KXManager.h"
#include "state/KXProcessor.h"
#include "support/tables/KXTextTables.h"

namespace
{
constexpr int titleHeight = 32;

// A stored size out of range (a damaged or foreign state) opens the window at the default size.
int sizeOrDefault(int stored, int minimum, int fallback)
{
    return stored >= minimum && stored <= KXEditor::maximumSize ? stored : fallback;
}
} // namespace

KXEditor::KXEditor(KXProcessor& p) : juce::AudioProcessorEditor(p), model(p.getManager()), presetList(model)
{
    addAndMakeVisible(presetList);
    presetList.rebuild(false);
    presetList.scrollToPreset(model.getPresetManager().getCurrentPresetKey());
    model.getPresetManager().addListener(this);

    const int width = sizeOrDefault(model.editorWidth.load(), minimumWidth, defaultWidth);
    const int height = sizeOrDefault(model.editorHeight.load(), minimumHeight, defaultHeight);
    setResizable(true, true);
    setResizeLimits(minimumWidth, minimumHeight, maximumSize, maximumSize);
    setSize(width, height);
}

KXEditor::~KXEditor()
{
    model.getPresetManager().removeListener(this);
}

void KXEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1c1c28));
    g.setColour(juce::Colours::white);
    g.setFont((float)titleHeight * 0.6f);
    g.drawText(kx::ProductName, getLocalBounds().removeFromTop(titleHeight), juce::Justification::centred);
}

void KXEditor::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop(titleHeight);
    presetList.setBounds(area);
    presetList.rowReferenceHeight = getHeight();

    // Remembered with the instrument state, so the window reopens at this size.
    model.editorWidth = getWidth();
    model.editorHeight = getHeight();
}

void KXEditor::contentUpdated()
{
    presetList.rebuild(true);
}

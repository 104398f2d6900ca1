#include "ui/browser/KXLibrarySampleLane.h"

#include "engine/track/KXTrack.h"
#include "state/KXActionManager.h"
#include "support/tables/KXColourTables.h"
#include "ui/resources/KXFonts.h"
#include "ui/shell/KXPanelLook.h"

KXLibraryPanel::SampleLane::SampleLane(uint8_t index, KXLibraryPanel& p)
    : trackIndex(index), panel(p), track(*p.manager.getTrack(index))
{
    setComponentID("sLane");
    trackButton.setComponentID("sLTrack");
    trackButton.setLookAndFeel(&panel.trackButtonLook);
    trackButton.setButtonText(juce::String(index + 1));
    trackButton.setWantsKeyboardFocus(false);
    trackButton.onClick = [this] { panel.manager.setSelectedTrack((uint8_t)(trackIndex + 1)); };
    addAndMakeVisible(trackButton);

    diceButton.setComponentID("sLDice");
    kxshell::setButtonImages(diceButton, "dicegrey", nullptr, "dicebright");
    diceButton.imageMargin = 33.0f;
    diceButton.shapeVisible = true;
    diceButton.cornerRadius = 5.0f;
    diceButton.shapeColour = juce::Colour(0xff3b3c53);
    diceButton.shapeDownColour = juce::Colour(0xff4d4f6a);
    diceButton.onClick = [this]
    {
        auto& actions = panel.manager.getActionManager();
        actions.startAction();
        panel.sampleManager->randomizeTrackSample(trackIndex, false);
        actions.endAction();
    };
    addAndMakeVisible(diceButton);
    track.getSample().listeners.add(this);
}

KXLibraryPanel::SampleLane::~SampleLane()
{
    track.getSample().listeners.remove(this);
    trackButton.setLookAndFeel(nullptr);
}

void KXLibraryPanel::SampleLane::setTrackIndex(uint8_t index)
{
    trackIndex = index;
    const auto text = juce::String(index + 1);
    if (trackButton.getButtonText() != text)
        trackButton.setButtonText(text);
}

juce::Rectangle<int> KXLibraryPanel::SampleLane::getSampleArea() const
{
    // Row 2, columns 2 to 6 of the lane's grid.
    const auto first = getCell(1, 1), last = getCell(5, 1);
    return first.getUnion(last);
}

juce::Rectangle<int> KXLibraryPanel::SampleLane::getCell(int column, int row) const
{
    // Six equal columns and two equal rows, 1.5 px and 2 px apart, inside a margin of 4 % of the height.
    const auto area = getLocalBounds().reduced((int)(getHeight() * 4 / 100)).toFloat();
    const float w = (area.getWidth() - 5 * 1.5f) / 6.0f, h = (area.getHeight() - 2.0f) / 2.0f;
    return juce::Rectangle<float>(area.getX() + (float)column * (w + 1.5f), area.getY() + (float)row * (h + 2.0f), w, h)
        .toNearestInt();
}

void KXLibraryPanel::SampleLane::resized()
{
    trackButton.setBounds(getCell(0, 0).getUnion(getCell(0, 1)));
    diceButton.setBounds(getCell(3, 0));
}

void KXLibraryPanel::SampleLane::paint(juce::Graphics& g)
{
    const auto box = getSampleArea().toFloat();
    const auto h = box.getHeight();
    const bool selected = panel.manager.getSelectedTrack() == trackIndex + 1;
    const auto colourIndex = (size_t)juce::jlimit<int>(0, kx::NumTrackColours - 1, track.getColourIndex());
    g.setColour(dragHover ? kx::trackColours[colourIndex].withAlpha(0.5f)
                : selected ? kx::trackColoursMuted[colourIndex]
                           : juce::Colour(0xff252533));
    g.fillRoundedRectangle(box, h * 0.2f);

    auto& sample = track.getSample();
    const bool loaded = sample.isLoaded();
    if (loaded)
    {
        g.setColour(kx::trackColours[colourIndex]);
        g.fillRoundedRectangle(box.withWidth(h * 0.12f), h * 0.06f);
    }
    g.setColour(loaded ? juce::Colour(0xffebebeb) : juce::Colour(0xff585c72));
    g.setFont(getWavehaus128BoldFont(h * 0.45f, 0.1f));
    g.drawText(loaded ? sample.getName() : juce::String("+"), box.reduced(h * 0.4f, 0.0f),
               juce::Justification::centredLeft, true);
}

bool KXLibraryPanel::SampleLane::isInterestedInDragSource(const SourceDetails& details)
{
    const auto& d = details.description;
    if (d.isArray())
    {
        const auto first = d.size() > 0 ? d[0].toString() : juce::String();
        return first.startsWith("pF") || first.startsWith("pU") || first.startsWith("pI");
    }
    return d.toString().startsWith("sf");
}

void KXLibraryPanel::SampleLane::itemDragEnter(const SourceDetails&)
{
    dragHover = true;
    repaint();
}

void KXLibraryPanel::SampleLane::itemDragExit(const SourceDetails&)
{
    dragHover = false;
    repaint();
}

void KXLibraryPanel::SampleLane::itemDropped(const SourceDetails& details)
{
    dragHover = false;
    repaint();
    const auto& d = details.description;
    if (d.isArray())
    {
        if (d.size() > 0)
            panel.presetManager->loadPreset(d[0].toString().substring(1), LoadingMode::Everything);
        return;
    }
    const auto path = d.toString().substring(2);
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return;
    auto& actions = panel.manager.getActionManager();
    actions.startAction();
    panel.sampleManager->loadSampleIntoTrack(vek::File(juce::File(path)), trackIndex, false, false, true);
    actions.endAction();
}

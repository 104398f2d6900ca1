#include "ui/sequencer/KXSequencerPanel.h"

#include "state/KXManager.h"
#include "support/tables/KXColourTables.h"
#include "ui/shell/KXPanelLook.h"

KXSequencerPanel::KXSequencerPanel(KXManager& m) : manager(m)
{
    setOpaque(true);
    scaleButton.setButtonText("SCALE");
    scaleButton.setClickingTogglesState(true);
    allTracksSampleButton.setButtonText("SAMPLES");
    sampleEditorButton.setButtonText("EDIT SAMPLE");
    sampleEditorButton.onClick = [this]
    {
        const bool open = manager.currentEditorPanel.load() == KXEditorPanel::SampleEditor;
        manager.setCurrentEditorPanel(open ? KXEditorPanel::None : KXEditorPanel::SampleEditor);
    };
    for (auto* b : {&scaleButton, &allTracksSampleButton, &sampleEditorButton})
    {
        kxshell::styleShapedButton(*b);
        b->textHeight = 30.0f;
        b->paddingY = 14.0f;
        addAndMakeVisible(*b);
    }

    for (int t = 0; t < NumTracks; ++t)
    {
        auto& track = *manager.getTrack(t);
        auto button = std::make_unique<KXTextButton>(juce::Colours::transparentBlack);
        button->setComponentID("s" + juce::String(t + 1));
        const auto name = track.getSample().getName();
        button->setButtonText(name.isEmpty() ? "TRACK " + juce::String(t + 1) : name.toUpperCase());
        button->shapeVisible = true;
        button->paddingY = 12.0f;
        button->paddingX = 4.0f;
        button->textHeight = 36.0f;
        button->textColour = juce::Colour(0xffc9ccdb);
        addAndMakeVisible(*button);
        sampleButtons[(size_t)t] = std::move(button);

        lanes[(size_t)t] = std::make_unique<KXTrackView>(manager, track);
        lanes[(size_t)t]->setSequencerMode(manager.sequencerMode.load());
        lanes[(size_t)t]->setFlamViewActive(manager.flamViewActive.load());
        addAndMakeVisible(*lanes[(size_t)t]);
    }

    shiftComponent = std::make_unique<KXShiftComponent>(manager);
    shiftComponent->transposeMode = manager.sequencerMode.load() == KXSequencerMode::Pitch;
    addAndMakeVisible(*shiftComponent);

    copyColumnsButton.setClickingTogglesState(true);
    copyColumnsButton.setTriggeredOnMouseDown(false);
    kxshell::setButtonImages(copyColumnsButton, "copy_off", "copy_on");
    copyColumnsButton.shapeVisible = true;
    copyColumnsButton.shapeColour = juce::Colour(0xff343548);
    copyColumnsButton.shapeOnColour = copyColumnsButton.shapeDownColour = juce::Colour(0xff474963);
    copyColumnsButton.cornerRadius = 15.0f;
    copyColumnsButton.roundTopLeft = copyColumnsButton.roundBottomLeft = copyColumnsButton.roundBottomRight = false;
    copyColumnsButton.imageMargin = 35.0f;
    copyColumnsButton.setTooltip("This enables copy/paste mode, allowing you to copy any section to another within the "
                                 "pattern once activated.");
    copyColumnsButton.onClick = [this]
    {
        copyColumnsActive = copyColumnsButton.getToggleState();
        for (auto& column : columnComponents)
        {
            column.setVisible(copyColumnsActive);
            column.toFront(false);
        }
    };
    addAndMakeVisible(copyColumnsButton);
    for (int c = 0; c < (int)columnComponents.size(); ++c)
    {
        auto& column = columnComponents[(size_t)c];
        column.onPress = [this, c] { columnPressed(c); };
        addChildComponent(column);
        column.toFront(false);
    }
    trackIconPopup = std::make_unique<KXTrackIconPopup>(manager, [this] { trackIconPopup->setVisible(false); });
    addChildComponent(*trackIconPopup);

    // The columns follow the first lane's cells: four per column, three in triplet mode.
    lanes[0]->onCellsLaidOut = [this] { placeColumns(); };
    manager.addListener(this);
}

KXSequencerPanel::~KXSequencerPanel()
{
    manager.removeListener(this);
}

void KXSequencerPanel::sequencerModeChanged(KXSequencerMode mode)
{
    for (auto& lane : lanes)
        lane->setSequencerMode(mode);
    shiftComponent->transposeMode = mode == KXSequencerMode::Pitch;
    shiftComponent->repaint();
}

void KXSequencerPanel::flamViewActiveChanged(bool on)
{
    for (auto& lane : lanes)
        lane->setFlamViewActive(on);
}

void KXSequencerPanel::columnPressed(int column)
{
    if (selectedCopyColumn < 0)
    {
        selectedCopyColumn = (int8_t)column;
        columnComponents[(size_t)column].active = true;
        columnComponents[(size_t)column].repaint();
    }
    else if (selectedCopyColumn == column)
    {
        columnComponents[(size_t)column].active = false;
        columnComponents[(size_t)column].repaint();
        selectedCopyColumn = -1;
    }
    else
    {
        manager.getControlsManager().copyColumns(selectedCopyColumn, column);
    }
}

void KXSequencerPanel::placeColumns()
{
    const auto& first = *lanes[0];
    const auto& last = *lanes[NumTracks - 1];
    for (int c = 0; c < (int)columnComponents.size(); ++c)
    {
        const auto cells = first.getColumnBounds(c) + first.getPosition();
        columnComponents[(size_t)c].setBounds(cells.getX(), first.getY(), cells.getWidth(),
                                              last.getBottom() - first.getY());
    }
}

void KXSequencerPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
    // The track number tiles in front of the sample buttons.
    for (int t = 0; t < NumTracks; ++t)
    {
        const auto& button = *sampleButtons[(size_t)t];
        const auto tile = juce::Rectangle<int>(0, button.getY(), button.getX(), button.getHeight()).reduced(2, button.getHeight() / 8);
        const auto colourIndex = (size_t)juce::jlimit(0, kx::NumTrackColours - 1, (int)manager.getTrack(t)->getColourIndex());
        g.setColour(kx::trackColoursTab[colourIndex]);
        g.fillRoundedRectangle(tile.toFloat(), (float)tile.getHeight() * 0.2f);
        kxshell::drawHeading(g, juce::String(t + 1), tile, 0.6f);
    }
}

void KXSequencerPanel::resized()
{
    auto area = getLocalBounds();
    const int W = getWidth();
    auto toolbar = area.removeFromTop(getHeight() * 12 / 100);
    allTracksSampleButton.setBounds(toolbar.removeFromLeft(W * 15 / 100).withTrimmedLeft(W * 3 / 100));
    scaleButton.setBounds(toolbar.removeFromRight(W * 10 / 100));
    shiftComponent->setBounds(toolbar.removeFromLeft(W * 12 / 100).withTrimmedLeft(W / 100).reduced(0, toolbar.getHeight() / 6));
    sampleEditorButton.setBounds(toolbar.removeFromRight(W * 13 / 100));
    copyColumnsButton.setBounds(toolbar.removeFromRight(W * 5 / 100).reduced(0, toolbar.getHeight() / 6));

    const int rowH = area.getHeight() / NumTracks;
    for (int t = 0; t < NumTracks; ++t)
    {
        auto row = area.removeFromTop(rowH);
        row.removeFromLeft(W * 3 / 100); // number tile, painted
        sampleButtons[(size_t)t]->setBounds(row.removeFromLeft(W * 12 / 100));
        row.removeFromLeft(W / 200);
        lanes[(size_t)t]->setBounds(row);
    }
    placeColumns();

    const int H = getHeight();
    const int px = (int)((float)W * 3.3f / 100.0f), pm = (int)((float)H * 0.5f / 100.0f);
    trackIconPopup->setBounds(px, pm + (int)((float)H * 0.8f / 100.0f), juce::jmax(0, W - 2 * px),
                              juce::jmax(0, H - 2 * pm));
    trackIconPopup->toFront(false);
}

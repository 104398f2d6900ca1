// Where the sequencer panel's children sit, and what the panel itself draws.
#include "ui/sequencer/KXSequencerPanel.h"

#include "support/tables/KXColourTables.h"
#include "ui/sequencer/KXNestedGrid.h"

#include <vector>

namespace
{
int percentOf(int size, float percent)
{
    // Truncates: 0.5 percent of 1900 is 9.5 and gives 9.
    return (int)((float)size * percent / 100.0f);
}
} // namespace

void KXSequencerPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    using Item = KXNestedGrid::Item;

    // Filled in by outer.layOut below, so it holds nothing useful before that call.
    juce::Rectangle<int> lowerBand;
    KXNestedGrid header({57, 50, 232, 61, 131, 61, 139, 139, 139, 160, 59, 60}, {2, 1});
    header.add({Item(*allTab).withArea(1, 1, 3, 2), *randomSampleButton, *allSampleButton, *sampleEditButton,
                *shiftComponent, *customStepsButton, *rateCombo, *swingSlider, *delaySlider, *fixedStepsComponent,
                *flamButton, *copyColumnsButton, Item(lowerBand).withArea(2, 2, 3, 13)});

    // Two small grids per row, alive for the layout only.
    std::vector<KXNestedGrid> toggles, tools;
    // Reserving keeps emplace_back from reallocating, which would move grids already handed to
    // `rows` while the loop is still adding more.
    toggles.reserve(NumTracks);
    tools.reserve(NumTracks);
    KXNestedGrid rows({90, 45, 1780, 122, 8}, {1, 1, 1, 1, 1, 1, 1, 1});
    for (size_t k = 0; k < NumTracks; ++k)
    {
        // One column stacks solo above mute; the two columns of the tool grid give clear and lock
        // above swap and copy.
        auto& toggle = toggles.emplace_back(std::initializer_list<int>{1}, std::initializer_list<int>{});
        toggle.add({*soloButtons[k], *muteButtons[k]});
        auto& tool = tools.emplace_back(std::initializer_list<int>{1, 1}, std::initializer_list<int>{});
        tool.add({*clearButtons[k], *lockButtons[k], *swapHandles[k], *copyHandles[k]});
        rows.add({*trackTabs[k], toggle, *trackViews[k], tool, *levelMeters[k]});
    }

    // The header gets 92 of 828 parts of the height, one ninth, and the rows the rest.
    KXNestedGrid outer({1}, {92, 736});
    outer.add({header, rows});
    outer.layOut(getLocalBounds());

    // The last column and the lower band take the 1-pixel gap after them, up to the panel's edge.
    const auto widened = [W](juce::Rectangle<int> r) { return r.withWidth(juce::jmin(r.getWidth() + 1, W - r.getX())); };
    copyColumnsButton->setBounds(widened(copyColumnsButton->getBounds()));

    // The pitch lane's controls cover the steps lane's columns 6 to 10.
    const auto span = juce::jmax(0, fixedStepsComponent->getRight() - customStepsButton->getX());
    // The scale control takes 70 percent and the range control what is left after the gap: a span
    // of 500 gives 350, 1 and 149. A span of 0 leaves both empty, without a gap.
    const int scaleWidth = juce::jmin(span, span * 70 / 100);
    const int gap = span > scaleWidth ? 1 : 0;
    pitchScaleComponent->setBounds(customStepsButton->getX(), customStepsButton->getY(), scaleWidth,
                                   customStepsButton->getHeight());
    fixedPitchRangeComponent->setBounds(pitchScaleComponent->getRight() + gap, customStepsButton->getY(),
                                        juce::jmax(0, span - scaleWidth - gap), customStepsButton->getHeight());

    spacers[1]->setBounds(widened(lowerBand));
    const auto& firstLane = *trackViews[0];
    // Position and width come from the first lane rather than the band, so the bar lines up with
    // the steps below it.
    rangeBar->setBounds(firstLane.getX(), lowerBand.getY(), firstLane.getWidth(), lowerBand.getHeight());

    // Has to follow layOut, because it reads the finished bounds of the tabs and of
    // allSampleButton.
    layOutSamplesAndSelectors();

    const int rowsHeight = juce::jmin(H, trackViews[NumTracks - 1]->getBottom() - firstLane.getY());
    // Measured up from the panel's bottom edge. placeColumns reads this rectangle, so it must be
    // set first.
    rowsArea = {0, H - rowsHeight, W, rowsHeight};
    placeColumns();

    const int px = percentOf(W, 3.3f);
    const int pm = percentOf(H, 0.5f);
    trackIconPopup->setBounds(px, pm + percentOf(H, 0.8f), juce::jmax(0, W - 2 * px), juce::jmax(0, H - 2 * pm));
    // Brings the popup above its siblings without giving it the keyboard focus.
    trackIconPopup->toFront(false);
}

void KXSequencerPanel::layOutSamplesAndSelectors()
{
    const int inset = percentOf(getWidth(), 0.5f);
    for (size_t k = 0; k < NumTracks; ++k)
    {
        const auto tab = trackTabs[k]->getBounds();
        // The triangle is a sixth of the tab each way, with its right angle at the bottom right: a
        // 90 by 72 tab gives 15 by 12 and the points (0,12), (15,0) and (15,12).
        const int w = juce::jmin(tab.getWidth(), tab.getWidth() / 6);
        const int h = juce::jmin(tab.getHeight(), tab.getHeight() / 6);
        juce::Path corner;
        corner.addTriangle(0.0f, (float)h, (float)w, 0.0f, (float)w, (float)h);
        auto& selector = *iconSelectors[k];
        selector.setShape(corner, false, true, false);
        selector.setBounds(tab.getRight() - w - inset, tab.getBottom() - h - inset, w, h);
        // All sample buttons lie on the same spot; selectedTrackChanged decides which one shows.
        sampleButtons[k]->setBounds(allSampleButton->getBounds());
    }
}

void KXSequencerPanel::placeColumns()
{
    // Beat column c spans the first lane's cells of that beat: four, three in triplet mode.
    const auto& lane = *trackViews[0];
    for (int c = 0; c < (int)columnComponents.size(); ++c)
    {
        // The cell bounds are relative to the lane, so the lane's position is added to get panel
        // coordinates. Height comes from rowsArea, which makes a column reach across all rows.
        const auto cells = lane.getColumnBounds(c) + lane.getPosition();
        columnComponents[(size_t)c].setBounds(cells.getX(), rowsArea.getY(), juce::jmax(0, cells.getWidth()),
                                              rowsArea.getHeight());
    }
}

void KXSequencerPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff252533));
    g.setColour(juce::Colour(0xff333447));
    for (const auto& meter : levelMeters)
        g.fillRect(meter->getBounds());
}

void KXSequencerPanel::paintOverChildren(juce::Graphics& g)
{
    // A strip of 5 percent of the height along the top edge: 60 pixels give 3, and below 20 pixels
    // nothing is drawn.
    const auto bar = [&g](const juce::Component& c, juce::Colour colour)
    {
        g.setColour(colour);
        g.fillRect(c.getX(), c.getY(), c.getWidth(), juce::jmax(0, c.getHeight() * 5 / 100));
    };
    bar(*allTab, juce::Colour(0xffff6e81));
    for (int k = 0; k < NumTracks; ++k)
    {
        // Clamped so that an index past the end of the table uses its last colour.
        const auto colour = juce::jmin((int)manager.getTrack(k)->getColourIndex(), kx::NumTrackColours - 1);
        bar(*trackTabs[(size_t)k], kx::trackColours[(size_t)colour]);
    }
}

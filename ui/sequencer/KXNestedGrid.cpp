#include "ui/sequencer/KXNestedGrid.h"

KXNestedGrid::KXNestedGrid(std::initializer_list<int> columnFractions, std::initializer_list<int> rowFractions)
{
    using Track = juce::Grid::TrackInfo;
    for (const int f : columnFractions)
        grid.templateColumns.add(Track(juce::Grid::Fr(f)));
    for (const int f : rowFractions)
        grid.templateRows.add(Track(juce::Grid::Fr(f)));
    grid.autoRows = Track(juce::Grid::Fr(1));
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.columnGap = juce::Grid::Px(1);
    grid.rowGap = juce::Grid::Px(1);
}

void KXNestedGrid::add(std::initializer_list<Item> newItems)
{
    for (const auto& entry : newItems)
    {
        auto gridItem = entry.area.value_or(juce::GridItem());
        gridItem.associatedComponent = entry.component;
        if (entry.grid != nullptr || entry.output != nullptr)
            links.push_back({(size_t)grid.items.size(), entry.grid, entry.output});
        grid.items.add(gridItem);
    }
}

void KXNestedGrid::layOut(juce::Rectangle<int> area)
{
    grid.performLayout(area);
    // Cells are rounded outwards exactly as the framework rounds the components' bounds.
    for (const auto& link : links)
        if (link.output != nullptr)
            *link.output = grid.items.getReference((int)link.item).currentBounds.getSmallestIntegerContainer();
    for (const auto& link : links)
        if (link.grid != nullptr)
            link.grid->layOut(grid.items.getReference((int)link.item).currentBounds.getSmallestIntegerContainer());
}

/*
 * Wraps juce::Grid so that one layout pass can also place nested grids and fill rectangle
 * variables. add() queues cells in order and keeps a link for each grid or rectangle cell;
 * layOut() runs the framework's layout first, since cellOf() reads the bounds it computes.
 */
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
        // The index is taken before the item is appended, so it is this item's own position; a
        // pointer into grid.items could dangle once the array grows.
        if (entry.grid != nullptr || entry.output != nullptr)
            links.push_back({(size_t)grid.items.size(), entry.grid, entry.output});
        grid.items.add(gridItem);
    }
}

juce::Rectangle<int> KXNestedGrid::cellOf(size_t item, juce::Rectangle<int> area) const
{
    return grid.items.getReference((int)item).currentBounds.getSmallestIntegerContainer().getIntersection(area);
}

void KXNestedGrid::layOut(juce::Rectangle<int> area)
{
    grid.performLayout(area);
    // The framework rounds every cell outwards, so the last one may overhang the area by a pixel.
    for (auto& item : grid.items)
        if (auto* c = item.associatedComponent)
            c->setBounds(c->getBounds().getIntersection(area));
    // Cells are rounded outwards exactly as the framework rounds the components' bounds.
    for (const auto& link : links)
        if (link.output != nullptr)
            *link.output = cellOf(link.item, area);
    // Nested grids recurse from here, so a grid must not contain itself, directly or through
    // another.
    for (const auto& link : links)
        if (link.grid != nullptr)
            link.grid->layOut(cellOf(link.item, area));
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <optional>
#include <vector>

// A grid (juce::Grid) whose cells may also hold another grid, laid out inside the cell, or a rectangle
// variable that receives the cell's bounds. Every grid has 1-pixel gaps and fractional tracks.
class KXNestedGrid
{
public:
    // One cell's content: a component (null for an empty cell), a nested grid or a rectangle output,
    // optionally placed explicitly (1-based, end exclusive).
    class Item
    {
    public:
        Item(juce::Component& c) : component(&c) {}
        Item(juce::Component* c) : component(c) {}
        Item(KXNestedGrid& g) : grid(&g) {}
        Item(juce::Rectangle<int>& r) : output(&r) {}

        Item withArea(int rowStart, int columnStart, int rowEnd, int columnEnd) const
        {
            auto copy = *this;
            copy.area = juce::GridItem().withArea(rowStart, columnStart, rowEnd, columnEnd);
            return copy;
        }

    private:
        friend class KXNestedGrid;
        juce::Component* component = nullptr;
        KXNestedGrid* grid = nullptr;
        juce::Rectangle<int>* output = nullptr;
        std::optional<juce::GridItem> area;
    };

    // Fractions of the columns and rows; an empty row list means rows are added as needed, each of
    // fraction 1.
    KXNestedGrid(std::initializer_list<int> columnFractions, std::initializer_list<int> rowFractions);

    void add(std::initializer_list<Item> items);

    // Lays out the components, fills the rectangle outputs, then lays out the nested grids inside
    // their cells, recursively.
    void layOut(juce::Rectangle<int> area);

    juce::Grid grid;

private:
    juce::Rectangle<int> cellOf(size_t item, juce::Rectangle<int> area) const;

    struct Link
    {
        size_t item;
        KXNestedGrid* grid;
        juce::Rectangle<int>* output;
    };
    std::vector<Link> links;
};

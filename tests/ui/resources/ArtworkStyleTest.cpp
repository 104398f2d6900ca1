// The pictures share one style: colours from the interface palette only, and every shape either
// outlined or filled. A shape that is both would lose its fill when the editor paints the picture as
// a one-colour silhouette, which draws the outline of outlined shapes only.

#include "KXBinaryDataImages.h"
#include "KXBinaryDataTrackIcons.h"
#include "support/tables/KXColourTables.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
std::set<juce::uint32> paletteColours()
{
    std::set<juce::uint32> colours;
    for (auto& c : kx::ColourPalette)
        colours.insert(c.getARGB());
    for (auto& table : kx::TrackColourTables)
        for (auto& c : table)
            colours.insert(c.getARGB());
    return colours;
}

void checkShapes(const juce::XmlElement& element, const juce::String& name, const std::set<juce::uint32>& palette)
{
    for (auto* child : element.getChildIterator())
    {
        const auto fill = child->getStringAttribute("fill");
        const auto stroke = child->getStringAttribute("stroke");
        if (stroke.isNotEmpty() && stroke != "none")
            EXPECT_EQ(fill, "none") << name << ": <" << child->getTagName() << "> is outlined and filled";
        for (auto& colour : {fill, stroke})
            if (colour.startsWithChar('#'))
                EXPECT_EQ(palette.count(0xFF000000u | (juce::uint32)colour.substring(1).getHexValue32()), 1u)
                    << name << ": " << colour << " is not a colour of the interface";
        checkShapes(*child, name, palette);
    }
}

TEST(ArtworkStyle, PicturesUseThePaletteAndNeverOutlineAndFillOneShape)
{
    const auto palette = paletteColours();
    const struct
    {
        const char* const* names;
        int count;
        const char* (*lookup)(const char*, int&);
    } groups[] = {
        {KXBinaryDataImages::namedResourceList, KXBinaryDataImages::namedResourceListSize,
         &KXBinaryDataImages::getNamedResource},
        {KXBinaryDataTrackIcons::namedResourceList, KXBinaryDataTrackIcons::namedResourceListSize,
         &KXBinaryDataTrackIcons::getNamedResource},
    };
    for (auto& group : groups)
        for (int i = 0; i < group.count; ++i)
        {
            int size = 0;
            const auto* data = group.lookup(group.names[i], size);
            auto svg = juce::parseXML(juce::String::fromUTF8(data, size));
            ASSERT_NE(svg, nullptr) << group.names[i];
            EXPECT_TRUE(svg->hasTagName("svg"));
            checkShapes(*svg, group.names[i], palette);
        }
}
} // namespace

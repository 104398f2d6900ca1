/*
 * Builds small JUCE component trees in which text and other drawing either keep apart or collide,
 * and checks what CrowdedTextWatcher::find reports for each. The components in the anonymous
 * namespace paint real fonts and shapes at positions the tests choose; a test puts one in a
 * parent, sets its bounds, passes the parent to find and compares the findings. Clear and
 * colliding placements go through the same loop, so a watcher that reports nothing fails as surely
 * as one that reports too much.
 */
#include <gtest/gtest.h>

#include "testing/CrowdedText.h"
#include "ui/resources/KXFonts.h"

using testing_support::CrowdedTextWatcher;

namespace
{
// A caption on a pill of its own, with a square icon drawn `iconGap` pixels after its last letter
// (negative: over it).
struct CaptionWithIcon : juce::Component
{
    float iconGap = 10.0f;
    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0xff343548));
        // The pill lies under the caption, yet the cases with a clear gap expect no finding: a
        // backdrop painted before the text must not count as crowding it.
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
        const auto font = getWavehaus128BoldFont(16.0f, 0.1f);
        g.setFont(font);
        g.setColour(juce::Colours::white);
        g.drawText("Description", 4, 0, getWidth(), getHeight(), juce::Justification::centredLeft, false);
        // The 4 is the x the caption is drawn at, and the width is measured in the font it is
        // drawn with, so iconGap counts from the end of the text itself. Change the two together,
        // or every case shifts.
        const float end = 4.0f + font.getStringWidthFloat("Description");
        g.fillRect(end + iconGap, 6.0f, 10.0f, 10.0f);
    }
};

// A caption drawn by a parent, with a child (a switch) placed beside or over its start.
struct CaptionUnderChild : juce::Component
{
    struct Switch : juce::Component
    {
        void paint(juce::Graphics& g) override
        {
            g.setColour(juce::Colours::red);
            g.fillEllipse(getLocalBounds().toFloat());
        }
    } knob;

    CaptionUnderChild()
    {
        // The test later moves the row with setTopLeftPosition alone, so without a size from here
        // the row would be empty and paint nothing.
        setSize(200, 30);
        addAndMakeVisible(knob);
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff252533)); // the parent's own background never counts
        g.setFont(getNexaBoldFont(18.0f, 0.1f));
        g.setColour(juce::Colours::white);
        g.drawText("KEY", 60, 0, 100, 30, juce::Justification::centredLeft, false);
    }
};

// A sibling over part of a caption: an opaque page slid over it hides the caption's end, a
// see-through one with a mark lies on it.
struct Page : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        // The fill is solid whether or not the component is flagged opaque, so the two runs of the
        // test differ by the flag alone.
        g.setColour(juce::Colours::blue);
        g.fillRect(getLocalBounds());
    }
};

struct Caption : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.setFont(getNexaBoldFont(18.0f, 0.1f));
        g.setColour(juce::Colours::white);
        g.drawText("SEQUENCERS", getLocalBounds(), juce::Justification::centredLeft, false);
    }
};
} // namespace

TEST(CrowdedTextWatcher, FindsAnIconThatTouchesOrCoversItsCaption)
{
    struct Case
    {
        float iconGap;
        bool crowded;
    };
    // The icon is 10 pixels wide: -3 puts its first 3 pixels over the end of the text and -8 its
    // first 8, while 6 and 12 leave that many pixels free.
    for (const auto& c : {Case{12.0f, false}, Case{6.0f, false}, Case{-3.0f, true}, Case{-8.0f, true}})
    {
        juce::Component top;
        top.setSize(220, 40);
        CaptionWithIcon caption;
        caption.iconGap = c.iconGap;
        top.addAndMakeVisible(caption);
        caption.setBounds(10, 8, 180, 22);
        const auto found = CrowdedTextWatcher::find(top);
        // A failed ASSERT ends the test here, so front() below is not called on an empty result.
        ASSERT_EQ(found.size(), c.crowded ? 1u : 0u) << "icon " << c.iconGap << " after the caption";
        if (c.crowded)
        {
            EXPECT_EQ(found.front().text, "Description");
            EXPECT_EQ(found.front().other, "icon");
            EXPECT_EQ(found.front().textOwner, &caption);
            // The letter it runs into is the last one, inside the caption.
            EXPECT_TRUE(caption.getBounds().contains(found.front().where)) << found.front().where.toString();
            // The caption sits at x = 10 in top, so the place must lie beyond x = 70 in top's
            // coordinates, which rules out a report at the start of the word.
            EXPECT_GT(found.front().where.getX(), caption.getX() + 60);
        }
    }
}

TEST(CrowdedTextWatcher, FindsAChildThatLiesOnItsParentsText)
{
    // The knob is 20 wide and the text starts at x = 60: at 20 the knob ends at 40 and is clear,
    // at 50 it covers 50 to 70, at 64 it covers 64 to 84.
    for (const auto& [knobX, crowded] : {std::pair<int, bool>{20, false}, {50, true}, {64, true}})
    {
        juce::Component top;
        top.setSize(240, 50);
        CaptionUnderChild row;
        top.addAndMakeVisible(row);
        row.setTopLeftPosition(10, 10);
        row.knob.setBounds(knobX, 5, 20, 20);
        const auto found = CrowdedTextWatcher::find(top);
        ASSERT_EQ(found.size(), crowded ? 1u : 0u) << "switch at " << knobX;
        if (crowded)
        {
            EXPECT_EQ(found.front().text, "KEY");
            EXPECT_EQ(found.front().otherOwner, &row.knob);
            EXPECT_TRUE(found.front().description.contains("KEY")) << found.front().description;
        }
    }
}

TEST(CrowdedTextWatcher, TellsATextCoveredByAnOpaqueSiblingFromOneWithAMarkOnIt)
{
    for (const bool opaque : {true, false})
    {
        juce::Component top;
        top.setSize(300, 40);
        Caption caption;
        Page page;
        page.setOpaque(opaque);
        top.addAndMakeVisible(caption);
        // Added after the caption, so it is in front of it; in the other order the caption would
        // be painted over the page.
        top.addAndMakeVisible(page);
        caption.setBounds(0, 0, 300, 40);
        page.setBounds(70, 0, 230, 40); // over the caption's end
        const auto found = CrowdedTextWatcher::find(top);
        // What an opaque page hides is not drawn at all.
        EXPECT_EQ(found.empty(), opaque) << (opaque ? "opaque" : "see-through");
    }
}

TEST(CrowdedTextWatcher, TwoTextsThatOverlapAreFoundOnce)
{
    struct Two : juce::Component
    {
        int second = 0;
        void paint(juce::Graphics& g) override
        {
            g.setFont(getNexaBoldFont(18.0f, 0.1f));
            g.setColour(juce::Colours::white);
            g.drawText("REMIXES", 0, 0, 200, 30, juce::Justification::centredLeft, false);
            g.drawText("GENERATE", second, 0, 200, 30, juce::Justification::centredLeft, false);
        }
    };
    // Both texts start at the left of their own box, so `second` is where GENERATE begins: 40
    // falls inside REMIXES, 130 lies past its end.
    for (const auto& [second, crowded] : {std::pair<int, bool>{130, false}, {40, true}})
    {
        juce::Component top;
        top.setSize(340, 30);
        Two two;
        two.second = second;
        top.addAndMakeVisible(two);
        two.setBounds(top.getLocalBounds());
        const auto found = CrowdedTextWatcher::find(top);
        ASSERT_EQ(found.size(), crowded ? 1u : 0u) << second;
        if (crowded)
            EXPECT_EQ(found.front().text + "/" + found.front().other, "REMIXES/GENERATE");
    }
}

// The genre-tag picker: multi mode's rotating replacement, single mode's disabled genres and "-",
// closing without a report, the grid layout, and genre ids the table doesn't have.
#include "ui/shell/KXTagSelectorPanel.h"

#include <gtest/gtest.h>

#include "testing/MessageLoop.h"

namespace
{
using Tags = KXTagSelectorPanel::Tags;

// The two callbacks log to separate lists. Multi mode should fill only reports and single mode
// only picks, so each test can also check that the other list stays empty.
class TagSelector : public ::testing::Test
{
protected:
    TagSelector()
    {
        panel.setSize(1000, 800);
        panel.onTagsChanged = [this](const Tags& t) { reports.push_back(t); };
        panel.onGenreSelected = [this](uint8_t g) { picks.push_back(g); };
    }

    // Mode, slot and the visibility of "-" are set before open(), so the panel opens with all of
    // them in place. Multi mode has no use for "-", since pressing a ticked genre empties its
    // slot.
    void openMulti(Tags t)
    {
        panel.singleSelect = false;
        panel.slotIndex = 0;
        panel.getTagButton(0).setVisible(false);
        panel.open(t);
    }

    void openSingle(uint8_t slot, Tags t)
    {
        panel.singleSelect = true;
        panel.slotIndex = slot;
        panel.getTagButton(0).setVisible(true);
        panel.open(t);
    }

    // Press and release are separate calls because single mode ticks on the press but reports on
    // the release.
    void click(uint8_t genre)
    {
        panel.genrePressed(genre);
        panel.genreReleased(genre);
    }

    // Ids come out in ascending order, with 0 for "-". Expected lists have to be sorted to match.
    std::vector<int> ticked()
    {
        std::vector<int> ids;
        for (int id = 0; id < KXTagSelectorPanel::numButtons; ++id)
            if (panel.getTagButton((uint8_t)id).getToggleState())
                ids.push_back(id);
        return ids;
    }

    KXTagSelectorPanel panel;
    std::vector<Tags> reports;
    std::vector<uint8_t> picks;
};
} // namespace

TEST_F(TagSelector, MultiModeFillsEmptySlotsThenReplacesSlotsInTurn)
{
    struct Step
    {
        uint8_t press;
        Tags after;
    };
    struct Case
    {
        const char* name;
        Tags opened;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"three taken: 4th, 5th, 6th, 7th replace slots 0, 1, 2, 0",
         {3, 7, 9},
         {{12, {12, 7, 9}}, {20, {12, 20, 9}}, {30, {12, 20, 30}}, {40, {40, 20, 30}}}},
        {"a pressed tag empties its slot, the next genre fills it",
         {3, 7, 9},
         {{7, {3, 0, 9}}, {11, {3, 11, 9}}, {11, {3, 0, 9}}}},
        {"empty slots fill in order", {0, 0, 0}, {{5, {5, 0, 0}}, {6, {5, 6, 0}}, {7, {5, 6, 7}}, {8, {8, 6, 7}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        reports.clear();
        // All cases share one panel, so each opening must also drop the tags the case before it
        // left.
        openMulti(c.opened);
        for (const auto& step : c.steps)
        {
            click(step.press);
            EXPECT_EQ(panel.getTags(), step.after) << "after pressing " << (int)step.press;
            // Slots keep the order in which they were filled, while ticks are read by id: {12, 7,
            // 9} is expected as 7, 9, 12. Zeros are empty slots and have no tick in this mode.
            std::vector<int> expected;
            for (auto id : step.after)
                if (id != 0)
                    expected.push_back(id);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(ticked(), expected);
        }
        // Equal counts mean one report for each click and none from opening the panel.
        ASSERT_EQ(reports.size(), c.steps.size()) << "every change reported at once";
        EXPECT_EQ(reports.back(), c.steps.back().after);
        EXPECT_TRUE(panel.isVisible()) << "multi mode stays open";
        EXPECT_TRUE(picks.empty());
    }
}

TEST_F(TagSelector, SingleModeOffersOnlyUnusedGenresAndReportsThePick)
{
    // Slot 1 is being edited, and it holds 9. Genre 5 is taken by slot 0, so offering it would
    // allow the same tag twice.
    openSingle(1, {5, 9, 0});
    EXPECT_FALSE(panel.getTagButton(5).isEnabled()) << "slot 0 uses genre 5";
    // Both start as true, so the false checked below must have been written by the getter.
    bool self = true, children = true;
    panel.getTagButton(5).getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self) << "its clicks go to the panel";
    EXPECT_TRUE(panel.getTagButton(9).getToggleState()) << "slot 1's own genre";
    EXPECT_TRUE(panel.getTagButton(0).isEnabled());

    panel.genrePressed(0);
    EXPECT_TRUE(picks.empty()) << "nothing before the release";
    EXPECT_TRUE(panel.getTagButton(0).getToggleState());
    EXPECT_FALSE(panel.getTagButton(9).getToggleState()) << "the tick moved";
    panel.genreReleased(0);
    EXPECT_EQ(picks, std::vector<uint8_t>{0});
    EXPECT_FALSE(panel.isVisible());

    // Reopening for another preset gives back the genres the last opening disabled.
    openSingle(0, {0, 7, 0});
    EXPECT_TRUE(panel.getTagButton(5).isEnabled());
    EXPECT_FALSE(panel.getTagButton(7).isEnabled());
    EXPECT_EQ(ticked(), std::vector<int>{0}) << "slot 0 is empty: \"-\" is ticked, nothing else";
    EXPECT_TRUE(reports.empty());
}

TEST_F(TagSelector, AGenreMovingToTheChosenSlotStaysTicked)
{
    // Genre 5 belongs to the chosen slot in both openings, although that slot changes. The ticks
    // of the last opening must be cleared before the new one is set, or 5 would end up without its
    // tick.
    openSingle(1, {3, 5, 0});
    openSingle(0, {5, 3, 0});
    EXPECT_TRUE(panel.getTagButton(5).getToggleState());
    EXPECT_FALSE(panel.getTagButton(3).isEnabled());
}

TEST_F(TagSelector, ClosingByTheBackgroundReportsNothing)
{
    openSingle(2, {4, 5, 6});
    // A press without its release leaves a pick pending. Closing by the background has to drop it.
    panel.genrePressed(9);
    panel.triggerClick();
    testing_support::runMessagesFor(20);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(picks.empty());

    openMulti({1, 2, 3});
    panel.setEnabled(false);
    click(9);
    EXPECT_TRUE(reports.empty()) << "a disabled panel ignores presses";
    EXPECT_EQ(panel.getTags(), (Tags{1, 2, 3}));
}

TEST_F(TagSelector, GenreIdsOutsideTheTableAreSkipped)
{
    // A damaged or newer preset may carry any byte.
    openMulti({200, 5, 68});
    EXPECT_EQ(ticked(), std::vector<int>{5});
    // Ids without a button still count as taken slots. There is no empty slot to fill, so 9
    // replaces slot 0, and 68 stays in slot 2.
    click(9);
    EXPECT_EQ(panel.getTags(), (Tags{9, 5, 68})) << "slot 0 was next in turn; the foreign ids are carried, not shown";
    // Slot 0 holds 255, so it isn't empty and "-" must not be ticked either.
    openSingle(0, {255, 0, 99});
    EXPECT_TRUE(ticked().empty());
    panel.genrePressed(200);
    panel.genreReleased(200);
    EXPECT_TRUE(picks.empty());
    // The ignored press must leave no state behind: the next valid pick is reported alone.
    panel.genrePressed(12);
    panel.genreReleased(12);
    EXPECT_EQ(picks, std::vector<uint8_t>{12});
}

// Single mode puts "-" in the first cell and so moves each genre on by one. Genre 67 is cell 66 in
// multi mode, row 9 and column 3, at x 101 + 3 * 114 = 443 and y 240 + 9 * 42 = 618; in single
// mode it is in column 4, at 557.
TEST_F(TagSelector, TheGridHasSevenColumnsInTheDialogBox)
{
    struct Case
    {
        bool single;
        uint8_t genre;
        juce::Rectangle<int> bounds;
    };
    // 1000 x 800: row 42, box 820 x 483 at (90, 190), inner (94, 232, 812, 437), column 114, grid at (101, 240).
    const Case cases[] = {
        {false, 1, {101, 240, 114, 42}},  {false, 8, {101, 282, 114, 42}}, {false, 67, {443, 618, 114, 42}},
        {true, 0, {101, 240, 114, 42}},   {true, 1, {215, 240, 114, 42}},  {true, 67, {557, 618, 114, 42}},
    };
    for (const auto& c : cases)
    {
        if (c.single)
            openSingle(0, {});
        else
            openMulti({});
        EXPECT_EQ(panel.getTagButton(c.genre).getBounds(), c.bounds) << (int)c.genre << " single " << c.single;
    }
    EXPECT_EQ(panel.getBoxBounds(), juce::Rectangle<int>(90, 190, 820, 483));
    // The inner area leaves 4 pixels at the sides and bottom and one row of 42 at the top: 820 - 8
    // = 812, 483 - 42 - 4 = 437.
    EXPECT_EQ(panel.getInnerBounds(), juce::Rectangle<int>(94, 232, 812, 437));
    // The close image sits in a cell 50 wide and one row high at the box's top right corner, inset
    // by 16 on each side: 18 x 10 at (876, 206).
    EXPECT_EQ(panel.getCloseImageBounds(), juce::Rectangle<int>(90 + 820 - 50 + 16, 206, 50 - 32, 42 - 32));
}

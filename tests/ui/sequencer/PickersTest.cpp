// The scale and track-icon pickers: preview, SELECT, CLOSE and double-click on one track and on the
// ALL tab, the highlight colours, following the selected track, a stored icon the set does not hold,
// and that none of it is an undo step.
#include <gtest/gtest.h>

#include "support/tables/KXColourTables.h"
#include "testing/MessageLoop.h"
#include "testing/Pixels.h"
#include "ui/resources/KXImageStore.h"
#include "ui/sequencer/KXScalePopup.h"
#include "ui/sequencer/KXTrackIconPopup.h"
#include "ui/sequencer/SequencerTestSupport.h"

using sequencer_test::mouseEvent;

namespace
{
// triggerClick only posts the click, so the loop runs briefly and callers can check the result at
// once.
void click(juce::Button& b)
{
    b.triggerClick();
    testing_support::runMessagesFor(5);
}

uint16_t scaleOf(KXManager& m, int track)
{
    return m.getTrack(track)->getDice().getPitchScale().id;
}

// Turns a scale id back into its table position, because the cases below speak of positions. An id
// that is not in the table gives -1, which no expected value can equal once the cases have
// replaced their own -1.
int indexOfScale(uint16_t id)
{
    for (int i = 0; i < kx::NumScales; ++i)
        if (kx::ScaleTable[(size_t)i].id == id)
            return i;
    return -1;
}

// Fixture in which every track starts with a different scale, so a write that reaches the wrong
// track can be seen. TearDown demands an unmoved undo history for each test.
struct ScalePicker : ::testing::Test
{
    void SetUp() override
    {
        popup.setBounds(0, 0, 1000, 600);
        // Tracks 0 to 7 get table entries 10 to 17.
        for (int t = 0; t < NumTracks; ++t)
            model.getTrack(t)->getDice().setPitchScaleId(kx::ScaleTable[(size_t)(10 + t)].id);
        // Taken after the setup writes, so they cannot count as steps of the picker.
        head = model.getActionManager().getHead();
    }

    void TearDown() override
    {
        EXPECT_EQ(sequencer_test::stepsSince(model.getActionManager(), head), 0) << "no undo steps";
    }

    void open()
    {
        popup.showCurrentScale();
        popup.setVisible(true);
    }

    // Buttons are indexed by table position, not by their place in the grid, which
    // ScaleGrid::cellOf gives.
    ScaleButton& button(int tableIndex) { return popup.getGrid().buttons[(size_t)tableIndex]; }

    sequencer_test::Model m;
    KXManager& model = m.model;
    int closed = 0;
    // Built from model, with a callback that raises closed, so both are declared above it. The
    // callback leaves the popup visible and the tests hide it themselves.
    KXScalePopup popup{model, [this] { ++closed; }};
    uint8_t head = 0;
};

struct ScaleCase
{
    const char* name;
    // The number given to setSelectedTrack: 0 for ALL, otherwise the track counted from 1.
    uint8_t selected;
    std::vector<int> clicks; // table indexes clicked in order
    enum Exit
    {
        Select,
        Close,
        DoubleClickLast
    } exit;
    // Expected table index of each track's scale afterwards; -1 = what it had (10 + track).
    std::array<int, NumTracks> expected;
};

TEST_F(ScalePicker, PreviewSelectAndCloseOnOneTrackAndOnAll)
{
    // On one track, SELECT without a click leaves everything as it was. On ALL the same press
    // copies the first track's scale, entry 10, to all eight.
    const std::vector<ScaleCase> cases = {
        {"OneTrackSelectWithoutClickChangesNothing", 3, {}, ScaleCase::Select, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"OneTrackSelectApplies", 3, {30}, ScaleCase::Select, {-1, -1, 30, -1, -1, -1, -1, -1}},
        {"OneTrackThreeClicksThenCloseRestores", 3, {30, 5, 44}, ScaleCase::Close, {-1, -1, -1, -1, -1, -1, -1, -1}},
        {"OneTrackDoubleClickApplies", 6, {20}, ScaleCase::DoubleClickLast, {-1, -1, -1, -1, -1, 20, -1, -1}},
        {"AllSelectWithoutClickWritesTrackOnesScaleEverywhere", 0, {}, ScaleCase::Select,
         {10, 10, 10, 10, 10, 10, 10, 10}},
        {"AllSelectWritesTheChoiceEverywhere", 0, {2}, ScaleCase::Select, {2, 2, 2, 2, 2, 2, 2, 2}},
        {"AllCloseRestoresTrackOne", 0, {2, 7}, ScaleCase::Close, {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        // The cases share one test, so SetUp and TearDown are called by hand around each of them.
        // This resets the scales and checks the undo history case by case.
        SetUp();
        model.setSelectedTrack(c.selected);
        // ALL shows the first track, and any other selection shows its own: selected 3 gives index
        // 2, which is why 30 stands third in the expected list of that case.
        const int shown = c.selected == 0 ? 0 : c.selected - 1;
        open();
        EXPECT_TRUE(button(10 + shown).getToggleState()) << c.name << ": the shown track's scale is lit";
        for (const int i : c.clicks)
        {
            click(button(i));
            // A click writes the scale to the shown track at once, so CLOSE has to put the earlier
            // one back, even after several clicks.
            EXPECT_EQ(scaleOf(model, shown), kx::ScaleTable[(size_t)i].id) << c.name << ": previewed";
            for (int t = 0; t < NumTracks; ++t)
                if (t != shown)
                    EXPECT_EQ(indexOfScale(scaleOf(model, t)), 10 + t) << c.name << ": only the shown track previews";
        }
        // The counter runs on through all cases, so only the difference tells that this exit
        // closed the popup exactly once.
        const int before = closed;
        switch (c.exit)
        {
        case ScaleCase::Select: click(popup.selectButton); break;
        case ScaleCase::Close: click(popup.closeButton); break;
        case ScaleCase::DoubleClickLast:
        {
            // The loop above has already clicked this button, which stands for the first press of
            // the double-click.
            auto& b = button(c.clicks.back());
            b.mouseDoubleClick(mouseEvent(b, {5.0f, 5.0f}, {5.0f, 5.0f}, 2));
            break;
        }
        }
        EXPECT_EQ(closed, before + 1) << c.name;
        // An expected -1 stands for the starting scale, so track 2 has to be back at entry 12.
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_EQ(indexOfScale(scaleOf(model, t)), c.expected[(size_t)t] < 0 ? 10 + t : c.expected[(size_t)t])
                << c.name << " track " << t;
        // Hidden before the selection changes, so that the next case opens the popup afresh.
        popup.setVisible(false);
        model.setSelectedTrack(1);
        TearDown();
    }
}

TEST_F(ScalePicker, ClickingTheLitScalePreviewsItAgainAndTheGridLeadsWithTheCommonScales)
{
    model.setSelectedTrack(2);
    open();
    auto& lit = button(11);
    ASSERT_TRUE(lit.getToggleState());
    // Changes the scale behind the open popup while button 11 stays lit. The click then has to
    // write entry 11 again, although the button's toggle state does not change.
    model.getTrack(1)->getDice().setPitchScaleId(kx::ScaleTable[40].id);
    click(lit);
    EXPECT_TRUE(lit.getToggleState()) << "the radio group keeps it on";
    EXPECT_EQ(indexOfScale(scaleOf(model, 1)), 11);

    const juce::StringArray firstRow{"Chromatic", "Major", "Minor", "Blues", "Dorian", "Mixolydian"};
    // Walks the table and looks only at entries that land in cells 0 to 5, because table order and
    // grid order differ: Major is entry 2 but sits in cell 1.
    for (int i = 0; i < kx::NumScales; ++i)
    {
        const int cell = ScaleGrid::cellOf(i);
        if (cell < 6)
            EXPECT_EQ(kx::ScaleTable[(size_t)i].name, firstRow[cell]);
    }
    const auto& first = button(0);
    const auto& second = button(2); // "Major" stands second in the first row
    EXPECT_EQ(first.getY(), second.getY());
    EXPECT_LT(first.getX(), second.getX());
}

// The scroll position comes from the button lit before the popup opens. The first opening has none
// and stays at the top, and the second finds the one lit by the first.
TEST_F(ScalePicker, OpeningScrollsToTheScaleLitBefore)
{
    model.setSelectedTrack(8);
    open();
    EXPECT_EQ(popup.getViewport().getViewPositionY(), 0) << "nothing lit before the first opening";
    popup.setVisible(false);
    open();
    // The offset is the button's top, limited to grid height minus view height, because the view
    // cannot scroll past the end of the grid.
    EXPECT_EQ(popup.getViewport().getViewPositionY(),
              juce::jmin(button(17).getY(),
                         popup.getGrid().getHeight() - popup.getViewport().getViewHeight()));
}

// ---- Track icon picker

struct IconPicker : ::testing::Test
{
    void SetUp() override
    {
        popup.setBounds(0, 0, 1000, 600);
        head = model.getActionManager().getHead();
    }

    void TearDown() override
    {
        EXPECT_EQ(sequencer_test::stepsSince(model.getActionManager(), head), 0) << "no undo steps";
    }

    // Takes a zero-based index and adds 1 for the selection.
    void openFor(int track)
    {
        model.setSelectedTrack((uint8_t)(track + 1));
        popup.updateForTrack(track);
        popup.setVisible(true);
    }

    // Gives null when the set holds no icon of that name, so callers that look up a track's own
    // icon check the result first.
    TrackIconButton* buttonFor(const juce::String& name)
    {
        for (auto& b : popup.getGrid().buttons)
            if (b->iconName == name)
                return b.get();
        return nullptr;
    }

    int litCount()
    {
        int n = 0;
        for (auto& b : popup.getGrid().buttons)
            n += b->getToggleState() ? 1 : 0;
        return n;
    }

    // Looks for one pixel of exactly this colour in the painted button. Blended edge pixels do not
    // match, so the colour must appear undiluted somewhere.
    static bool shows(juce::Button& b, juce::Colour colour)
    {
        const auto image = testing_support::paintToImage(b);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y) == colour)
                    return true;
        return false;
    }

    // Returns the first icon with a different name, which gives a test something to click that is
    // sure to be a change.
    juce::String otherIconThan(const juce::String& name)
    {
        for (auto& b : popup.getGrid().buttons)
            if (b->iconName != name)
                return b->iconName;
        return {};
    }

    sequencer_test::Model m;
    KXManager& model = m.model;
    int closed = 0;
    // This callback also hides the popup, so a test that goes on after closing has to open it
    // again.
    KXTrackIconPopup popup{model, [this]
                           {
                               ++closed;
                               popup.setVisible(false);
                           }};
    uint8_t head = 0;
};

TEST_F(IconPicker, HoldsEveryIconOfTheSetInFourteenColumns)
{
    const auto icons = KXImageStore::getTrackIcons();
    ASSERT_EQ(popup.getGrid().buttons.size(), icons.size());
    EXPECT_EQ(icons.size(), 132u);
    auto& grid = popup.getGrid();
    // Buttons 0 and 13 share a row and 14 starts the next one below 0, which makes 14 columns. The
    // 132 icons fill nine rows and put six in a tenth.
    EXPECT_EQ(grid.buttons[0]->getY(), grid.buttons[13]->getY());
    EXPECT_LT(grid.buttons[13]->getY(), grid.buttons[14]->getY());
    EXPECT_EQ(grid.buttons[0]->getX(), grid.buttons[14]->getX());
}

TEST_F(IconPicker, OpensWithTheTracksIconLitInItsColours)
{
    auto& track = *model.getTrack(4);
    openFor(4);
    auto* lit = buttonFor(track.getIconName());
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->getToggleState());
    EXPECT_EQ(litCount(), 1);
    // One colour index picks from two tables: the bright colour for the icon and the dark one
    // behind it.
    const auto ci = (size_t)track.getColourIndex();
    EXPECT_TRUE(shows(*lit, kx::trackColours[ci])) << "bright track colour";
    EXPECT_TRUE(shows(*lit, kx::trackColoursDark[ci])) << "on the dark track colour";
    auto& other = *buttonFor(otherIconThan(track.getIconName()));
    EXPECT_TRUE(shows(other, TrackIconGrid::idleIconColour));
    EXPECT_TRUE(shows(other, juce::Colour(0xff343548)));
    EXPECT_TRUE(popup.selectButton.isEnabled());
}

TEST_F(IconPicker, SelectWithoutAClickSetsNothing)
{
    auto& track = *model.getTrack(2);
    const auto before = track.getIconName();
    openFor(2);
    click(popup.selectButton);
    EXPECT_EQ(track.getIconName(), before);
    EXPECT_EQ(closed, 1);
    // Closing clears the highlight, so the next opening cannot show a leftover choice.
    EXPECT_EQ(litCount(), 0);
}

TEST_F(IconPicker, ClickThenCloseLeavesTheTrackAndClearsTheHighlight)
{
    auto& track = *model.getTrack(1);
    const auto before = track.getIconName();
    openFor(1);
    auto& other = *buttonFor(otherIconThan(before));
    // Unlike a scale, an icon is not previewed on the track. The click changes only the popup's
    // current name, so CLOSE has nothing to restore.
    click(other);
    EXPECT_EQ(popup.getCurrentIconName(), other.iconName);
    EXPECT_EQ(track.getIconName(), before) << "a click only marks";
    click(popup.closeButton);
    EXPECT_EQ(track.getIconName(), before);
    EXPECT_EQ(litCount(), 0);
    // Checks the painted pixels as well as the toggle states, since a button could be off and
    // still keep the track's colour.
    for (auto& b : popup.getGrid().buttons)
        EXPECT_FALSE(shows(*b, kx::trackColours[(size_t)track.getColourIndex()])) << b->iconName;
}

TEST_F(IconPicker, ClickThenSelectAndDoubleClickGiveTheIcon)
{
    auto& track = *model.getTrack(0);
    openFor(0);
    const auto first = otherIconThan(track.getIconName());
    click(*buttonFor(first));
    click(popup.selectButton);
    EXPECT_EQ(track.getIconName(), first);
    EXPECT_EQ(closed, 1);

    openFor(0);
    const auto second = otherIconThan(first);
    auto& b = *buttonFor(second);
    click(b); // a double-click's first press marks it
    b.mouseDoubleClick(mouseEvent(b, {5.0f, 5.0f}, {5.0f, 5.0f}, 2));
    EXPECT_EQ(track.getIconName(), second);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(litCount(), 0);
}

TEST_F(IconPicker, FollowsTheSelectedTrackAndTheAllTabCloses)
{
    openFor(0);
    // Changes the selection while the popup is open and without calling updateForTrack, so the
    // popup has to follow the model by itself: selected 6 is index 5.
    model.setSelectedTrack(6);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.getGrid().trackIndex, 5);
    auto& sixth = *model.getTrack(5);
    auto* lit = buttonFor(sixth.getIconName());
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->getToggleState());
    EXPECT_EQ(litCount(), 1);
    EXPECT_TRUE(shows(*lit, kx::trackColours[(size_t)sixth.getColourIndex()]));

    const auto icon = sixth.getIconName();
    // ALL names no single track, so the popup closes through the same callback as the buttons do
    // and the sixth track keeps its icon.
    model.setSelectedTrack(0);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(litCount(), 0);
    EXPECT_EQ(sixth.getIconName(), icon);
}

// A stored name from a document or pack that the set does not hold: nothing is lit, SELECT waits for
// a choice, and the name stays as stored.
TEST_F(IconPicker, UnknownStoredIconStaysUntilOneIsChosen)
{
    auto& track = *model.getTrack(3);
    track.setIconName("icon_from_a_newer_pack");
    // Track 2 has a known icon, so this showing fills in a current name. Opening for track 3 must
    // drop it, or SELECT would give track 3 the wrong icon.
    openFor(2); // an earlier showing leaves a name behind
    openFor(3);
    EXPECT_EQ(litCount(), 0);
    EXPECT_EQ(popup.getViewport().getViewPositionY(), 0);
    EXPECT_FALSE(popup.selectButton.isEnabled());
    // Calls the handler itself, because triggerClick has no effect on a disabled button. The
    // handler must therefore cope with having no choice.
    popup.selectButton.onClick(); // even when reached directly (a double-click path)
    EXPECT_EQ(track.getIconName(), "icon_from_a_newer_pack");

    // Opens again in case the direct call closed the popup, then shows that one click is enough to
    // enable SELECT and replace the unknown name.
    openFor(3);
    const auto chosen = popup.getGrid().buttons[7]->iconName;
    click(*popup.getGrid().buttons[7]);
    EXPECT_TRUE(popup.selectButton.isEnabled());
    click(popup.selectButton);
    EXPECT_EQ(track.getIconName(), chosen);
}
} // namespace

// The genre page: search, selection through the preset manager (three at most, A.I. following),
// reset, the notice of an empty library, drags that scroll instead of toggling, the grid, the scroll
// fades, a state loaded from a preset, and genre ids the table doesn't have.
#include "ui/shell/KXGenrePanel.h"

#include "support/tables/KXMusicalTables.h"
#include "testing/EditorFixture.h"
#include "testing/Pixels.h"
#include "ui/shell/ShellTestSupport.h"

using testing_support::runMessagesFor;

namespace
{
// These tests build the panel directly on the fixture's model and never open the editor. Each test
// first fills the library's genre map, then acts on the buttons and compares their component IDs,
// which hold the genre ids as text.
class GenrePanel : public testing_support::EditorFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the panel is built on model(). The gradient is filled in
        // before the panel is handed it.
        EditorFixture::SetUp();
        gradient = juce::ColourGradient(juce::Colour(0xff5a5c7c), 0.0f, 0.0f, juce::Colour(0xff4e506c), 0.0f, 300.0f,
                                        false);
        panel = std::make_unique<KXGenrePanel>(model(), gradient);
        panel->setSize(1000, 700);
    }

    void TearDown() override
    {
        // The panel works on the fixture's model, so it has to go before the base tears that down.
        panel.reset();
        EditorFixture::TearDown();
    }

    // The library's genres, as its index would hold them.
    void setLibraryGenres(std::initializer_list<int> ids)
    {
        auto& presets = model().getPresetManager();
        // Writing the map directly bypasses the manager's own calls, so the panel is refreshed by
        // hand afterwards. The value false means present but not chosen. Ids are narrowed to eight
        // bits, so a test can use 0 to 255; 256 would wrap to 0.
        presets.genreRandomTags.clear();
        for (int id : ids)
            presets.genreRandomTags[(uint8_t)id] = false;
        panel->refresh();
    }

    // Ids come back in the order of the buttons, so comparing with a vector checks the order of
    // the list as well as its content.
    std::vector<int> shownIds()
    {
        std::vector<int> ids;
        for (auto& b : panel->getList().getButtons())
            ids.push_back(b->getComponentID().getIntValue());
        return ids;
    }

    std::vector<int> tickedIds()
    {
        std::vector<int> ids;
        for (auto& b : panel->getList().getButtons())
            if (b->getToggleState())
                ids.push_back(b->getComponentID().getIntValue());
        return ids;
    }

    // Returns null when the id has no button, for instance because the search hides it. The list
    // keeps ownership, so don't hold the pointer across anything that may rebuild the list.
    KXGenrePanel::GenreButton* button(int id)
    {
        for (auto& b : panel->getList().getButtons())
            if (b->getComponentID() == juce::String(id))
                return b.get();
        return nullptr;
    }

    void clickGenre(int id)
    {
        auto* b = button(id);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_NE(b, nullptr) << id;
        // triggerClick only posts the click, so the message loop has to run before the selection
        // can be checked.
        b->triggerClick();
        runMessagesFor(10);
    }

    void search(const juce::String& text)
    {
        panel->getSearchBox().setText(text, true);
        runMessagesFor(20); // the text editor reports changes asynchronously
    }

    // Declared before the panel so that it is destroyed after it.
    juce::ColourGradient gradient;
    std::unique_ptr<KXGenrePanel> panel;
};
} // namespace

TEST_F(GenrePanel, SearchNarrowsTheListIgnoringCase)
{
    setLibraryGenres({1, 5, 37, 38, 60, 64});
    struct Case
    {
        const char* text;
        std::vector<int> ids;
    };
    // The cases run in order on one panel. The closing empty search comes after one that found
    // nothing, so it shows that the full list returns. "o" leaves out only id 5.
    const Case cases[] = {
        {"", {1, 5, 37, 38, 60, 64}}, {"hop", {37, 64}}, {"HOP", {37, 64}},
        {"o", {1, 37, 38, 60, 64}},   {"zzz", {}},       {"", {1, 5, 37, 38, 60, 64}},
    };
    for (const auto& c : cases)
    {
        search(c.text);
        EXPECT_EQ(shownIds(), c.ids) << "\"" << c.text << "\"";
        EXPECT_TRUE(panel->isShowingList()) << "a search that finds nothing keeps the search box";
        EXPECT_TRUE(panel->getSearchBox().isVisible());
        EXPECT_TRUE(panel->getResetButton().isVisible());
    }
    search("hop");
    // The search is still "hop" here, with two of six genres shown; refresh must empty the box and
    // bring all six back.
    panel->refresh();
    EXPECT_TRUE(panel->getSearchBox().isEmpty()) << "every opening starts with an empty search";
    EXPECT_EQ(shownIds().size(), 6u);
}

TEST_F(GenrePanel, UpToThreeGenresWithTheAiSwitchFollowing)
{
    setLibraryGenres({3, 7, 9, 11, 12});
    ASSERT_FALSE(model().aiActive.load());
    // Starting from Remix makes the change to Random visible when the first genre is chosen.
    model().setDiceMode(KXDiceMode::Remix);

    clickGenre(3);
    EXPECT_TRUE(model().aiActive.load()) << "the first genre switches A.I. on";
    EXPECT_EQ(model().getDiceMode(), KXDiceMode::Random);
    clickGenre(7);
    clickGenre(9);
    EXPECT_EQ(tickedIds(), (std::vector<int>{3, 7, 9}));

    // With 3, 7 and 9 chosen, 12 would be the fourth. The limit of three holds by dropping 9, the
    // last one added, not 3, the oldest.
    clickGenre(12);
    EXPECT_EQ(tickedIds(), (std::vector<int>{3, 7, 12})) << "the most recent selection gave way";
    EXPECT_EQ(model().getPresetManager().getSelectedGenreRandomTags(), (std::vector<uint8_t>{3, 7, 12}));

    // Clicking a chosen genre again takes it off, so these three clicks empty the selection one by
    // one.
    for (int id : {3, 7, 12})
        clickGenre(id);
    EXPECT_TRUE(tickedIds().empty());
    EXPECT_FALSE(model().aiActive.load()) << "the last genre off switches A.I. off";
    EXPECT_EQ(model().getDiceMode(), KXDiceMode::Random) << "the mode stays";
}

TEST_F(GenrePanel, ResetClearsSearchSelectionAndAi)
{
    setLibraryGenres({3, 7, 37});
    clickGenre(3);
    clickGenre(37);
    // The search hides 3 while it is still chosen. Reset therefore has to clear the selection in
    // the manager, not just the buttons on show.
    search("hop");
    panel->getResetButton().triggerClick();
    runMessagesFor(30);
    EXPECT_TRUE(panel->getSearchBox().isEmpty());
    EXPECT_EQ(shownIds(), (std::vector<int>{3, 7, 37}));
    EXPECT_TRUE(tickedIds().empty());
    EXPECT_FALSE(model().aiActive.load());
}

TEST_F(GenrePanel, AnEmptyLibraryShowsTheNoticeOnly)
{
    setLibraryGenres({});
    EXPECT_FALSE(panel->isShowingList());
    EXPECT_FALSE(panel->getSearchBox().isVisible());
    EXPECT_FALSE(panel->getResetButton().isVisible());
    EXPECT_FALSE(panel->getViewport().isVisible());
    const auto image = testing_support::paintToImage(*panel);
    EXPECT_GT(testing_support::countColours(image), 10u) << "warning, title and explanation are drawn";
}

TEST_F(GenrePanel, GenreIdsOutsideTheTableAreSkipped)
{
    // A damaged or newer preset or pack may carry any id into the library's genre map.
    setLibraryGenres({0, 5, 67, 68, 200, 255});
    // The table runs from 1 to 67: 0 and 68 lie just outside it and get no button, while 67 is the
    // last that does.
    EXPECT_EQ(shownIds(), (std::vector<int>{5, 67}));
    search("a");
    for (int id : shownIds())
        EXPECT_TRUE(id >= 1 && id <= 67);
}

TEST_F(GenrePanel, ADragThatScrollsDoesNotToggle)
{
    setLibraryGenres({3, 7, 9});
    auto* b = button(7);
    ASSERT_NE(b, nullptr);
    const float h = (float)b->getHeight();
    // The limit is a tenth of the button's height, cut to whole pixels. A height of 45 would give
    // 4: a move of 4 still toggles and one of 5 does not.
    const int threshold = (int)(h * 0.1f);
    struct Case
    {
        float dy;
        bool toggles;
    };
    const Case cases[] = {{0.0f, true}, {(float)threshold, true}, {(float)threshold + 1.0f, false}, {h, false}};
    for (const auto& c : cases)
    {
        // Read anew for each case, because the cases share one button: the first turns it on and
        // the second turns it off again.
        const bool before = b->getToggleState();
        const juce::Point<float> down{10.0f, 10.0f}, up{10.0f, 10.0f + c.dy};
        // juce::Button declares mouseDown protected, while Component's is public. The call is
        // virtual, so it still reaches the button's own handler.
        static_cast<juce::Component&>(*b).mouseDown(testing_support::mouseAt(*b, down));
        b->mouseUp(testing_support::mouseAt(*b, up, down));
        runMessagesFor(10);
        // Looked up again because the messages just run may have rebuilt the list and left the old
        // pointer dangling.
        b = button(7);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getToggleState() != before, c.toggles) << "moved " << c.dy << " of " << h;
    }
}

TEST_F(GenrePanel, SevenGenresMakeTwoRowsOfEqualColumns)
{
    setLibraryGenres({1, 2, 3, 4, 5, 6, 7});
    const auto& buttons = panel->getList().getButtons();
    ASSERT_EQ(buttons.size(), 7u);
    // Button 5 is the sixth genre. It sits lower than button 0 but at the same x, so a row holds
    // five and the remaining two keep the column width instead of stretching.
    EXPECT_GT(buttons[5]->getY(), buttons[0]->getY());
    EXPECT_EQ(buttons[5]->getX(), buttons[0]->getX());
    EXPECT_EQ(buttons[6]->getX(), buttons[1]->getX());
    EXPECT_EQ(buttons[5]->getWidth(), buttons[0]->getWidth());
    EXPECT_EQ(buttons[6]->getWidth(), buttons[1]->getWidth());
}

TEST_F(GenrePanel, FadesOnlyBetweenTopAndBottom)
{
    std::vector<int> many;
    for (int id = 1; id <= 40; ++id)
        many.push_back(id);
    // setLibraryGenres takes an initializer list, which a loop cannot fill, so the same steps are
    // repeated here.
    auto& presets = model().getPresetManager();
    presets.genreRandomTags.clear();
    for (int id : many)
        presets.genreRandomTags[(uint8_t)id] = false;
    panel->refresh();
    auto& viewport = panel->getViewport();
    // The furthest scroll position is the list's height less the visible height. Demanding more
    // than 10 keeps maxY / 2 clear of both ends, so the middle case really lies between them.
    const int maxY = panel->getList().getHeight() - viewport.getViewHeight();
    ASSERT_GT(maxY, 10);
    struct Case
    {
        int y;
        bool atTop, atBottom;
    };
    const Case cases[] = {{0, true, false}, {maxY / 2, false, false}, {maxY, false, true}};
    for (const auto& c : cases)
    {
        // No messages run before the checks, so the flags have to be updated within this call.
        viewport.setViewPosition(0, c.y);
        EXPECT_EQ(viewport.atTop, c.atTop) << c.y;
        EXPECT_EQ(viewport.atBottom, c.atBottom) << c.y;
    }
}

TEST_F(GenrePanel, TheGridShowsTheSelectionOfALoadedState)
{
    auto& presets = model().getPresetManager();
    setLibraryGenres({3, 7, 9, 12});
    presets.toggleGenreRandomTag(7, true);
    presets.toggleGenreRandomTag(12, true);
    juce::MemoryBlock state;
    processor->getStateInformation(state);

    // The selection is cleared between saving and loading; otherwise the last check would pass on
    // the old ticks. The panel is not refreshed after the load, so it has to follow the manager by
    // itself.
    presets.resetGenreRandomTags();
    runMessagesFor(10);
    ASSERT_TRUE(tickedIds().empty());

    processor->setStateInformation(state.getData(), (int)state.getSize());
    runMessagesFor(50);
    EXPECT_EQ(tickedIds(), (std::vector<int>{7, 12}));
}

// The header: undo and redo follow the history, the page buttons and the logo switch pages, the
// A.I. switch drives the model (or opens the genre page when no genre is chosen), the MIDI-learn
// prompt, and a window too narrow for the shares.
#include <optional>

#include "testing/EditorFixture.h"

using testing_support::runMessagesFor;

namespace
{
// These tests open the whole editor and reach the header through it. Clicks go to the real
// buttons, and the results are read from the model, the current page and the buttons' own state.
class Header : public testing_support::EditorFixture
{
protected:
    // Gives a closing page time to finish; until then the current page may not yet read None.
    static void settle() { runMessagesFor(300); }

    // The start and end calls bracket the change into one action, so each edit is one step for
    // undo and redo. The messages run afterwards let the header's buttons catch up with the
    // history.
    void editVolume(float v)
    {
        auto& actions = model().getActionManager();
        actions.startAction();
        model().getTrack(0)->setVolume(v, true, false);
        actions.endAction();
        runMessagesFor(5);
    }
};
} // namespace

TEST_F(Header, UndoAndRedoAreEnabledExactlyWhenTheHistoryAllowsThem)
{
    auto& e = openEditor();
    auto& header = *e.headerPanel;
    const auto volume = [this] { return model().getTrack(0)->getVolume(); };
    EXPECT_FALSE(header.undoButton.isEnabled()) << "nothing stored yet";
    EXPECT_FALSE(header.redoButton.isEnabled());

    struct Step
    {
        const char* what;
        std::function<void()> run;
        bool undo, redo;
        float volume;
    };
    // The steps build on each other, so their order matters. Two edits and two undos lead back to
    // 0.9, the volume the track started with. Redo brings 0.3 back, and the edit to 0.7 then
    // discards the step to 0.5 that was still waiting, so redo goes dark.
    const std::vector<Step> steps = {
        {"edit", [&] { editVolume(0.3f); }, true, false, 0.3f},
        {"edit", [&] { editVolume(0.5f); }, true, false, 0.5f},
        {"undo", [&] { click(header.undoButton); }, true, true, 0.3f},
        {"undo", [&] { click(header.undoButton); }, false, true, 0.9f},
        {"redo", [&] { click(header.redoButton); }, true, true, 0.3f},
        {"edit drops redo", [&] { editVolume(0.7f); }, true, false, 0.7f},
    };
    for (const auto& s : steps)
    {
        s.run();
        EXPECT_EQ(header.undoButton.isEnabled(), s.undo) << s.what;
        EXPECT_EQ(header.redoButton.isEnabled(), s.redo) << s.what;
        EXPECT_FLOAT_EQ(volume(), s.volume) << s.what;
    }
}

TEST_F(Header, PageButtonsAndTheLogoSwitchPages)
{
    auto& e = openEditor();
    auto& header = *e.headerPanel;
    struct Case
    {
        const char* name;
        juce::Button& button;
        KXEditorPage page;
        // The button expected to light up. It differs from the clicked one only for the logo,
        // which opens the info page and so lights the info button.
        juce::Button& lit;
    };
    const Case cases[] = {
        {"info", header.infoButton, KXEditorPage::Info, header.infoButton},
        {"settings", header.settingsButton, KXEditorPage::Settings, header.settingsButton},
        {"midi learn", header.midiLearnButton, KXEditorPage::MidiLearn, header.midiLearnButton},
        {"genre", header.genreComponent.menuButton, KXEditorPage::Genre, header.genreComponent.menuButton},
        {"logo", header.logoButton, KXEditorPage::Info, header.infoButton},
    };
    for (const auto& c : cases)
    {
        click(c.button);
        runMessagesFor(20); // the logo passes its click on asynchronously
        EXPECT_EQ(e.getCurrentPage(), c.page) << c.name;
        EXPECT_TRUE(c.lit.getToggleState()) << c.name;
        // A second click on the same button closes the page, so each case starts with no page
        // open.
        click(c.button);
        runMessagesFor(20);
        settle();
        EXPECT_EQ(e.getCurrentPage(), KXEditorPage::None) << c.name << " closes again";
        EXPECT_FALSE(c.lit.getToggleState()) << c.name;
    }
    EXPECT_EQ(header.genreComponent.menuButton.getFlipTarget(), 1.0f) << "the arrow points down again";
}

TEST_F(Header, TheAiSwitchDrivesTheModelOnlyWithGenresChosen)
{
    auto& e = openEditor();
    auto& ai = e.headerPanel->genreComponent.aiButton;
    auto& presets = model().getPresetManager();

    // No genre chosen: the switch stays off and the genre page opens, then closes.
    click(ai);
    EXPECT_FALSE(ai.getToggleState());
    EXPECT_FALSE(model().aiActive.load());
    // The switch and the model are checked before this, as the page opens only once messages have
    // run.
    runMessagesFor(20);
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::Genre);
    click(ai);
    runMessagesFor(20);
    EXPECT_EQ(e.getCurrentPage(), KXEditorPage::None);

    // Choosing a genre switches A.I. on from the preset manager; the switch follows.
    presets.genreRandomTags[(uint8_t)5] = false;
    // Smart is set first so that the change to Random can only come from choosing the genre.
    model().setDiceMode(KXDiceMode::Smart);
    presets.toggleGenreRandomTag(5, true);
    EXPECT_EQ(model().getDiceMode(), KXDiceMode::Random);
    // The model changes at once, but the switch follows through the message loop.
    runMessagesFor(5);
    EXPECT_TRUE(ai.getToggleState());

    // Off keeps the mode; on chooses Random.
    struct Step
    {
        // Left empty, the mode stays as the previous step left it.
        std::optional<KXDiceMode> modeBefore;
        bool ai;
        KXDiceMode mode;
    };
    // A.I. is on at the start, so the clicks give off, on, off. Before the second click the mode
    // is put to Smart, which shows that switching on sets Random. The third shows that switching
    // off leaves it alone.
    const Step steps[] = {{{}, false, KXDiceMode::Random},
                          {KXDiceMode::Smart, true, KXDiceMode::Random},
                          {{}, false, KXDiceMode::Random}};
    for (const auto& s : steps)
    {
        if (s.modeBefore)
            model().setDiceMode(*s.modeBefore);
        click(ai);
        EXPECT_EQ(model().aiActive.load(), s.ai);
        EXPECT_EQ(ai.getToggleState(), s.ai);
        EXPECT_EQ(model().getDiceMode(), s.mode);
    }
    // Set on the model without a click, after the last step left it off, so the switch can only
    // light up by following the model.
    model().setAiActive(true);
    runMessagesFor(5);
    EXPECT_TRUE(ai.getToggleState()) << "the switch mirrors the model";
}

TEST_F(Header, TheMidiLearnPromptFollowsTheAssignState)
{
    auto& e = openEditor();
    auto& label = e.headerPanel->infoLabel;
    auto& learn = model().getMidiLearnManager();
    EXPECT_TRUE(label.getText().isEmpty());

    learn.setActive(true);
    struct Case
    {
        // A plain number rather than the enum, so that a value the prompt has no text for can be
        // tried too.
        int state;
        const char* text;
    };
    // The order matters: 7 has to follow 2, because an unknown state is expected to keep the
    // prompt of the state before it.
    const Case cases[] = {
        {1, "Move a slider/knob on your midi controller to associate it."},
        {2, "Press a key on your midi controller to associate it."},
        {7, "Press a key on your midi controller to associate it."}, // unknown: the last prompt stays
        {0, "Click a control to activate it for midi learn mode."},
    };
    for (const auto& c : cases)
    {
        learn.setShowAssingState((MidiLearnAssignedState)c.state);
        runMessagesFor(5);
        EXPECT_EQ(label.getText(), c.text) << c.state;
    }
    learn.setActive(false);
    // Longer than the other waits because the label fades out before it is hidden.
    runMessagesFor(400);
    EXPECT_TRUE(label.getText().isEmpty());
    EXPECT_FALSE(label.isVisible()) << "faded out";
}

TEST_F(Header, ANarrowWindowGivesNoNegativeSizes)
{
    auto& e = openEditor();
    auto& header = *e.headerPanel;
    for (const auto& size : {juce::Point<int>(40, 30), juce::Point<int>(1, 39), juce::Point<int>(1022, 39)})
    {
        header.setSize(size.x, size.y);
        for (auto* c : header.getChildren())
        {
            EXPECT_GE(c->getWidth(), 0) << size.toString();
            EXPECT_GE(c->getHeight(), 0) << size.toString();
            // A child may start to the right of a very narrow header. Its right edge may then go
            // no further than its own left edge. In a header 1 wide, a child at x = 5 may end at 5
            // at most, so its width must be 0.
            EXPECT_LE(c->getRight(), juce::jmax(size.x, c->getX())) << size.toString();
        }
    }
}

TEST_F(Header, HostsTheTransportWherePlayTogglesThePlayhead)
{
    auto& e = openEditor();
    auto& header = *e.headerPanel;
    auto& transport = header.transportComponent;
    EXPECT_TRUE(transport.isVisible());
    EXPECT_EQ(transport.getParentComponent(), &header);

    // A width of 1000 makes the shares easy to read: 208.59 becomes 208 and 110.15 becomes 110.
    // From the height of 70, 19.999 becomes 19. Fractions are cut off here, not rounded.
    header.setSize(1000, 70);
    // After the first 20.859 % of the width, 11.015 % wide, in the row from 28.57 % of the height less 5 %.
    EXPECT_EQ(transport.getBounds(), juce::Rectangle<int>(208, 19, 110, 48));
    // The genre part starts 9 pixels after the transport's right edge, at 327.
    EXPECT_EQ(header.genreComponent.getX(), 208 + 110 + 9);

    auto& playhead = model().getTransport();
    // The playhead has to be freed from the host first, since play does nothing while the host
    // drives it.
    playhead.setSyncToHost(false, true);
    runMessagesFor(10);
    // Ends on playing, which the host check below relies on: if the click still toggled, the
    // playhead would stop.
    for (const bool playing : {true, false, true})
    {
        click(transport.playButton);
        EXPECT_EQ(playhead.playing.load(), playing);
        EXPECT_EQ(transport.playButton.getToggleState(), playing) << "the button mirrors the playhead";
    }
    playhead.setSyncToHost(true, true);
    runMessagesFor(10);
    click(transport.playButton);
    EXPECT_TRUE(playhead.playing.load()) << "while the host drives the transport, play does nothing";
    // Stops the playhead that the loop left running.
    playhead.setPlaying(false, false, false);
}

// The background is kept as a picture between paints; a new size, gradient or display scale redraws it.
TEST_F(Header, ItsBackgroundFollowsAResizeAChangedGradientAndAScaledDisplay)
{
    auto& e = openEditor();
    const juce::Colour lane(0xff252533), first(0xff20a040), second(0xff4060c0);
    // Both ends have the same colour, so a pixel inside the band has exactly that colour and one
    // sample can tell old from new.
    juce::ColourGradient gradient(first, 0.0f, 0.0f, first, 0.0f, 100.0f, false);
    // The header reads this local gradient on later paints too, so the gradient is declared first
    // and outlives it.
    KXHeaderPanel header(model(), e.getPresetList(), gradient);
    // Calls paint directly, which draws the header's own background without its child components.
    // The image grows with the scale, as a denser display would have it.
    const auto paint = [&header](float scale)
    {
        juce::Image image(juce::Image::ARGB, juce::roundToInt((float)header.getWidth() * scale),
                          juce::roundToInt((float)header.getHeight() * scale), true);
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        header.paint(g);
        return image;
    };

    header.setSize(1000, 70);
    auto image = paint(1.0f);
    EXPECT_EQ(image.getPixelAt(500, 35), first);
    EXPECT_NE(image.getPixelAt(0, 0), first) << "the rounded corner shows the lane";

    // The size stays the same here, so only the changed gradient can tell the header that its kept
    // picture is out of date.
    gradient.clearColours();
    gradient.addColour(0.0, second);
    gradient.addColour(1.0, second);
    image = paint(1.0f);
    EXPECT_EQ(image.getPixelAt(500, 35), second) << "the new gradient, not the kept picture";

    header.setSize(1600, 100);
    image = paint(1.0f);
    // This point lies outside the old 1000 by 70, so a picture kept from before could not cover
    // it.
    EXPECT_EQ(image.getPixelAt(1500, 90), second) << "beyond the old size";
    EXPECT_NE(image.getPixelAt(1599, 0), second) << "the corner moved with the width";

    // At twice the density the picture is drawn at the display's scale: the same pixels as the
    // rounded band filled straight onto the display, not a smaller picture enlarged.
    const auto doubled = paint(2.0f);
    juce::Image direct(juce::Image::ARGB, doubled.getWidth(), doubled.getHeight(), true);
    {
        juce::Graphics g(direct);
        g.addTransform(juce::AffineTransform::scale(2.0f));
        g.fillAll(lane);
        juce::Path band;
        // Only the top corners are rounded. The band is one unit higher than the header's 100, and
        // the image cuts off the excess.
        band.addRoundedRectangle(0.0f, 0.0f, 1600.0f, 101.0f, 4.0f, 4.0f, true, true, false, false);
        g.setColour(second);
        g.fillPath(band);
    }
    // Differences are counted and checked once, so a mismatch gives one failure instead of up to
    // 640,000 for the 3200 by 200 pixels.
    int differing = 0;
    for (int y = 0; y < direct.getHeight(); ++y)
        for (int x = 0; x < direct.getWidth(); ++x)
            differing += doubled.getPixelAt(x, y) == direct.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);
}

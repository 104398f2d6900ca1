/*
 * Checks the performance keyboard at two levels. The colour and fade tests call static functions
 * on plain values, with no component at all. The fixture tests build a keyboard on a real model:
 * the mouse handlers decide whether a key may sound, play passes the note to the performance
 * manager's keyboard state, and the results are read back from the model. Note numbers tie it
 * together: cue keys start at 0, the ALL key is 12 with the solo keys after it, and snapshot slot
 * n sits on key 24 + n.
 */
#include "support/gui/Animator.h"
#include "support/tables/KXColourTables.h"
#include "testing/EditorFixture.h"
#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/KXPerformanceKeyboard.h"

using testing_support::mouseAt;
using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;
using Keyboard = KXPerformanceKeyboard;

namespace
{
const juce::Colour base(0xff4e506c), blackBase(0xff3b3c53), hover(0xff616482), stored(0xff898972),
    generated(0xff8c5a73), accent(0xffff6e81);

juce::Colour muted(int colourIndex)
{
    return kx::trackColoursMuted[(size_t)colourIndex];
}
} // namespace

TEST(PerformanceKeyColours, FollowTheStateTheyAreGiven)
{
    struct Case
    {
        const char* what;
        int note;
        std::function<void(Keyboard::Snapshot&)> set;
        juce::Colour expected;
    };
    const auto defaults = [](Keyboard::Snapshot& s)
    {
        for (int t = 0; t < NumTracks; ++t)
            s.colourIndex[(size_t)t] = kx::defaultTrackColourIndex(t);
    };
    // Where two states meet, these cases fix which one wins. The flags don't share one numbering:
    // key 3 reads cue[3], but key 13 reads solo[1], because solo[0] belongs to ALL on key 12.
    // Snapshot keys subtract 24, so key 27 is slot 3, while queuedPresses has a bit per note, as
    // in 1u << 3 for key 3. A queued key takes its target colour at alpha 0x80, about half.
    const Case cases[] = {
        {"idle cue key", 3, [](auto&) {}, base},
        {"cued track 4", 3, [](auto& s) { s.cue[3] = true; }, muted(5)},
        {"queued cue press", 3, [](auto& s) { s.queuedPresses = 1u << 3; }, muted(5).withAlpha((juce::uint8)0x80)},
        {"hovered cue key", 3, [](auto& s) { s.hoveredNote = 3; }, hover},
        {"cue follows the track's colour", 0, [](auto& s) { s.cue[0] = true; s.colourIndex[0] = 7; }, muted(7)},
        {"soloed track 1", 13, [](auto& s) { s.solo[1] = true; }, muted(2)},
        {"solo key ignores the cue flag", 13, [](auto& s) { s.cue[0] = true; }, base},
        {"key without function, hovered", 9, [](auto& s) { s.hoveredNote = 9; s.cue[0] = true; }, base},
        {"key 22, playing", 22, [](auto& s) { s.playing = true; }, base},
        {"ALL while playing freely", 12, [](auto& s) { s.playing = true; }, accent},
        {"ALL dark once a track is cued", 12, [](auto& s) { s.playing = true; s.cue[2] = true; }, base},
        {"ALL dark in manual trigger", 12, [](auto& s) { s.playing = true; s.manualTrigger = true; }, base},
        {"ALL soloed", 12, [](auto& s) { s.solo[0] = true; s.manualTrigger = true; }, accent},
        {"ALL queued", 12, [](auto& s) { s.queuedPresses = 1u << 12; }, accent.withAlpha((juce::uint8)0x80)},
        {"empty white snapshot key", 24, [](auto&) {}, base},
        {"empty black snapshot key", 25, [](auto&) {}, blackBase},
        {"queued stored snapshot", 26, [](auto& s) { s.pendingSnapshotSlot = 2; s.saved[2] = true; },
         stored.withAlpha((juce::uint8)0x80)},
        {"recalled generated snapshot", 26, [](auto& s) { s.currentSnapshotSlot = 2; }, generated},
        {"held with no action", 27, [](auto& s) { s.pressedSlot = 3; s.saved[3] = true; }, stored},
        {"held while clearing", 27, [](auto& s) { s.pressedSlot = 3; s.action = KXSnapshotAction::Clear; }, hover},
        {"current snapshot while playing", 30, [](auto& s) { s.currentSnapshot = 6; s.playing = true; }, generated},
        {"current snapshot while stopped", 30, [](auto& s) { s.currentSnapshot = 6; }, blackBase},
        {"hovered while another is held", 31, [](auto& s) { s.hoveredNote = 31; s.pressedSlot = 2; }, base},
        {"hovered with none held", 31, [](auto& s) { s.hoveredNote = 31; }, hover},
    };
    for (const auto& c : cases)
    {
        Keyboard::Snapshot s;
        defaults(s);
        c.set(s);
        EXPECT_EQ(Keyboard::keyColour(c.note, s).getARGB(), c.expected.getARGB()) << c.what;
    }
}

TEST(PerformanceKeyFlash, FadesInTenTicks)
{
    // Each alpha is noted before the next fade, so the list begins with 255 and the loop ends when
    // the fade reaches 0. A step is about a tenth of 255, and 26 is the last value seen.
    std::vector<int> alphas;
    for (auto c = juce::Colour(0xff858aab); c.getAlpha() > 0; c = Keyboard::fadeFlash(c))
        alphas.push_back(c.getAlpha());
    EXPECT_EQ(alphas, (std::vector<int>{255, 230, 204, 178, 152, 127, 102, 76, 51, 26}));
}

class PerformanceKeyboard : public testing_support::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        keyboard = std::make_unique<Keyboard>(model(), animator);
        keyboard->setBounds(0, 0, 1022, 103);
        keyboard->setVisible(true);
        // 28 white keys share the width, 1022 / 28 = 36.5 each, which makes four octaves of seven.
        keyboard->setKeyWidth(1022.0f / 28.0f);
        keyboard->startSnapshotDrag = [this](const juce::String& d, const juce::Image&) { drags.add(d); };
    }

    void TearDown() override
    {
        keyboard.reset();
        EditorFixture::TearDown();
    }

    // A point low on the key, at 80% of its height, since the upper part of a white key is partly
    // covered by its black neighbours.
    juce::Point<float> keyCentre(int note) const
    {
        const auto r = keyboard->getRectangleForKey(note);
        return {r.getCentreX(), r.getY() + r.getHeight() * 0.8f};
    }

    // The keyboard base plays a note only where the keyboard is on screen; here the test plays what the
    // key protocol lets through.
    void press(int note, juce::ModifierKeys mods = {})
    {
        // A false return means that no note may follow, for instance because the press stored a
        // snapshot.
        if (keyboard->mouseDownOnKey(note, mouseAt(*keyboard, keyCentre(note), mods)))
            play(note);
        runMessagesFor(5);
    }

    void dragTo(int note)
    {
        if (keyboard->mouseDraggedToKey(note, mouseAt(*keyboard, keyCentre(note), {}, true)))
            play(note);
        runMessagesFor(5);
    }

    // Ends the held note before the mouse-up arrives. The argument only gives the position of the
    // event, so a drag can be released on a key that never sounded, such as cue key 2 after slot
    // 5.
    void release(int note)
    {
        play(-1);
        keyboard->mouseUp(mouseAt(*keyboard, keyCentre(note)));
        runMessagesFor(5);
    }

    // Keeps at most one note sounding: the held one is switched off before the new one starts, and
    // -1 just stops it.
    void play(int note)
    {
        auto& state = model().getPerformanceManager().getKeyboardState();
        if (held >= 0)
            state.noteOff(1, held, 1.0f);
        held = note;
        if (held >= 0)
            state.noteOn(1, held, 1.0f);
    }

    void click(int note, juce::ModifierKeys mods = {})
    {
        press(note, mods);
        release(note);
    }

    KXActionManager::SnapshotSlot& slot(int s) { return model().getActionManager().getSnapshot(s); }
    void setAction(KXSnapshotAction a) { model().getPerformanceManager().setSnapshotAction(a); }

    vek::Animator animator;
    std::unique_ptr<Keyboard> keyboard;
    juce::StringArray drags;
    int held = -1;
};

TEST_F(PerformanceKeyboard, NoActionStoresAnEmptyKeyRecallsAFilledOneAndOverwritesWithAModifier)
{
    auto& perf = model().getPerformanceManager();
    click(24 + 4);
    EXPECT_TRUE(slot(4).initialized) << "an empty key stores";
    EXPECT_TRUE(slot(4).user);
    EXPECT_EQ(perf.getCurrentSnapshot(), -1) << "storing plays no note";

    press(24 + 4);
    EXPECT_EQ(perf.getCurrentSnapshot(), 4) << "a filled key recalls while held";
    EXPECT_EQ(keyboard->getPressedSlot(), 4);
    release(24 + 4);
    EXPECT_EQ(perf.getCurrentSnapshot(), -1);
    EXPECT_EQ(keyboard->getPressedSlot(), Keyboard::noSlot);

    for (const auto mods : {juce::ModifierKeys(juce::ModifierKeys::shiftModifier),
                            juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
                            juce::ModifierKeys(juce::ModifierKeys::commandModifier)})
    {
        // Storing sets user, so it is cleared first; if the click only recalled the snapshot, the
        // flag would stay false.
        model().getActionManager().getSnapshot(4).user = false; // as if generated
        click(24 + 4, mods);
        EXPECT_TRUE(slot(4).user) << "a modifier overwrites instead of recalling";
        EXPECT_EQ(perf.getCurrentSnapshot(), -1);
    }
}

TEST_F(PerformanceKeyboard, DraggingWithNoActionRecallsOnlyFilledKeys)
{
    auto& perf = model().getPerformanceManager();
    for (const int s : {1, 5})
        model().getActionManager().saveSnapshot((uint8_t)s);
    press(24 + 1);
    // The drag passes key 27, where slot 3 is empty, then key 29 with slot 5, then cue key 2. Only
    // key 29 changes the recalled snapshot, which then stays until the release.
    dragTo(24 + 3); // empty
    EXPECT_EQ(perf.getCurrentSnapshot(), 1) << "an empty key leaves the held one recalled";
    dragTo(24 + 5);
    EXPECT_EQ(perf.getCurrentSnapshot(), 5);
    dragTo(2); // into the cue row: nothing
    EXPECT_EQ(perf.getCurrentSnapshot(), 5);
    release(2);
    EXPECT_EQ(perf.getCurrentSnapshot(), -1);
}

TEST_F(PerformanceKeyboard, EverySnapshotActionThroughClicks)
{
    for (const int s : {0, 1, 2, 3})
        model().getActionManager().saveSnapshot((uint8_t)s);

    setAction(KXSnapshotAction::Lock);
    click(24 + 0);
    EXPECT_TRUE(slot(0).lock) << "a click locks";
    press(24 + 0);
    EXPECT_FALSE(slot(0).lock) << "a second click unlocks";
    // The press has just unlocked slot 0, so the lock is put back by hand while the key is held.
    // The keys entered next must take it, which shows that the drag copies the first slot's lock
    // as it is now, not as the press left it.
    slot(0).lock = true;
    dragTo(24 + 1);
    dragTo(24 + 6); // empty: takes the lock too
    release(24 + 6);
    EXPECT_TRUE(slot(1).lock) << "dragging copies the first key's lock";
    EXPECT_TRUE(slot(6).lock);
    slot(2).user = false;
    click(24 + 2, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(slot(2).user) << "shift stores instead of locking";
    EXPECT_FALSE(slot(2).lock);

    setAction(KXSnapshotAction::Clear);
    press(24 + 2);
    EXPECT_FALSE(slot(2).initialized) << "a press clears";
    dragTo(24 + 3);
    release(24 + 3);
    EXPECT_FALSE(slot(3).initialized) << "and so does every key entered";
    EXPECT_TRUE(slot(6).lock) << "clearing does not reach keys never entered";

    // The drag's text is sk and the slot number, the same form that itemDropped reads in the next
    // test.
    setAction(KXSnapshotAction::Move);
    click(24 + 1);
    EXPECT_EQ(drags, juce::StringArray("sk1")) << "a filled key starts a drag";
    click(24 + 7);
    EXPECT_TRUE(slot(7).initialized) << "an empty key stores instead";
    EXPECT_EQ(drags.size(), 1);
}

TEST_F(PerformanceKeyboard, DropsMoveSnapshotsOntoOtherSnapshotKeysOnly)
{
    model().getActionManager().saveSnapshot(2);
    slot(9).lock = true;
    struct Case
    {
        const char* description;
        int onNote;
        bool moves;
    };
    // The case that moves comes last, because it empties slot 2 and the refused drops before it
    // need a filled source.
    const Case cases[] = {
        {"sk2", 2, false},       // a cue key
        {"sk2", 24 + 2, false},  // itself
        {"sk-3", 24 + 9, false}, // no such slot
        {"sk99", 24 + 9, false},
        {"sk2", 24 + 9, true},
    };
    for (const auto& c : cases)
    {
        juce::DragAndDropTarget::SourceDetails details(juce::var(c.description), keyboard.get(),
                                                       keyCentre(c.onNote).roundToInt());
        // Even a slot that doesn't exist counts as a snapshot drag; the slot and the key are
        // judged only on the drop.
        EXPECT_TRUE(keyboard->isInterestedInDragSource(details));
        keyboard->itemDropped(details);
        EXPECT_EQ(slot(9).initialized, c.moves) << c.description << " on " << c.onNote;
        EXPECT_EQ(slot(2).initialized, !c.moves) << c.description << " on " << c.onNote;
    }
    EXPECT_TRUE(slot(9).user);
    EXPECT_TRUE(slot(9).lock) << "the destination keeps its own lock";

    juce::DragAndDropTarget::SourceDetails other(juce::var("ts2"), keyboard.get(), {10, 80});
    EXPECT_FALSE(keyboard->isInterestedInDragSource(other));
}

TEST_F(PerformanceKeyboard, LabelsKeysByThePerformanceOctaves)
{
    auto& midi = model().getMidiManager();
    // Each row of twelve keys gets its own octave, 0 to 3, and octave 0 is named -2. Key 27 lies
    // in row 2, so its octave reads 0, and 27 - 24 = 3 semitones above C gives D#.
    for (uint8_t row = 0; row < 4; ++row)
        midi.setPerformanceOctave(row, row);
    EXPECT_EQ(keyboard->getKeyName(0), "C-2");
    EXPECT_EQ(keyboard->getKeyName(12), "C-1");
    EXPECT_EQ(keyboard->getKeyName(27), "D#0");
    EXPECT_EQ(keyboard->getKeyName(36), "C1");
}

TEST_F(PerformanceKeyboard, FlashesOnlyWhileShowing)
{
    // The keyboard is set visible but the fixture puts it in no window, so JUCE doesn't count it
    // as showing.
    model().getActionManager().saveSnapshot(5);
    runMessagesFor(5);
    EXPECT_EQ(keyboard->getBlinkColour(5).getAlpha(), 0) << "a keyboard off screen does not flash";
    EXPECT_FALSE(animator.isAnimating(keyboard.get()));
}

TEST_F(PerformanceKeyboard, PaintsQueuedKeysFromTheCopyWithoutTheirMutex)
{
    auto& perf = model().getPerformanceManager();
    // With quantising on and the transport running, a press waits in the queue instead of acting
    // at once. Host sync is switched off so that the test can start the transport itself.
    perf.setQuantMode(true);
    model().getTransport().setSyncToHost(false, false);
    model().getTransport().setPlaying(true, false, false);
    perf.handleNoteOn(nullptr, 1, 3, 1.0f);
    EXPECT_EQ(perf.getQueuedPresses(), uint64_t{1} << 3);
    EXPECT_EQ(keyboard->readState().queuedPresses, uint64_t{1} << 3);
    // No messages have run since the press, so it is still waiting, and the release takes its bit
    // out of the mask.
    perf.handleNoteOff(nullptr, 1, 3, 1.0f);
    EXPECT_EQ(perf.getQueuedPresses(), 0u) << "a press and a release inside one sixteenth cancel";
}


/*
 * Drives an export panel with hand-made mouse events and checks the files, drags and popups that
 * come out. The fixture gives the first track a noise sample and swaps the drag starters of the
 * drag-out buttons for recorders, so a test reads the exported paths from drags and no desktop
 * drag begins. Audio goes through the model's offline processor and has to be waited for, while a
 * MIDI file is read as soon as the call returns. The dialog exports are tested by calling
 * exportToFile directly with a target path.
 */
#include <unistd.h>

#include "engine/SampleTestAudio.h"
#include "library/KXLibraryLocations.h"
#include "state/KXOfflineProcessor.h"
#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/KXExportPanel.h"

using testing_support::mouseAt;
using testing_support::pressOn;
using testing_support::runMessagesFor;

namespace
{
struct Drag
{
    juce::StringArray files;
    // Whether a component came along: the tests expect one from an audio button and none from a
    // MIDI button.
    bool hasSource = false;
};
} // namespace

class ExportPanel : public testing_support::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->prepareToPlay(44100.0, 512);
        // Track 1 plays a short noise on every fourth step.
        juce::Random random(7);
        juce::AudioBuffer<float> noise(2, 4000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample(ch, i, (random.nextFloat() - 0.5f) * 0.5f);
        auto& track = *model().getTrack(0);
        track.getSample().loadFile(vek::File(sample_test::writeWav(home.getChildFile("noise.wav"), noise)), false);
        // The load may end after loadFile has returned, and a render started before that would
        // have no sample to play.
        ASSERT_TRUE(sample_test::waitUntil([&track] { return track.getSample().isLoaded(); }));
        for (uint8_t s = 0; s < NumSteps; s += 4)
            track.setStepActive(s, true);

        panel = std::make_unique<KXExportPanel>(model());
        panel->setBounds(0, 0, 1022, 560);
        for (auto* b : allButtons())
            b->setVisible(true);
        for (auto& b : panel->audioButtons)
            b->startDrag = recorder();
        panel->loopAudioButton->startDrag = recorder();
        for (auto& b : panel->midiButtons)
            b->startDrag = recorder();
        panel->loopMidiButton->startDrag = recorder();
    }

    void TearDown() override
    {
        panel.reset();
        EditorFixture::TearDown();
    }

    // Returns a drag starter that notes the files and reports the drag as finished within the same
    // call. It captures this, so it must not outlive the fixture; TearDown drops the buttons that
    // hold it along with the panel.
    KXFileDragStarter recorder()
    {
        return [this](const juce::StringArray& files, juce::Component* source, std::function<void()> finished)
        {
            drags.push_back({files, source != nullptr});
            if (finished)
                finished();
        };
    }

    std::vector<juce::Component*> allButtons()
    {
        std::vector<juce::Component*> all;
        for (auto& b : panel->audioButtons)
            all.push_back(b.get());
        for (auto& b : panel->midiButtons)
            all.push_back(b.get());
        return all;
    }

    bool renderDone()
    {
        return sample_test::waitUntil([&] { return !model().getOfflineProcessor().isRendering(); }, 20000);
    }

    // Lets queued messages run before counting, so that a popup raised through the message loop is
    // in the number.
    size_t popups()
    {
        runMessagesFor(5);
        return model().getPopupController().getPendingPopups().size();
    }

    std::unique_ptr<KXExportPanel> panel;
    std::vector<Drag> drags;
};

TEST_F(ExportPanel, HoldingAnAudioButtonDragsOutAValidRender)
{
    auto& button = *panel->audioButtons[0];
    // The press starts the render and the drag follows once the file is ready, so mouseUp has to
    // wait until drags has an entry: an earlier release cancels the render, as the next test
    // shows.
    button.mouseDown(pressOn(button));
    EXPECT_TRUE(button.isRenderAnimating());
    ASSERT_TRUE(sample_test::waitUntil([&] { return !drags.empty(); }, 20000));
    button.mouseUp(pressOn(button));

    ASSERT_EQ(drags.size(), 1u);
    EXPECT_TRUE(drags[0].hasSource);
    const juce::File file(drags[0].files[0]);
    EXPECT_EQ(file.getParentDirectory(), KXLibraryLocations::get().getExportedLoopsFolder());
    EXPECT_TRUE(file.getFileName().startsWith("loop_"));
    juce::WavAudioFormat wav;
    // With true, the format deletes the stream if it can't read it as WAV; otherwise the reader
    // owns it.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(file), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_EQ(reader->bitsPerSample, 24u);
    EXPECT_GT(reader->lengthInSamples, 0);
    juce::AudioBuffer<float> audio(2, (int)reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.01f) << "the noise is in the file";

    // A second press in the same second gets a name of its own.
    button.mouseDown(pressOn(button));
    ASSERT_TRUE(sample_test::waitUntil([&] { return drags.size() == 2; }, 20000));
    button.mouseUp(pressOn(button));
    EXPECT_NE(drags[1].files[0], drags[0].files[0]);
    EXPECT_TRUE(file.existsAsFile()) << "the first export is kept";
}

TEST_F(ExportPanel, ReleasingEarlyCancelsOnlyItsOwnRenderAndNothingIsDragged)
{
    model().getTransport().setTempo(10.0, false); // a long loop: the render takes a while
    auto& button = *panel->loopAudioButton;
    button.mouseDown(pressOn(button));
    // No messages have run since the press, so the render must have begun within mouseDown; the
    // test relies on that to press the other button in the middle of it.
    ASSERT_TRUE(model().getOfflineProcessor().isRendering());

    // Another button's press while it runs is refused, and its release leaves the render alone.
    auto& other = *panel->audioButtons[0];
    other.mouseDown(pressOn(other));
    EXPECT_FALSE(other.isRenderAnimating());
    other.mouseUp(pressOn(other));
    EXPECT_TRUE(model().getOfflineProcessor().isRendering());

    button.mouseUp(pressOn(button));
    // The render must have stopped by the time the release returns. The messages run afterwards
    // give a late callback the chance to start a drag, which the empty list then rules out.
    EXPECT_FALSE(model().getOfflineProcessor().isRendering());
    runMessagesFor(50);
    EXPECT_TRUE(drags.empty());
    EXPECT_FALSE(button.getLastFile().exists()) << "the partial file is gone";
}

TEST_F(ExportPanel, DraggingAMidiButtonOutWritesOneFilePerDrag)
{
    auto& button = *panel->midiButtons[0];
    const auto inside = button.getLocalBounds().getCentre().toFloat();
    button.mouseDown(mouseAt(button, inside));
    button.mouseDrag(mouseAt(button, inside + juce::Point<float>(3.0f, 0.0f), {}, true));
    EXPECT_TRUE(drags.empty()) << "inside its bounds nothing happens";
    // Four events at 10, 20, 30 and 40 pixels past the right edge: one of them starts the drag and
    // the other three must add nothing.
    for (int i = 1; i <= 4; ++i)
        button.mouseDrag(mouseAt(button, {(float)button.getWidth() + 10.0f * (float)i, inside.y}, {}, true));
    button.mouseUp(mouseAt(button, {(float)button.getWidth() + 40.0f, inside.y}));
    ASSERT_EQ(drags.size(), 1u) << "one file and one drag, however long the drag";
    EXPECT_FALSE(drags[0].hasSource);

    const juce::File file(drags[0].files[0]);
    // MIDI drags use the system's temp directory, not the exported loops folder, hence the two
    // deleteFile calls at the end.
    EXPECT_EQ(file.getParentDirectory(), juce::File::getSpecialLocation(juce::File::tempDirectory));
    juce::FileInputStream in(file);
    juce::MidiFile midi;
    ASSERT_TRUE(midi.readFrom(in));
    EXPECT_EQ(midi.getTimeFormat(), 960);
    ASSERT_EQ(midi.getNumTracks(), 1);
    int notes = 0;
    // isNoteOn leaves out note-ons with velocity 0, which stand for note-offs, so each hit counts
    // once. SetUp turned on steps 0, 4, 8 and so on up to 28, which makes eight.
    for (const auto* e : *midi.getTrack(0))
        notes += e->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ(notes, 8) << "track 1's eight hits";

    // The next drag in the same minute writes a file of its own.
    button.mouseDown(mouseAt(button, inside));
    button.mouseDrag(mouseAt(button, {-5.0f, inside.y}, {}, true));
    button.mouseUp(mouseAt(button, {-5.0f, inside.y}));
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_NE(drags[1].files[0], drags[0].files[0]);
    file.deleteFile();
    juce::File(drags[1].files[0]).deleteFile();
}

TEST_F(ExportPanel, ADialogExportThatFailsIsReportedAndKeepsTheOldFile)
{
    const auto folder = home.getChildFile("exports");
    folder.createDirectory();
    const auto blocker = home.getChildFile("plain.txt");
    blocker.replaceWithText("not a folder");
    const auto readOnly = home.getChildFile("read-only");
    readOnly.createDirectory();

    struct Case
    {
        const char* what;
        bool audio;
        juce::File target;
        bool muteAll;
        KXPopupType popup;
    };
    // plain.txt is a file, so no path below it can be created. The first case fails for another
    // reason, with every track muted, and expects a popup type of its own.
    std::vector<Case> cases = {
        {"audio with nothing audible", true, folder.getChildFile("old.wav"), true, KXPopupType::emptyError},
        {"audio into a file", true, blocker.getChildFile("loop.wav"), false, KXPopupType::audioMidiExportError},
        {"MIDI into a file", false, blocker.getChildFile("seq.mid"), false, KXPopupType::audioMidiExportError},
    };
    if (geteuid() != 0) // the super-user writes into read-only folders all the same
    {
        cases.push_back({"audio into a read-only folder", true, readOnly.getChildFile("old.wav"), false,
                         KXPopupType::audioMidiExportError});
        cases.push_back({"MIDI into a read-only folder", false, readOnly.getChildFile("old.mid"), false,
                         KXPopupType::audioMidiExportError});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.target.getParentDirectory().isDirectory())
        {
            // The folder may still be read-only from the case before: old.mid comes after old.wav
            // in the same folder and could not be written otherwise. It is closed again only when
            // the old file is in place.
            c.target.getParentDirectory().setReadOnly(false);
            c.target.replaceWithText("the user's old file");
            if (c.target.getParentDirectory() == readOnly)
                readOnly.setReadOnly(true);
        }
        // Set for each case in both directions, so the muting of the first case does not carry
        // over into the second.
        for (int t = 0; t < NumTracks; ++t)
            model().getTrack(t)->setMute(c.muteAll, false, false, false);
        const auto before = popups();
        panel->exportToFile(c.audio, c.target);
        ASSERT_TRUE(renderDone());
        EXPECT_EQ(popups(), before + 1);
        EXPECT_EQ(model().getPopupController().getNewestPopup()->type, c.popup);
        if (c.target.getParentDirectory().isDirectory())
            EXPECT_EQ(c.target.loadFileAsString(), "the user's old file");
        model().getPopupController().removePopupMessage(c.popup, 0);
    }
    // On POSIX systems files can't be removed from a folder without write permission, so whatever
    // clears the home afterwards needs this.
    readOnly.setReadOnly(false);
}

TEST_F(ExportPanel, ADialogExportReplacesTheChosenFileWithACompleteOne)
{
    const auto target = home.getChildFile("mine.wav");
    // Three plain letters are no WAV data, so a reader can only come from a file that was
    // replaced.
    target.replaceWithText("old");
    panel->exportToFile(true, target);
    ASSERT_TRUE(renderDone());
    runMessagesFor(20);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(target), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->numChannels, 2u);

    const auto midi = home.getChildFile("mine.mid");
    panel->exportToFile(false, midi);
    juce::FileInputStream in(midi);
    juce::MidiFile file;
    EXPECT_TRUE(file.readFrom(in));
}

TEST_F(ExportPanel, KeepTailsIsAPlainModelSwitch)
{
    EXPECT_FALSE(panel->keepTailsToggle->getToggleState());
    // triggerClick posts the click and returns, so the model changes only once messages have run.
    panel->keepTailsToggle->triggerClick();
    runMessagesFor(10);
    EXPECT_TRUE(model().keepTails.load());
    EXPECT_FALSE(model().getActionManager().canUndo());
}

TEST_F(ExportPanel, LaysOutTwoColumnsOfPillsWithTheDialogsBelow)
{
    // At this width the columns mirror each other: the left one starts at 210, the right one ends
    // at 590 + 200 = 790, and 1000 - 790 = 210.
    panel->setBounds(0, 0, 1000, 500);
    EXPECT_EQ(panel->audioButtons[0]->getBounds(), juce::Rectangle<int>(210, 54, 200, 35));
    EXPECT_EQ(panel->midiButtons[0]->getBounds(), juce::Rectangle<int>(590, 54, 200, 35));
    // The eight pills follow each other without a gap: 54 + 7 * 35 = 299.
    EXPECT_EQ(panel->audioButtons[7]->getBounds(), juce::Rectangle<int>(210, 299, 200, 35));
    EXPECT_EQ(panel->loopAudioButton->getBounds(), juce::Rectangle<int>(210, 375, 200, 35));
    EXPECT_EQ(panel->exportAudioFileButton->getBounds(), juce::Rectangle<int>(220, 416, 180, 27));
    EXPECT_EQ(panel->exportMidiFileButton->getBounds(), juce::Rectangle<int>(600, 416, 180, 27));
    EXPECT_EQ(panel->keepTailsToggle->getBounds(), juce::Rectangle<int>(196, 457, 180, 21));
}

// Moving the sample library to another folder.

#include "library/LibraryTestSupport.h"

#include "engine/SampleTestAudio.h"
#include "support/ThreadPool.h"
#include "support/documents/Documents.h"
#include "support/tables/KXTextTables.h"
#include "testing/StuckCalls.h"

using namespace library_testing;

namespace
{
// Drives a move of the library from music to target. setLibraryPath puts up a confirmation; the
// answer yes starts a copy job on the pool behind a transferringLibrary popup, and the message
// thread finishes the move. Each test then compares the library folder, the audio files on both
// sides and the popups left over.
class LibraryTransfer : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Only named here and not created, so a test can tell whether the move made it. It lies
        // inside home and goes with it.
        target = home.getChildFile("Elsewhere").getChildFile("Brevonix 4");
    }

    // A library of audio files in nested folders, a picture, a text and an empty folder.
    void makeTree()
    {
        // These files hold plain text under audio extensions, which is enough for a move that goes
        // by file and never has to decode them.
        write(music.getChildFile("Factory Samples/kick.wav"), "kick");
        write(music.getChildFile("Imported Samples/Pack A/snare.wav"), "snare");
        write(music.getChildFile("Imported Samples/Pack A/cover.png"), "png");
        write(music.getChildFile("Exported Loops/loop.aif"), "loop");
        // The text, the picture and the empty folder are no audio, so a move has to leave them
        // where they are.
        write(music.getChildFile("notes.txt"), "text");
        music.getChildFile("Empty").createDirectory();
    }

    static void write(const juce::File& f, const juce::String& text)
    {
        // A failing ASSERT leaves just this helper, not the calling test. The function is static
        // so that lambdas without a capture can call it.
        ASSERT_TRUE(f.getParentDirectory().createDirectory());
        ASSERT_TRUE(f.replaceWithText(text));
    }

    // Answers the newest popup after checking its type, so a popup that appears out of turn fails
    // here instead of receiving an answer meant for another.
    void answer(KXPopupType type, int result)
    {
        auto& popups = manager->getPopupController();
        const auto* p = popups.getNewestPopup();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->type, type);
        popups.answer(p->id, result);
    }

    void waitForPool()
    {
        // Waits up to 5 seconds (1000 times 5 ms) without running the message loop, so whatever
        // the job posted to the message thread is still queued when this returns.
        for (int i = 0; i < 1000 && manager->getPool().getNumJobs() > 0; ++i)
            juce::Thread::sleep(5);
    }

    // Runs the transfer's messages until its popup is gone and the clean-up has run.
    void settle()
    {
        // Up to 500 rounds of 30 ms, about 15 seconds. Both conditions are needed: the popup can
        // be gone while a job is still working on the files, and the pool can be empty while the
        // message that closes the popup is still queued.
        for (int i = 0; i < 500; ++i)
        {
            deliverQueued();
            const auto types = popupTypes();
            if (std::find(types.begin(), types.end(), KXPopupType::transferringLibrary) == types.end() &&
                manager->getPool().getNumJobs() == 0)
                break;
        }
        waitForPool();
    }

    // Whether the sample library's index names the path (it stores text as plain UTF-8).
    bool indexMentions(const juce::File& folder)
    {
        // The index is read after waitForSaves, so that a save still under way cannot leave an
        // older state on the disk.
        EXPECT_TRUE(samples().waitForSaves());
        juce::MemoryBlock index;
        EXPECT_TRUE(appData.getChildFile(kx::SampleLibraryIndexFileName).loadFileAsData(index));
        // Built from pointer and size because the index is binary: a zero byte in it would end a
        // plain C string before the search reached the path.
        const std::string bytes(static_cast<const char*>(index.getData()), index.getSize());
        return bytes.find(folder.getFullPathName().toStdString()) != std::string::npos;
    }

    // Asks for the folder anew on each call, so it shows the switch as soon as it has happened.
    juce::File library() const { return KXLibraryLocations::get().getLibraryFolder(); }

    std::vector<juce::String> audioUnder(const juce::File& folder) const
    {
        std::vector<juce::String> names;
        // Searches all levels, and the pattern leaves out pictures and texts. A folder that does
        // not exist gives an empty list, which is why tests can use this on a target that was
        // never made.
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, true, "*.wav;*.aif"))
            names.push_back(f.getRelativePathFrom(folder).replaceCharacter('\\', '/'));
        // The file system gives no fixed order, so the names are sorted to be comparable with
        // allAudio.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay in sorted order with forward slashes, because audioUnder returns its names that
    // way and the vectors are compared element by element.
    const std::vector<juce::String> allAudio{"Exported Loops/loop.aif", "Factory Samples/kick.wav",
                                             "Imported Samples/Pack A/snare.wav"};
    juce::File target;
};
} // namespace

TEST_F(LibraryTransfer, MovesEveryAudioFileKeepingTheTreeAndSwitches)
{
    makeTree();
    const auto favourite = music.getChildFile("Imported Samples/Pack A/snare.wav");
    // Set before the move, so that the favourites hold the old path and the move has to rewrite
    // it.
    samples().setFavorite(vek::File(favourite), true);
    int told = 0;
    // Counts the calls, as the callback should come once for the whole move and not once for each
    // file.
    samples().onLibraryPathChanged = [&told] { ++told; };

    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    // The confirmation has gone and the progress popup is the only one pending. No messages have
    // run since the answer, so the move cannot have finished yet.
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::transferringLibrary});
    settle();

    EXPECT_EQ(library(), target);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(audioUnder(target), allAudio);
    EXPECT_EQ(target.getChildFile("Imported Samples/Pack A/snare.wav").loadFileAsString(), "snare");
    EXPECT_TRUE(audioUnder(music).empty()) << "the old files go once the library has switched";
    EXPECT_TRUE(music.getChildFile("Imported Samples/Pack A/cover.png").existsAsFile());
    EXPECT_TRUE(music.getChildFile("notes.txt").existsAsFile());
    EXPECT_TRUE(music.getChildFile("Empty").isDirectory());
    EXPECT_EQ(samples().transferProgress, 1.0);

    // The favourite follows its file; the index keeps the new place.
    EXPECT_EQ(samples().favorites.count(vek::File(target.getChildFile("Imported Samples/Pack A/snare.wav"))), 1u);
    // The old path must be gone as well. Adding the new path alone would leave a favourite for a
    // file that no longer exists.
    EXPECT_EQ(samples().favorites.count(vek::File(favourite)), 0u);
    EXPECT_TRUE(indexMentions(target));
}

TEST_F(LibraryTransfer, ALoadedTrackNamesItsSampleAtTheNewPlace)
{
    makeTree();
    // Unlike the text files of makeTree this is a real WAV file, since a track has to decode it.
    const auto loaded = music.getChildFile("Factory Samples/loaded.wav");
    juce::AudioBuffer<float> audio(1, 4800);
    // 4800 frames at 48000 Hz make a tenth of a second of mono sine at half of full scale.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, 0.5f * std::sin(0.05f * (float)i));
    sample_test::writeWav(loaded, audio, 48000.0, 16);
    // The load finishes through queued messages, so the loop below runs them for up to 200 rounds
    // of 30 ms.
    ASSERT_TRUE(samples().loadSampleIntoTrack(vek::File(loaded), 2, false, false, true));
    for (int i = 0; i < 200 && !track(2).getSample().isLoaded(); ++i)
        deliverQueued();
    ASSERT_TRUE(track(2).getSample().isLoaded());

    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    settle();
    ASSERT_EQ(library(), target);
    ASSERT_FALSE(loaded.exists());

    // The sound stays; the file the track names is the moved one, and a preset saved now finds it.
    EXPECT_TRUE(track(2).getSample().isLoaded());
    EXPECT_EQ(track(2).getSample().getFile().file, target.getChildFile("Factory Samples/loaded.wav"));
    ASSERT_TRUE(presets().savePreset("UAfter The Move", {}, false));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(presets().getPresetFile("UAfter The Move").loadFileAsData(bytes));
    // The stream reads from the block without copying it, so bytes has to outlive both the stream
    // and the reader.
    juce::MemoryInputStream in(bytes, false);
    const vek::Reader preset(in);
    using namespace vek::literals;
    // The preset stores the sample's path relative to the library folder, which is target by now.
    EXPECT_EQ(preset.object(vek::indexedKey("track", 2)).readStringProperty("sample"_key, {}),
              "Factory Samples/loaded.wav");
}

// Undo steps and snapshots taken before the move name the moved files: an undo after the move loads
// the sample from the new place, and a recall and its undo go on as before.
TEST_F(LibraryTransfer, UndoStepsAndSnapshotsNameTheSampleAtTheNewPlace)
{
    makeTree();
    const auto loaded = music.getChildFile("Factory Samples/loaded.wav");
    const auto movedFile = target.getChildFile("Factory Samples/loaded.wav");
    juce::AudioBuffer<float> audio(1, 4800);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample(0, i, 0.5f * std::sin(0.05f * (float)i));
    sample_test::writeWav(loaded, audio, 48000.0, 16);
    // Runs messages until track 2 has its sound or about 6 seconds have passed, and returns the
    // outcome so that each caller can assert it.
    auto waitForLoad = [&]
    {
        for (int i = 0; i < 200 && !track(2).getSample().isLoaded(); ++i)
            deliverQueued();
        return track(2).getSample().isLoaded();
    };
    ASSERT_TRUE(samples().loadSampleIntoTrack(vek::File(loaded), 2, false, false, true));
    ASSERT_TRUE(waitForLoad());

    auto& actions = manager->getActionManager();
    // Snapshot 5 is taken while the sample is loaded, and the clear below becomes an undo step.
    // Both are made before the move, so at this point they name the old file.
    actions.saveSnapshot(5);
    actions.startAction();
    track(2).getSample().clearFile();
    actions.endAction();
    deliverQueued();
    ASSERT_FALSE(track(2).getSample().isLoaded());

    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    settle();
    ASSERT_EQ(library(), target);
    ASSERT_FALSE(loaded.exists());

    // Goes through the whole history and checks only that the old path is absent, so records that
    // name no file or a different one pass as well.
    for (int i = 0; i < KXActionManager::historySize; ++i)
        EXPECT_NE(actions.getHistoryRecord(i).tracks[2].sampleFile.file, loaded) << "history record " << i;
    EXPECT_EQ(actions.snapshotRecord(5)->tracks[2].sampleFile.file, movedFile);

    // The recall keeps the running sounds; undoing it and then the clear brings the sample back.
    actions.loadSnapshot(5);
    EXPECT_FALSE(track(2).getSample().isLoaded());
    // The first undo takes back the recall, the second the clear. The second has to load from the
    // path rewritten by the move, as the old file no longer exists.
    actions.undo();
    actions.undo();
    ASSERT_TRUE(waitForLoad());
    EXPECT_EQ(track(2).getSample().getFile().file, movedFile);
    const auto types = popupTypes();
    // A load that had looked in the old place would have reported the sample as missing.
    EXPECT_EQ(std::count(types.begin(), types.end(), KXPopupType::missingSamples), 0);
}

TEST_F(LibraryTransfer, CancelAfterTheLastCopyKeepsTheSourcesAndTheOldPlace)
{
    makeTree();
    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);

    // The job finishes its copies before the user's cancel is handled.
    waitForPool();
    // waitForPool ran no messages, so the popup is still up although the copying is over. The
    // cancel is therefore handled ahead of the job's queued result and has to win.
    answer(KXPopupType::transferringLibrary, KXPopupResult::cancel);
    settle();

    EXPECT_EQ(library(), music);
    EXPECT_EQ(audioUnder(music), allAudio);
    EXPECT_TRUE(audioUnder(target).empty()) << "the copies are taken back";
    EXPECT_TRUE(popupTypes().empty());
}

TEST_F(LibraryTransfer, CancelWhileCopyingKeepsTheSourcesAndTheOldPlace)
{
    // 200 files keep the job busy so that the cancel can meet it in the middle. The checks hold
    // wherever the cancel falls, so the test does not depend on timing.
    for (int i = 0; i < 200; ++i)
        write(music.getChildFile("Factory Samples/s" + juce::String(i) + ".wav"), juce::String(i));
    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    answer(KXPopupType::transferringLibrary, KXPopupResult::cancel);
    settle();

    EXPECT_EQ(library(), music);
    EXPECT_EQ(audioUnder(music).size(), 200u);
    EXPECT_TRUE(audioUnder(target).empty());
}

TEST_F(LibraryTransfer, AFailingCopyKeepsEverythingAndSaysSo)
{
    // One way to make the copy of kick.wav fail: blockTarget gets the path where that copy should
    // go and puts an obstacle there before the move starts.
    struct Case
    {
        const char* name;
        std::function<void(const juce::File&)> blockTarget;
    };
    const std::vector<Case> cases{
        {"a folder where a file should go", [](const juce::File& t) { t.createDirectory(); }},
        {"a different file already there", [](const juce::File& t) { write(t, "someone else's kick"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the obstacle of the case before. makeTree then writes the sources again, so each
        // case starts from the same tree.
        target.deleteRecursively();
        makeTree();
        c.blockTarget(target.getChildFile("Factory Samples/kick.wav"));

        samples().setLibraryPath(target);
        answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
        settle();

        EXPECT_EQ(library(), music);
        EXPECT_EQ(audioUnder(music), allAudio);
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::libraryLocationError});
        // The snare must be absent whether it was copied before the failure and taken back or was
        // not reached at all.
        EXPECT_FALSE(target.getChildFile("Imported Samples/Pack A/snare.wav").exists());
        // False in the folder case, so the text is compared just where a file was in the way. It
        // shows that taking the copies back does not touch a file the move did not write.
        if (target.getChildFile("Factory Samples/kick.wav").existsAsFile())
            EXPECT_EQ(target.getChildFile("Factory Samples/kick.wav").loadFileAsString(), "someone else's kick");
        // The next case compares the whole popup list, so the error of this one has to go first.
        dismissPopups();
    }
}

TEST_F(LibraryTransfer, TheSameFileAlreadyThereCountsAsMoved)
{
    makeTree();
    // The same text that makeTree writes to the source. With equal content the move goes on and
    // removes the source; different content at this place makes it fail.
    write(target.getChildFile("Factory Samples/kick.wav"), "kick");
    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    settle();

    EXPECT_EQ(library(), target);
    EXPECT_EQ(audioUnder(target), allAudio);
    EXPECT_TRUE(audioUnder(music).empty());
}

TEST_F(LibraryTransfer, AnswersOtherThanYesMoveNothing)
{
    makeTree();

    // Naming the current folder asks nothing, even when the path differs in letter case.
    samples().setLibraryPath(juce::File(music.getFullPathName().toUpperCase()));
    EXPECT_TRUE(popupTypes().empty()) << "the current folder in other letter case";

    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::no);
    // The answer no must not even create the folder.
    EXPECT_FALSE(target.exists());

    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::cancel);
    settle();
    // Cancel at the confirmation differs from no: the two standard folders are made in the target,
    // but nothing is copied and the library stays where it was.
    EXPECT_TRUE(target.getChildFile(kx::ImportedSamplesFolderName).isDirectory());
    EXPECT_TRUE(target.getChildFile(kx::ExportedLoopsFolderName).isDirectory());
    EXPECT_TRUE(audioUnder(target).empty());
    EXPECT_EQ(library(), music);
    EXPECT_EQ(audioUnder(music), allAudio);
}

TEST_F(LibraryTransfer, AnEmptyLibrarySwitchesAtOnceAndBackToTheDefault)
{
    // makeTree was not called, so there is no audio to copy and the switch itself is all there is
    // to check.
    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    settle();
    EXPECT_EQ(library(), target);
    EXPECT_TRUE(indexMentions(target));

    // music is the default folder here because the fixture's override says so.
    samples().setLibraryPath(music);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    settle();
    EXPECT_EQ(library(), music);
    EXPECT_FALSE(indexMentions(target));
}

TEST_F(LibraryTransfer, AFolderThatCannotBeMadeIsRefused)
{
    // A plain file stands where a parent folder is needed, so the target's folder cannot be
    // created.
    write(home.getChildFile("file"), "x");
    samples().setLibraryPath(home.getChildFile("file").getChildFile("Brevonix 4"));
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    // Checked without settle(): the refusal has to come while the answer is being handled, before
    // a job or a message could run.
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::libraryLocationError});
    EXPECT_EQ(library(), music);
}

// A copy that hangs (a named pipe stands for a file on a stale network mount: reading it waits for a
// writer) holds up neither the instrument's teardown nor anything after it: the transfer is left
// behind and ends by itself once the read returns.
TEST_F(LibraryTransfer, ACopyThatHangsNeverHoldsUpTeardown)
{
    makeTree();
    // The audio extension makes the move pick the pipe up like any other sample.
    const testing_support::NamedPipe pipe(music.getChildFile("Imported Samples/stuck.wav"));
    ASSERT_TRUE(pipe.wasMade());

    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    // The copy job reaches the pipe and waits in its open (the other files are a few bytes).
    ASSERT_GT(manager->getPool().getNumJobs(), 0);
    // Gives the job time to reach the pipe. The counter read next belongs to the whole process, so
    // the test compares with its current value and not with zero.
    juce::Thread::sleep(300);
    const int before = vek::ThreadPool::getNumLeftBehind();

    // The watchdog opens the pipe's other end if teardown hangs.
    testing_support::Watchdog watchdog([&] { pipe.release(); });
    destroy();
    ASSERT_TRUE(watchdog.returned()) << "teardown waited for the stuck copy";
    // One more than before: the job stuck in the pipe was handed over and not waited for.
    EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before + 1);

    ASSERT_TRUE(pipe.release());
    // The count falls back once the read has returned and the job has ended, so the files checked
    // below no longer change.
    EXPECT_TRUE(sample_test::waitUntil([&] { return vek::ThreadPool::getNumLeftBehind() == before; }, 20000));
    EXPECT_TRUE(music.getChildFile("Factory Samples/kick.wav").existsAsFile()) << "the sources stay";
    EXPECT_TRUE(audioUnder(target).empty()) << "the job left behind takes its copies back";
}

// The user's cancel while a copy hangs returns at once: the job takes its copies back when the read
// returns, and no other move starts before it has.
TEST_F(LibraryTransfer, CancelWhileACopyHangsReturnsAtOnce)
{
    makeTree();
    const testing_support::NamedPipe pipe(music.getChildFile("Imported Samples/stuck.wav"));
    ASSERT_TRUE(pipe.wasMade());

    samples().setLibraryPath(target);
    answer(KXPopupType::confirmTransferLibrary, KXPopupResult::yes);
    juce::Thread::sleep(300);
    {
        // Frees the pipe if the cancel blocks, so a failure ends the test instead of hanging it.
        // The inner block ends the watchdog before the test goes on with the pipe still held.
        testing_support::Watchdog watchdog([&] { pipe.release(); }, 1000);
        answer(KXPopupType::transferringLibrary, KXPopupResult::cancel);
        ASSERT_TRUE(watchdog.returned()) << "the cancel waited for the stuck copy";
    }
    EXPECT_TRUE(popupTypes().empty()) << "a cancel by the user is no failure";
    // A second move would put up its confirmation at once, so an empty popup list shows that the
    // request was turned down.
    samples().setLibraryPath(home.getChildFile("Third"));
    EXPECT_TRUE(popupTypes().empty()) << "no second move while the first one's job still runs";

    ASSERT_TRUE(pipe.release());
    settle();
    EXPECT_EQ(library(), music);
    EXPECT_TRUE(audioUnder(target).empty()) << "the copies are taken back";
    // The pipe lies in Imported Samples, so this is the source file of the snare, which must still
    // hold its text.
    EXPECT_EQ(pipe.file.getParentDirectory().getChildFile("Pack A/snare.wav").loadFileAsString(), "snare");
    EXPECT_TRUE(popupTypes().empty());

    // Once the job has gone, another move may start.
    samples().setLibraryPath(home.getChildFile("Third"));
    // The same request that was turned down above now gets its confirmation. It stays unanswered,
    // so no move starts.
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::confirmTransferLibrary});
}

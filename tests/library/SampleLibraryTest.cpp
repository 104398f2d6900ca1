// The sample library index, the user's collections, and loading sample files into tracks.
#include "library/LibraryTestSupport.h"

#include <thread>

#include "engine/SampleTestAudio.h"
#include "library/KXIndexDocument.h"
#include "support/documents/Documents.h"
#include "testing/AllocationCounter.h"

using namespace library_testing;

namespace
{
// Records the name of each listener callback in the order it arrives, so a test can compare both
// which events were sent and their order.
struct SampleEvents : KXSampleManager::Listener
{
    void browserFolderChanged() override { events.push_back("browserFolder"); }
    void userSamplesChanged() override { events.push_back("user"); }
    void favoritesChanged() override { events.push_back("favorites"); }
    void directoriesChanged() override { events.push_back("directories"); }
    // Hands over the events so far and leaves the list empty, so each check covers only what
    // happened since the one before it.
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

// The bytes of a document element, built by hand so the test states the layout itself.
struct Bytes
{
    // Appends the low `width` bytes of v, lowest byte first: le(0x76D28A1A, 4) gives 1A 8A D2 76.
    void le(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void text(const juce::String& s) // compact length, then UTF-8
    {
        const auto n = s.getNumBytesAsUTF8();
        // The length is written as one byte, so a test path of 256 bytes or more would give a
        // wrong expectation instead of a wrong index.
        jassert(n < 256);
        b.push_back(1);
        b.push_back(static_cast<uint8_t>(n));
        b.insert(b.end(), s.toRawUTF8(), s.toRawUTF8() + n);
    }
    // One list element: four bytes of id, the byte 32, the payload's size in eight bytes, then the
    // strings. A single 10-character ASCII path makes a payload of 12 bytes and an element of 25.
    void sequence(uint32_t id, const juce::StringArray& items)
    {
        // Built on its own first, because its size in bytes has to be written before it.
        Bytes payload;
        for (const auto& s : items)
            payload.text(s);
        le(id, 4);
        b.push_back(32);
        le(payload.b.size(), 8);
        b.insert(b.end(), payload.b.begin(), payload.b.end());
    }
    std::vector<uint8_t> b;
};

vek::File fileAt(const juce::File& f)
{
    return vek::File(f);
}
} // namespace

// Adds an event recorder and small file helpers to the library fixture, for tests of the index and
// the collections.
class SampleLibrary : public LibraryFixture
{
protected:
    void SetUp() override
    {
        // The base class comes first: samples() is needed to register the recorder.
        LibraryFixture::SetUp();
        samples().listeners.add(&sampleEvents);
    }
    void TearDown() override
    {
        // Mirrors SetUp: the recorder is taken off while samples() can still be used, before the
        // base class cleans up.
        samples().listeners.remove(&sampleEvents);
        LibraryFixture::TearDown();
    }

    // Makes a file together with its parent folders. Its content is not audio, which is enough for
    // tests that only list the file; tests that load one use writeAudio.
    juce::File makeFile(const juce::String& relative)
    {
        auto f = home.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText("x");
        return f;
    }

    juce::File indexFile() const { return appData.getChildFile("slibrary.kxb"); }

    SampleEvents sampleEvents;
};

// Compares the saved index byte for byte with a layout built by hand, then checks that a rebuilt
// instrument reads the same content. A change to the file format has to show up here, even if
// reading and writing still agree with each other.
TEST_F(SampleLibrary, IndexGoldenBytesAndReadBack)
{
    const auto kick = makeFile("Loose/kick.wav");
    const auto snare = makeFile("Loose/snare.wav");
    const auto folder = home.getChildFile("Folder");
    ASSERT_TRUE(folder.createDirectory());
    const auto elsewhere = home.getChildFile("Elsewhere");
    // Anything but the default folder, so that the index has to contain "path".
    KXLibraryLocations::get().setLibraryFolder(elsewhere);

    // Added in the reverse of the expected order, so the sequence below can only match if the
    // saved list is sorted.
    samples().addToUserSamples(fileAt(snare));
    samples().addToUserSamples(fileAt(kick));
    samples().setFavorite(fileAt(snare), true);
    samples().addDirectory(fileAt(folder));
    // The file may be read only after the queued saves are written.
    ASSERT_TRUE(samples().waitForSaves());

    Bytes body;
    body.le(0x76D28A1A, 4); // stateVersion: u8 1
    body.b.insert(body.b.end(), {16, 1, 2, 1});
    body.le(0x84874D36, 4); // path: string
    body.b.push_back(17);
    // The size covers the two bytes that text() puts before the characters and the characters
    // themselves, but not the byte 16 that follows the size.
    body.le(2 + elsewhere.getFullPathName().getNumBytesAsUTF8(), 4);
    body.b.push_back(16);
    body.text(elsewhere.getFullPathName());
    body.sequence(0x60785EF2, {kick.getFullPathName(), snare.getFullPathName()}); // user, in natural order
    body.sequence(0xFFC79A1A, {snare.getFullPathName()});                         // favorites
    body.sequence(0x7F74529C, {folder.getFullPathName()});                        // directories

    // The header takes 4 + 4 + 1 + 8 + 1 = 18 bytes, and the size in it counts only the body. The
    // test of a damaged index relies on the same 18 to find its cut.
    Bytes expected;
    expected.b = {'k', 'x', 's', 't'};
    expected.le(0, 4);
    expected.b.push_back(0);
    expected.le(body.b.size(), 8);
    expected.b.push_back(vek::SerializationV2Detail::headerChecksum(0, 0, body.b.size()));
    expected.b.insert(expected.b.end(), body.b.begin(), body.b.end());

    juce::MemoryBlock written;
    ASSERT_TRUE(indexFile().loadFileAsData(written));
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(written.getData()),
                                   static_cast<const uint8_t*>(written.getData()) + written.getSize()),
              expected.b);

    // A new instrument reads it back; the library folder comes from "path".
    destroy();
    // The locations outlive the instrument, so the folder is moved away first; otherwise the check
    // after build() would pass without anything having been read.
    KXLibraryLocations::get().setLibraryFolder(music);
    build();
    EXPECT_EQ(KXLibraryLocations::get().getLibraryFolder(), elsewhere);
    EXPECT_EQ(samples().userSamples.size(), 2u);
    EXPECT_EQ(samples().favorites.count(fileAt(snare)), 1u);
    ASSERT_EQ(samples().directories.size(), 1u);
    EXPECT_EQ(samples().directories[0].file, folder);

    // Files gone from disk are left out of the next save; the default folder, in any letter case,
    // is written without "path".
    snare.deleteFile();
    KXLibraryLocations::get().setLibraryFolder(juce::File(music.getFullPathName().toUpperCase()));
    // Neither deleting the file nor changing the folder is relied on to save, so the save is asked
    // for here.
    samples().saveContent();
    ASSERT_TRUE(samples().waitForSaves());
    destroy();
    build();
    EXPECT_EQ(KXLibraryLocations::get().getLibraryFolder(), music);
    // Only the kick is left. The snare was the one favourite, so that list comes back empty.
    EXPECT_EQ(samples().userSamples.size(), 1u);
    EXPECT_TRUE(samples().favorites.empty());
}

// Checks what a read does with a file that ends too early and with one that lacks its version.
// Both times the collections in memory are filled beforehand, so "kept" and "emptied" can be told
// apart.
TEST_F(SampleLibrary, ADamagedIndexKeepsWhatCouldBeRead)
{
    const auto kick = makeFile("Loose/kick.wav");
    const auto folder = home.getChildFile("Folder");
    ASSERT_TRUE(folder.createDirectory());
    samples().addToUserSamples(fileAt(kick));
    samples().setFavorite(fileAt(kick), true);
    samples().addDirectory(fileAt(folder));
    ASSERT_TRUE(samples().waitForSaves());

    // Cut inside "favorites": the user samples are read, the favourites emptied, the folders kept.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(indexFile().loadFileAsData(bytes));
    // Header, "stateVersion" and "user" with its one path come first.
    const auto favoritesAt = 18 + 8 + 13 + 2 + (int)kick.getFullPathName().getNumBytesAsUTF8();
    // The offset adds the 18-byte header, 8 bytes of "stateVersion", 13 bytes before the "user"
    // payload, 2 before the path, and the path. Three more bytes end the file inside the four-byte
    // id of "favorites", so "directories" is missing as well and its entry can only come from
    // memory.
    ASSERT_TRUE(indexFile().replaceWithData(bytes.getData(), (size_t)favoritesAt + 3));

    samples().updateContent();
    EXPECT_EQ(samples().userSamples.size(), 1u);
    EXPECT_TRUE(samples().favorites.empty());
    EXPECT_EQ(samples().directories.size(), 1u);

    // Without "stateVersion" nothing is taken.
    ASSERT_TRUE(vek::writeDocumentFile(indexFile(),
                                       [](vek::Writer& w) {
                                           // Writes a "user" list without supplying any path. Had
                                           // it been taken, the one user sample checked below
                                           // would be gone.
                                           w.writeStringSetArray(vek::key("user"), [](juce::String&)
                                                                 { return std::make_pair(false, false); });
                                       }));
    samples().updateContent();
    EXPECT_EQ(samples().userSamples.size(), 1u);
}

TEST_F(SampleLibrary, UserSamplesComeOnlyFromOutsideTheLibraryAndTheUserFolders)
{
    const auto drums = home.getChildFile("Drums");
    ASSERT_TRUE(drums.createDirectory());
    samples().addDirectory(fileAt(drums));
    // Adding a folder also turns the browser to the user folders, and the event for the list comes
    // before the one for the browser.
    EXPECT_EQ(samples().browserFolder, KXSampleManager::UserFolder);
    EXPECT_EQ(sampleEvents.take(), (std::vector<std::string>{"directories", "browserFolder"}));

    samples().addToUserSamples(fileAt(makeFile("Drums/kick.wav")));
    samples().addToUserSamples(fileAt(makeFile("Drums2/kick.wav"))); // a text prefix of the folder's path
    samples().addToUserSamples(fileAt(makeFile("Music/Brevonix 4/Factory Samples/hat.wav")));
    EXPECT_TRUE(samples().userSamples.empty());

    const auto loose = makeFile("Loose/Snare.wav");
    samples().addToUserSamples(fileAt(loose));
    // The second call with the same file must neither add an entry nor send an event.
    samples().addToUserSamples(fileAt(loose));
    EXPECT_EQ(samples().userSamples.size(), 1u);
    // One event for all the additions since the last take: refused files and the repeated one send
    // nothing.
    EXPECT_EQ(sampleEvents.take(), (std::vector<std::string>{"user"}));

    // Paths that differ in letter case are one entry.
    samples().setFavorite(fileAt(loose), true);
    samples().setFavorite(fileAt(juce::File(loose.getFullPathName().toLowerCase())), true);
    EXPECT_EQ(samples().favorites.size(), 1u);

    // Removing a user sample also takes away its favourite mark, so no mark is left for a file
    // that is no longer listed.
    samples().removeFromUserSamples(fileAt(loose));
    EXPECT_TRUE(samples().favorites.empty());
    // These are all the events of the two setFavorite calls and the removal together.
    EXPECT_EQ(sampleEvents.take(), (std::vector<std::string>{"favorites", "user"}));

    // The browser shows the favourites, not the folder about to be removed; the removal still
    // turns it back to All.
    samples().setBrowserFolder(KXSampleManager::Favorite, {});
    samples().removeDirectory(fileAt(drums));
    EXPECT_EQ(samples().browserFolder, KXSampleManager::All);
    EXPECT_TRUE(samples().directories.empty());
}

// Loads real audio files into tracks. Loading finishes later than the call that asks for it, so
// these tests wait for a condition, or for all work to end when nothing is expected to change.
class SampleLoading : public SampleLibrary
{
protected:
    // Writes a WAV with a 64-sample impulse, whatever the extension in the name, and creates the
    // folders it needs.
    juce::File writeAudio(const juce::String& relative)
    {
        auto f = home.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        return sample_test::writeWav(f, sample_test::impulse(64));
    }

    juce::File fileOf(int t) { return track(t).getSample().getFile().file; }

    // Asks for the file and waits until the track both names it and has finished loading it. The
    // last flag asks for a popup if the file is missing. False means that the wait ran out.
    bool loadAndWait(int t, const juce::File& f)
    {
        samples().loadSampleIntoTrack(fileAt(f), (uint8_t)t, false, false, true);
        return sample_test::waitUntil([&] { return fileOf(t) == f && track(t).getSample().isLoaded(); });
    }

    // Waits until the track holds a file other than the one given.
    juce::File waitForOtherThan(int t, const juce::File& f)
    {
        // The result is not looked at: if the wait runs out, the old file is returned and the
        // caller's comparison fails.
        sample_test::waitUntil([&] { return fileOf(t) != f && track(t).getSample().isLoaded(); });
        return fileOf(t);
    }

    // For checks that something did not happen, where there is no condition to wait for. First the
    // pool has to run out of jobs, then the message loop runs for 30 ms to deliver what those jobs
    // posted.
    void settle()
    {
        sample_test::waitUntil([this] { return manager->getPool().getNumJobs() == 0; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }
};

TEST_F(SampleLoading, RandomPicksAnotherFileOfTheSameFolder)
{
    juce::Array<juce::File> folder;
    for (auto name : {"a.wav", "b.wav", "c.wav", "d.wav"})
        folder.add(writeAudio(juce::String("Kit/") + name));
    // Sits in the same folder but is missing from the list of expected files, so picking it would
    // fail the test.
    writeAudio("Kit/notes.txt").replaceWithText("not audio");
    ASSERT_TRUE(loadAndWait(0, folder[0]));

    auto current = folder[0];
    // Each round must leave the current file, so one lucky pick is not enough to pass.
    for (int i = 0; i < 6; ++i)
    {
        samples().randomizeTrackSample(0, false);
        const auto next = waitForOtherThan(0, current);
        EXPECT_NE(next, current);
        EXPECT_TRUE(folder.contains(next));
        current = next;
    }

    // A locked sample, or a folder that holds only the current file, stays.
    track(0).sampleLock = true;
    samples().randomizeTrackSample(0, false);
    settle();
    EXPECT_EQ(fileOf(0), current);
    track(0).sampleLock = false;

    const auto alone = writeAudio("Alone/only.wav");
    ASSERT_TRUE(loadAndWait(1, alone));
    samples().randomizeTrackSample(1, false);
    settle();
    EXPECT_EQ(fileOf(1), alone);
}

TEST_F(SampleLoading, ARandomSampleAskedOnTheAudioThreadIsLoadedByTheMessageThread)
{
    const auto a = writeAudio("Kit/a.wav");
    writeAudio("Kit/b.wav");
    ASSERT_TRUE(loadAndWait(2, a));

    // Starts at 1 so that the check for 0 fails if the thread never stores its count.
    size_t allocations = 1;
    std::thread audio(
        [&]
        {
            testing_support::ScopedAllocationCount count;
            samples().randomizeTrackSample(2, true);
            samples().randomizeTrackSample(2, true); // joins the one already waiting
            // Read while the counter is still in scope, after both requests, so it covers them and
            // nothing of the thread's start.
            allocations = count.count();
        });
    audio.join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(fileOf(2), a); // nothing happened on that thread

    // The folder holds only two files, so the random pick can only be the other one.
    EXPECT_EQ(waitForOtherThan(2, a), home.getChildFile("Kit/b.wav"));
}

TEST_F(SampleLoading, SteppingFollowsNaturalOrderAndWraps)
{
    // Natural order without regard to case is 1, 2, 10. Plain text order would put "Hit 10" before
    // "Hit 2" and the lower-case name last.
    for (auto name : {"Hit 10.wav", "Hit 2.wav", "hit 1.wav"})
        writeAudio(juce::String("Kit/") + name);
    const auto kit = home.getChildFile("Kit");
    ASSERT_TRUE(loadAndWait(0, kit.getChildFile("hit 1.wav")));

    // Starting from "hit 1", the third step goes past the end and comes back to the start.
    const char* forward[] = {"Hit 2.wav", "Hit 10.wav", "hit 1.wav"};
    for (auto name : forward)
    {
        const auto before = fileOf(0);
        samples().stepTrackSample(0, 1);
        EXPECT_EQ(waitForOtherThan(0, before), kit.getChildFile(name));
    }

    samples().stepTrackSample(0, -1); // from the first back to the last
    EXPECT_EQ(waitForOtherThan(0, kit.getChildFile("hit 1.wav")), kit.getChildFile("Hit 10.wav"));

    track(0).sampleLock = true; // stepping ignores the lock
    samples().stepTrackSample(0, -1);
    EXPECT_EQ(waitForOtherThan(0, kit.getChildFile("Hit 10.wav")), kit.getChildFile("Hit 2.wav"));
}

// File i goes to track index (7 + i) % 8: f1 lands on 0 and f8 on 7 again, replacing f0.
TEST_F(SampleLoading, DroppedFilesGoOntoConsecutiveTracksAndWrap)
{
    juce::StringArray paths;
    for (int i = 0; i < 10; ++i)
        paths.add(writeAudio("Drop/f" + juce::String(i) + ".wav").getFullPathName());
    paths.set(3, "relative/f3.wav"); // skipped; its track keeps its place

    samples().loadDroppedSamples(paths, 7, true);
    // Tracks 7 and 0 are each given two files, so only the state after all the loading is checked;
    // an earlier look could still find the first of the two.
    settle();

    // Index 7 gets f0 then f8, index 0 f1 then f9, index 1 f2, index 2 nothing (f3 was skipped).
    const std::pair<int, const char*> expected[] = {
        {7, "f8.wav"}, {0, "f9.wav"}, {1, "f2.wav"}, {3, "f4.wav"}, {6, "f7.wav"}};
    for (const auto& [t, name] : expected)
        EXPECT_EQ(fileOf(t), home.getChildFile("Drop").getChildFile(name)) << "track index " << t;
    EXPECT_EQ(fileOf(2), juce::File());

    // Files from outside the library, loaded as the user's own, joined the user samples once loaded.
    EXPECT_EQ(samples().userSamples.count(fileAt(home.getChildFile("Drop/f9.wav"))), 1u);
}

TEST_F(SampleLoading, AMissingFileIsReportedOnlyWhenAsked)
{
    // The last flag is off, so the failure shows only in the return value.
    EXPECT_FALSE(
        samples().loadSampleIntoTrack(fileAt(home.getChildFile("nothing.wav")), 0, false, false, false));
    EXPECT_TRUE(popupTypes().empty());
    EXPECT_FALSE(samples().loadSampleIntoTrack(fileAt(home), 0, false, false, true)); // a folder
    EXPECT_EQ(popupTypes(), (std::vector<KXPopupType>{KXPopupType::missingSamples}));

    // Picked in the browser: loads, but is not the user's own.
    const auto picked = writeAudio("Picked/p.wav");
    ASSERT_TRUE(loadAndWait(0, picked));
    // Gives a wrong entry the time to appear; user samples are added only after the load.
    settle();
    EXPECT_TRUE(samples().userSamples.empty());
}

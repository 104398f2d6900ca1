// The factory sound set's download and install, served by a local HTTP server on 127.0.0.1 under the
// real path (with its "+" characters), as the first-run prompt starts it.

#include "library/PackTestSupport.h"

#include "library/KXPackArchive.h"
#include "state/KXAppSettings.h"
#include "support/DecodedAudio.h"
#include "support/ThreadPool.h"
#include "support/tables/KXTextTables.h"
#include "testing/LocalHttpServer.h"
#include "testing/StuckCalls.h"

#include <nettle/sha2.h>

using namespace library_testing;

namespace
{
// Gives 64 hex digits in lower case: the group size of 0 keeps spaces out, so the text can be used
// directly as the expected digest in the settings.
juce::String sha256Hex(const juce::MemoryBlock& bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.getSize(), static_cast<const uint8_t*>(bytes.getData()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
    return juce::String::toHexString(digest, SHA256_DIGEST_SIZE, 0);
}

// Runs real imports against a server inside the test process, starting from a library that already
// holds factory content. A test serves an archive, starts an import, waits for the jobs and then
// looks at the files, the popups and the recorded results. On failure the files must equal the
// snapshot taken at setup.
class FactoryDownload : public PackFixture
{
protected:
    void SetUp() override
    {
        PackFixture::SetUp();
        ASSERT_TRUE(server.isRunning());
        presets().onFactoryImportFinished = [this](bool ok) { finished.push_back(ok); };

        // What a library holds before the download: a factory preset and a factory sample.
        writeSample(music.getChildFile("Factory Samples/Old Kick.wav"), 99);
        writePresetWithSamples(presetsFolder().getChildFile("Factory/Old Groove.kxp"),
                               {"Factory Samples/Old Kick.wav"});
        presets().updateContent();
        // Taken after the rescan, so it includes whatever that added to the factory folders and
        // not just the two files written above.
        oldContent = factoryContent();
    }

    void TearDown() override
    {
        // The settings object is shared by the whole process, so a host left in it would send a
        // later test to a server that is gone.
        auto& settings = KXAppSettings::instance();
        settings.factoryContentHost = {};
        settings.factoryContentSize = 0;
        settings.factoryContentSha256 = {};
        PackFixture::TearDown();
    }

    // A pack archive of three presets playing two samples, under the given author and name.
    juce::MemoryBlock makePack(const juce::String& author, const juce::String& name, int sampleLength = 2000)
    {
        // The library itself is the workshop: samples and user presets are written into it,
        // exported as a pack and removed again, so the factory content in oldContent is not
        // touched.
        for (int i = 0; i < 2; ++i)
            writeSample(music.getChildFile("Source/Hit " + juce::String(i) + ".wav"), i, 16, sampleLength);
        KXPackRecord record;
        record.name = name;
        record.author = author;
        for (int p = 0; p < 3; ++p)
        {
            const auto presetName = "Groove " + juce::String(p);
            writePresetWithSamples(presetsFolder().getChildFile("User/" + presetName + ".kxp"),
                                   {"Source/Hit 0.wav", "Source/Hit 1.wav"}, {(uint8_t)(p + 1), 0, 0},
                                   (uint8_t)(p + 1));
            // Preset keys start with a letter for their bank, U for user presets here and F for
            // factory presets in the checks.
            record.presets.insert("U" + presetName);
        }
        const auto archive = home.getChildFile("made.qzpack");
        // Starts at -1 so that a callback that never came differs from a failed export. The
        // callback holds a reference to this local, so the jobs have to finish before the function
        // returns.
        std::atomic<int> result{-1};
        presets().exportPackRecord(
            record, archive, [&result](bool ok) { result = ok ? 1 : 0; }, false);
        waitForJobs();
        EXPECT_EQ(result, 1);
        // Several tests expect no popup at all, so anything the export showed is cleared here.
        dismissPopups();

        juce::MemoryBlock bytes;
        EXPECT_TRUE(archive.loadFileAsData(bytes));
        archive.deleteFile();
        // With the source samples gone, an installed preset can find its sounds only in the
        // factory folder. The last rescan makes the manager forget the user presets too.
        music.getChildFile("Source").deleteRecursively();
        presetsFolder().getChildFile("User").deleteRecursively();
        presetsFolder().getChildFile("User").createDirectory();
        presets().updateContent();
        return bytes;
    }

    juce::MemoryBlock makeFactoryPack(int sampleLength = 2000)
    {
        // The install checks author and name against these constants; a pack made with any other
        // pair is turned down.
        return makePack(kx::FactoryPackAuthor, kx::FactoryPackName, sampleLength);
    }

    void startDownload(const juce::String& host, juce::int64 size = 0, const juce::String& sha256 = {})
    {
        // The import reads its source from the settings, so they are filled in before it starts.
        // With size and digest left at their defaults, neither is checked.
        auto& settings = KXAppSettings::instance();
        settings.factoryContentHost = host;
        settings.factoryContentSize = size;
        settings.factoryContentSha256 = sha256;
        // A fatal assertion leaves only this helper, not the test that called it, so the test goes
        // on and its own checks fail as well.
        ASSERT_TRUE(presets().importFactory(&presets().importProgress));
    }

    void download(const juce::String& host, juce::int64 size = 0, const juce::String& sha256 = {})
    {
        startDownload(host, size, sha256);
        waitForJobs();
    }

    std::map<juce::String, juce::String> factoryContent()
    {
        // Maps relative paths to content hashes. The prefix keeps a preset from overwriting a
        // sample with the same relative path, and comparing two such maps finds missing, added and
        // altered files at once.
        auto files = snapshot(music.getChildFile(kx::FactorySamplesFolderName));
        for (const auto& [path, hash] : snapshot(presetsFolder().getChildFile(kx::FactoryPresetsFolderName)))
            files["presets/" + path] = hash;
        return files;
    }

    bool hasPopup(KXPopupType type)
    {
        const auto types = popupTypes();
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    // The download target in the application-data folder exists only while a download runs.
    juce::File downloadTarget() const { return appData.getChildFile(kx::FactoryPackFileName); }

    // Starts an install from a source that hangs in its open, and gives the job time to get there.
    bool installFromStuckSource(const testing_support::NamedPipe& source)
    {
        // A local file URL takes the same install path as a download, but its open blocks until
        // the pipe is released. A false result means the import was refused, which one test uses
        // to show that a second one can't start.
        KXPresetManager::FactorySource stuck;
        stuck.url = juce::URL(source.file);
        if (!presets().importFactory(stuck, &presets().importProgress))
            return false;
        juce::Thread::sleep(200); // into the open of the pipe
        return true;
    }

    // Expects exactly one result and an error popup, so a test that runs several imports has to
    // clear both in between. It does not fit cancelled imports, which must show no popup.
    void expectOldContentKept()
    {
        EXPECT_EQ(factoryContent(), oldContent);
        EXPECT_TRUE(presets().factoryPresets.count("FOld Groove") == 1);
        EXPECT_TRUE(hasPopup(KXPopupType::factoryDownloadError));
        EXPECT_EQ(finished, std::vector<bool>{false});
        EXPECT_FALSE(downloadTarget().exists());
        EXPECT_FALSE(presets().isFactoryContentInstalled());
        EXPECT_FALSE(presets().isFactoryImportRunning());
    }

    testing_support::LocalHttpServer server;
    std::map<juce::String, juce::String> oldContent;
    // One entry per reported end of an import, in order, true for an installed set. The callback
    // is attached to the manager made at setup, so an instrument built later in a test adds
    // nothing here.
    std::vector<bool> finished;
};
} // namespace

TEST_F(FactoryDownload, InstallsTheServedPackInPlaceOfTheOldContent)
{
    const auto pack = makeFactoryPack();
    server.serve(kx::FactoryContentPath, pack);

    // Passes the true size and digest, so the expectations from the settings are tested in the
    // case where they are met.
    download(server.getHost(), (juce::int64)pack.getSize(), sha256Hex(pack));

    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(popupTypes().empty());
    EXPECT_DOUBLE_EQ(presets().importProgress.load(), 1.0);
    EXPECT_FALSE(downloadTarget().exists());
    // The pack brings three presets; the fourth, FEmpty, is the default preset that a library
    // keeps besides them.
    EXPECT_EQ(presets().factoryPresets, (KXPresetKeySet{"FEmpty", "FGroove 0", "FGroove 1", "FGroove 2"}));
    EXPECT_FALSE(music.getChildFile("Factory Samples/Old Kick.wav").exists()) << "the old set was replaced";
    EXPECT_TRUE(music.getChildFile("Factory Samples/Hit 0.wav").existsAsFile());
    EXPECT_TRUE(presets().packList.empty()) << "the factory set is no pack of the browser";
    EXPECT_TRUE(presets().isFactoryContentInstalled());
    // Nothing of the old content is left aside.
    EXPECT_EQ(music.getNumberOfChildFiles(juce::File::findDirectories | juce::File::ignoreHiddenFiles, "*"),
              music.getNumberOfChildFiles(juce::File::findDirectories, "*"));

    // The installed presets play the installed samples.
    presets().loadPreset("FGroove 1", LoadingMode::Everything);
    // Loading finishes through messages, so the loop has to run before the track shows its sample.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    EXPECT_EQ(track(1).getSample().getFile().file, music.getChildFile("Factory Samples/Hit 1.wav"));

    // The install is remembered: a new instrument still finds the set complete, until a file goes.
    destroy();
    build();
    EXPECT_TRUE(presets().isFactoryContentInstalled());
    presetsFolder().getChildFile("Factory/Groove 0.kxp").deleteFile();
    EXPECT_FALSE(presets().isFactoryContentInstalled());
}

TEST_F(FactoryDownload, AServerWithoutLengthShowsAnIndeterminateProgress)
{
    const auto pack = makeFactoryPack();
    server.serve(kx::FactoryContentPath, pack);
    // Without a length no fraction can be worked out, and the progress goes below zero, which JUCE
    // progress bars draw as indeterminate. The delay per chunk stretches the download so that the
    // polling loop can see that state.
    server.sendLength = false;
    server.delayPerChunkMs = 20;

    startDownload(server.getHost());
    bool sawIndeterminate = false;
    // Ends with the import or after 2000 rounds of 2 ms, so a stuck import can't keep the test
    // here for good.
    for (int i = 0; i < 2000 && presets().isFactoryImportRunning(); ++i)
    {
        sawIndeterminate = sawIndeterminate || presets().importProgress.load() < 0.0;
        juce::Thread::sleep(2);
    }
    waitForJobs();
    EXPECT_TRUE(sawIndeterminate);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(presets().isFactoryContentInstalled());
}

TEST_F(FactoryDownload, AServerThatCantBeReachedKeepsTheOldContent)
{
    int closedPort = 0;
    {
        // The server picks a free port and closes it on leaving the block, which leaves a port
        // where nothing listens.
        testing_support::LocalHttpServer gone;
        closedPort = gone.getPort();
    }
    download("http://127.0.0.1:" + juce::String(closedPort));
    expectOldContentKept();
    // A failed download differs from a cancelled one here: the offer stays, so the user can try
    // again.
    EXPECT_TRUE(presets().shouldDownloadFactory) << "the download is still offered";
    EXPECT_DOUBLE_EQ(presets().importProgress.load(), 0.0);
}

TEST_F(FactoryDownload, ADownloadThatFailsItsChecksKeepsTheOldContent)
{
    const auto pack = makeFactoryPack();
    // Half an archive and random bytes of the full size cover two kinds of damage: one breaks off,
    // the other has the right length but no valid structure. The fixed seed gives the same bytes
    // on every run.
    juce::MemoryBlock truncated(pack.getData(), pack.getSize() / 2);
    juce::MemoryBlock garbage(pack.getSize(), true);
    juce::Random(7).fillBitsRandomly(garbage.getData(), garbage.getSize());
    const auto otherAuthor = makePack("Somebody Else", kx::FactoryPackName);
    const auto otherName = makePack(kx::FactoryPackAuthor, "Not The Factory Set");

    struct Case
    {
        const char* what;
        juce::MemoryBlock served;
        juce::String path;
        juce::int64 size;
        juce::String sha256;
        juce::String host;
    };
    const auto host = server.getHost();
    // Each row breaks one thing and leaves the rest right, so a failure points at one check. The
    // size is off by a single byte, and the digest is a well-formed one that belongs to other
    // data. The host name in the last row is reserved and never resolves, so no real machine is
    // contacted.
    const Case cases[] = {
        {"a corrupt archive", garbage, kx::FactoryContentPath, 0, {}, host},
        {"a truncated archive", truncated, kx::FactoryContentPath, 0, {}, host},
        {"another author", otherAuthor, kx::FactoryContentPath, 0, {}, host},
        {"another pack name", otherName, kx::FactoryContentPath, 0, {}, host},
        {"a size the settings don't expect",
         pack,
         kx::FactoryContentPath,
         (juce::int64)pack.getSize() + 1,
         {},
         host},
        {"a SHA-256 the settings don't expect", pack, kx::FactoryContentPath, 0, sha256Hex(garbage), host},
        {"a missing file (404)", pack, "/elsewhere.qzpack", 0, {}, host},
        {"plain HTTP to another machine", pack, kx::FactoryContentPath, 0, {}, "http://example.invalid"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The real path is cleared first; otherwise the 404 case, which serves its pack elsewhere,
        // would still find the archive of the case before.
        server.forget(kx::FactoryContentPath);
        server.serve(c.path, c.served);
        // Results and popups are emptied because the check wants exactly one failure and a popup
        // raised by this case, not an earlier one.
        finished.clear();
        dismissPopups();

        download(c.host, c.size, c.sha256);
        expectOldContentKept();
    }
}

TEST_F(FactoryDownload, CancellingMidDownloadStopsItAndTheOffer)
{
    const auto pack = makeFactoryPack(200000); // about 1.6 MB, sent over more than a second
    server.serve(kx::FactoryContentPath, pack);
    server.delayPerChunkMs = 50;

    startDownload(server.getHost());
    // Waits until some bytes have arrived, so the cancel hits a running transfer. The two
    // assertions after it tell apart an import that already ended and one that never got going.
    for (int i = 0; i < 2000 && presets().importProgress.load() <= 0.0; ++i)
        juce::Thread::sleep(2);
    ASSERT_TRUE(presets().isFactoryImportRunning());
    ASSERT_GT(presets().importProgress.load(), 0.0);

    presets().cancelFactoryImport(true);
    waitForJobs();
    EXPECT_FALSE(presets().isFactoryImportRunning()) << "the job ends by itself once asked";

    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(popupTypes().empty()) << "a cancel by the user is no failure";
    EXPECT_FALSE(downloadTarget().exists());
    EXPECT_EQ(factoryContent(), oldContent);
    EXPECT_DOUBLE_EQ(presets().importProgress.load(), 0.0);

    // The offer ends, and stays ended in a new instrument.
    EXPECT_FALSE(presets().shouldDownloadFactory);
    // The end of the offer is saved in the background, so the instrument may go only once that is
    // written; the new one reads it back.
    ASSERT_TRUE(presets().waitForLibrarySaves());
    destroy();
    build();
    EXPECT_FALSE(presets().shouldDownloadFactory);
}

// A cancel once the download is complete stops the install: the old content comes back and, as
// the cancel was the user's, no error shows.
TEST_F(FactoryDownload, CancellingDuringTheInstallIsNoFailure)
{
    const auto pack = makeFactoryPack(3000000); // large samples: the install takes a while
    server.serve(kx::FactoryContentPath, pack);

    startDownload(server.getHost());
    // Progress covers download and install together, and from 0.8 on the archive is taken as
    // complete. The loop also stops when the import ends, which the next assertion reports as a
    // cancel that came too late.
    for (int i = 0; i < 20000 && presets().importProgress.load() < 0.8 && presets().isFactoryImportRunning();
         ++i)
        juce::Thread::sleep(1);
    ASSERT_TRUE(presets().isFactoryImportRunning()) << "the install ended before the cancel";
    presets().cancelFactoryImport(true);
    waitForJobs();

    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(popupTypes().empty()) << "a cancel by the user is no failure";
    // By now the old folders may have been put aside, so equality here means they were moved back
    // and not just left alone.
    EXPECT_EQ(factoryContent(), oldContent);
}

TEST_F(FactoryDownload, ASecondDownloadIsRefusedWhileOneRuns)
{
    const auto pack = makeFactoryPack();
    server.serve(kx::FactoryContentPath, pack);
    server.delayPerChunkMs = 5;

    startDownload(server.getHost());
    // The refusal comes at once as a return value. The request count of 1 and the single result
    // below show that the refused call neither reached the server nor reported an end.
    EXPECT_FALSE(presets().importFactory(&presets().importProgress));
    waitForJobs();
    EXPECT_EQ(server.requests.load(), 1);
    EXPECT_EQ(finished, std::vector<bool>{true});

    // Once it has ended another may start.
    EXPECT_TRUE(presets().importFactory(&presets().importProgress));
    waitForJobs();
    EXPECT_EQ(finished, (std::vector<bool>{true, true}));
}

TEST_F(FactoryDownload, CancellingWithNothingRunningOnlyEndsTheOffer)
{
    // Even with no job to stop, a cancel reports one false result, so code waiting for the end of
    // an import is not left hanging. The report arrives as a message, hence the queue is delivered
    // and no job awaited.
    presets().cancelFactoryImport(true);
    deliverQueued();
    EXPECT_FALSE(presets().shouldDownloadFactory);
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_EQ(factoryContent(), oldContent);
}

TEST_F(FactoryDownload, WithNoHostSetTheShippedPackIsTheSource)
{
    // Tests run beside no shipped pack; the settings' host wins whenever one is set.
    const auto shipped = KXPresetManager::findShippedFactoryPack();
    // An empty URL stands for no source at all, so it must appear exactly when no shipped pack is
    // found, whichever way the machine running the test is set up.
    EXPECT_EQ(KXPresetManager::getFactorySource().url.isEmpty(), shipped == juce::File());

    // The host may be a file URL. The content path is appended to it just as for a web host, which
    // puts the pack one folder below home.
    KXAppSettings::instance().factoryContentHost = "file://" + home.getFullPathName();
    const auto url = KXPresetManager::getFactorySource().url;
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.getLocalFile().getParentDirectory(), home.getChildFile("Brevonix_4"));

    const auto pack = makeFactoryPack();
    // The folder has to exist before the pack can be written into it, as writing a file this way
    // does not create its parents.
    ASSERT_TRUE(url.getLocalFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(url.getLocalFile().replaceWithData(pack.getData(), pack.getSize()));
    ASSERT_TRUE(presets().importFactory(&presets().importProgress));
    waitForJobs();
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(url.getLocalFile().existsAsFile()) << "a local source is read, never moved";
}

TEST_F(FactoryDownload, AFreshLibraryHasNoFactorySetInstalled)
{
    // The library does hold a factory preset and sample from setup, but no install has put them
    // there.
    EXPECT_FALSE(presets().isFactoryContentInstalled());
    // However many files the folder happens to hold.
    for (int i = 0; i < 5; ++i)
        writePresetFile(presetsFolder().getChildFile("Factory/Extra " + juce::String(i) + ".kxp"), {1, 0, 0},
                        1);
    EXPECT_FALSE(presets().isFactoryContentInstalled());
}

// A source that hangs in its open (a named pipe stands for a file on a hung mount). Teardown leaves
// the install behind; once the call returns the job ends by itself, without the manager, and the
// old content stays as it was, with nothing of the download left.
TEST_F(FactoryDownload, TeardownLeavesAHangingInstallBehindAndTheOldContentStays)
{
    const testing_support::NamedPipe source(home.getChildFile("stuck.qzpack"));
    ASSERT_TRUE(source.wasMade());
    ASSERT_TRUE(installFromStuckSource(source));
    // The count belongs to the whole process, so the test compares against its value now and not
    // against zero.
    const int before = vek::ThreadPool::getNumLeftBehind();

    // If destroy() does wait for the job, the watchdog releases the pipe, so the test fails with a
    // message and does not hang.
    testing_support::Watchdog watchdog([&] { source.release(); });
    destroy();
    ASSERT_TRUE(watchdog.returned()) << "teardown waited for the stuck install";
    EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before + 1);

    ASSERT_TRUE(source.release());
    // The job cleans up after itself once its open returns, so the files are looked at only after
    // it has left the count. No manager exists by then, and the checks read the disk alone.
    ASSERT_TRUE(sample_test::waitUntil([&] { return vek::ThreadPool::getNumLeftBehind() == before; }, 20000));
    EXPECT_FALSE(downloadTarget().exists());
    EXPECT_EQ(factoryContent(), oldContent);
}

// An old default preset that is no plain file (a named pipe, a device) is never copied: the install
// goes on without waiting in its open and makes a new default preset, as a library without one gets.
TEST_F(FactoryDownload, AnOldDefaultThatIsNoPlainFileIsNotCopied)
{
    // The pack is made before the pipe takes the place of the default preset, because making it
    // rescans the library.
    server.serve(kx::FactoryContentPath, makeFactoryPack());
    const auto factoryPresets = presetsFolder().getChildFile(kx::FactoryPresetsFolderName);
    const auto oldDefault = factoryPresets.getChildFile(juce::String(kx::EmptyPresetName) + ".kxp");
    ASSERT_TRUE(oldDefault.deleteFile());
    const testing_support::NamedPipe pipe(oldDefault);
    ASSERT_TRUE(pipe.wasMade());
    // The install renames the old preset folder to this hidden sibling, and the pipe moves along
    // with it. The watchdog therefore has to release it under the new path; the old one would not
    // reach it.
    const auto putAside = factoryPresets.getSiblingFile("." + factoryPresets.getFileName() + " (previous)");

    {
        testing_support::Watchdog watchdog(
            [&] { testing_support::releasePipe(putAside.getChildFile(oldDefault.getFileName())); }, 15000);
        download(server.getHost());
        ASSERT_TRUE(watchdog.returned()) << "the install waited in the open of the old default";
    }
    EXPECT_EQ(finished, std::vector<bool>{true});
    // The pipe had the same path, so a regular file here can only be one written by the install.
    EXPECT_TRUE(vek::isRegularFile(oldDefault)) << "a new default preset";
    EXPECT_EQ(presets().factoryPresets.count("F" + juce::String(kx::EmptyPresetName)), 1u);
    EXPECT_FALSE(putAside.exists());
}

// The user's cancel while the install hangs returns at once; the job ends by itself once the call
// returns, brings the old content back and reports nothing more.
TEST_F(FactoryDownload, CancelWhileASourceHangsReturnsAtOnce)
{
    const testing_support::NamedPipe source(home.getChildFile("stuck.qzpack"));
    ASSERT_TRUE(source.wasMade());
    ASSERT_TRUE(installFromStuckSource(source));

    {
        // The cancel has one second; it may set a flag for the job but not wait for it. The block
        // ends the watchdog before the test goes on, so it can't release the pipe early and spoil
        // the checks that follow.
        testing_support::Watchdog watchdog([&] { source.release(); }, 1000);
        presets().cancelFactoryImport(true);
        ASSERT_TRUE(watchdog.returned()) << "the cancel waited for the stuck download";
    }
    EXPECT_TRUE(presets().isFactoryImportRunning()) << "the job is still in its open";
    // A cancelled import still counts as running until its job ends, so two jobs never work on the
    // factory folders at the same time.
    EXPECT_FALSE(installFromStuckSource(source)) << "no second install meanwhile";

    ASSERT_TRUE(source.release());
    waitForJobs();
    EXPECT_FALSE(presets().isFactoryImportRunning());
    // Exactly one result for cancel and job together: the late end of the job must not add a
    // second one.
    EXPECT_EQ(finished, std::vector<bool>{false});
    EXPECT_TRUE(popupTypes().empty()) << "a cancel by the user is no failure";
    EXPECT_DOUBLE_EQ(presets().importProgress.load(), 0.0);
    EXPECT_FALSE(downloadTarget().exists());
    EXPECT_EQ(factoryContent(), oldContent);
}

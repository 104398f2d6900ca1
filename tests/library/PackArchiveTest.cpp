/*
 * Takes packs of presets and samples through export and import and checks the files, the pack list
 * and the popups that result. Several tests export from the fixture's home, destroy the manager
 * and build it again under overrides that point to a second home, so the import meets an empty
 * library. Others write archives by hand to feed the importer altered manifests, altered zip data
 * or the older format. Snapshots of whole folders show what an import left behind. The manager has
 * to be destroyed before such overrides go out of scope.
 */
#include "PackTestSupport.h"

#include "library/KXLibraryIndexFile.h"
#include "library/KXPackArchive.h"
#include "support/ThreadPool.h"
#include "support/tables/KXTextTables.h"
#include "support/zip/ZipReader.h"
#include "support/zip/ZipTestSupport.h"
#include "support/zip/ZipWriter.h"
#include "testing/StuckCalls.h"

#include <gtest/gtest.h>

using namespace library_testing;

namespace
{
class PackArchive : public PackFixture
{
protected:
    // A track without a sample gives an empty juce::File, which the tests compare against.
    juce::File fileOf(int t) { return track(t).getSample().getFile().file; }

    // The file track 0 plays once preset key has loaded.
    juce::File loadedKick(const juce::String& key)
    {
        presets().loadPreset(key, LoadingMode::Everything);
        EXPECT_TRUE(sample_test::waitUntil([&] { return track(0).getSample().isLoaded(); }));
        return fileOf(0);
    }

    // The pack of makePack exported, removed, and imported from its archive; the archive.
    juce::File importExportedPack(const juce::String& name)
    {
        makePack();
        const auto archive = home.getChildFile("out").getChildFile(name);
        EXPECT_TRUE(exportPackNow(0, archive, false));
        // The name has to be free again, because importing a pack whose name is already listed is
        // refused. The second flag stands for the presets and the third for the samples; both are
        // off, so the files stay.
        presets().removePack(0, false, false);
        importArchive(archive);
        EXPECT_EQ(presets().packList.size(), 1u);
        return archive;
    }

    static juce::StringArray namesIn(const juce::File& folder)
    {
        juce::StringArray names;
        // Looks at one level and at files only. Sorting makes the names of two folders comparable,
        // whatever order the file system returns.
        for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }

    juce::Image pngOf(int w, int h)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        image.clear(image.getBounds(), juce::Colours::orange);
        return image;
    }

    // A pack of two user presets playing three samples (two of them named kick.wav), an image, and a
    // sample reference that points outside every sample folder.
    void makePack()
    {
        writeSample(music.getChildFile("Factory Samples/Kit/kick.wav"), 1);
        writeSample(music.getChildFile("Other/kick.wav"), 2);
        writeSample(music.getChildFile("Factory Samples/snare.wav"), 3, 24);
        outsider = writeSample(home.getChildFile("Elsewhere/private.wav"), 4);

        const auto user = presetsFolder().getChildFile("User");
        // Three samples for the first three tracks, with first tag 5 and level 3. The import test
        // looks for that tag and level again in the second home.
        writePresetWithSamples(user.getChildFile("Groove One.kxp"),
                               {"Factory Samples/Kit/kick.wav", "Other/kick.wav", "Factory Samples/snare.wav"},
                               {5, 0, 0}, 3);
        // The first entry is the same kick as above, written with backslashes, so the export has
        // to recognise it as one file. The other two name the outside file, once by its full path
        // and once by climbing out of the library.
        writePresetWithSamples(user.getChildFile("Groove Two.kxp"),
                               {"Factory Samples\\Kit\\kick.wav", outsider.getFullPathName(), "../../Elsewhere/private.wav"});

        const auto cover = presets().getImageCacheFolder().getChildFile("cover.png");
        {
            // The inner block closes the stream, so the image is complete on the disk before the
            // content is updated.
            juce::FileOutputStream out(cover);
            juce::PNGImageFormat().writeImageToStream(pngOf(200, 100), out);
        }
        // The preset files were written directly to the folder, so the manager has to look for
        // them before a pack can refer to their keys.
        presets().updateContent();

        auto pack = std::make_unique<KXPackRecord>();
        pack->name = "Beat Pack";
        pack->author = "Someone";
        pack->description = "Two grooves";
        pack->image = {"cover", pngOf(200, 100)};
        // The last key has no preset file behind it. It shows how export and import treat a pack
        // that lists a preset which is gone.
        pack->presets = {"UGroove One", "UGroove Two", "UMissing"};
        ASSERT_TRUE(presets().addPack(std::move(pack)));
    }

    juce::File outsider;
};
} // namespace

TEST_F(PackArchive, ExportedPackImportsIntoAnotherHomeAndPlaysTheSame)
{
    makePack();
    // The export's progress popup shows the export's own value, which the job writes.
    struct ProgressWatch : KXPopupController::Listener
    {
        void popupAdded(const KXPopupController::Popup& p) override
        {
            if (p.type == KXPopupType::exportingPack)
            {
                seen = true;
                // Compares addresses and not numbers: a popup that showed a copy of the progress
                // would hold a plausible value but not follow the job.
                live = p.progress != nullptr && p.progressSource == watched;
            }
        }
        const std::atomic<double>* watched = nullptr;
        bool seen = false, live = false;
    } watch;
    // The second round starts after a restart of the first home, which is why the missing preset
    // counts in the first manifest and not in the second.
    for (const bool flac : {false, true})
    {
        SCOPED_TRACE(flac ? "FLAC" : "as is");
        const auto archive = home.getChildFile(flac ? "out/flac.qzpack" : "out/plain.qzpack");
        dismissPopups();
        watch.seen = watch.live = false;
        // Taken anew in each round, because the manager and its progress value are built again
        // between the rounds.
        watch.watched = presets().exportProgress.get();
        manager->getPopupController().addListener(&watch);
        const bool exported = exportPackNow(0, archive, flac);
        EXPECT_GE(presets().exportProgress->load(), 1.0);
        // The popup was posted by the job; the message thread may take a moment to show it.
        for (int i = 0; i < 500 && !watch.seen; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        // Removed ahead of the ASSERT, which may leave the test: the controller must not keep a
        // pointer to the local listener.
        manager->getPopupController().removeListener(&watch);
        ASSERT_TRUE(exported);
        EXPECT_TRUE(watch.live);
        // The outside file was not packed, and the user was told.
        bool told = false;
        // The file may be named in the message or in the file list, so both are searched.
        for (const auto& p : manager->getPopupController().getPendingPopups())
            told = told || (p->type == KXPopupType::packExportedWithoutSamples &&
                            (p->message + p->fileList).contains("private.wav"));
        EXPECT_TRUE(told);

        {
            vek::ZipReader reader(new juce::FileInputStream(archive), true);
            juce::MemoryBlock bytes;
            ASSERT_TRUE(reader.readEntry(reader.findEntry("packV4.kxb"), bytes, 1 << 20));
            const auto m = KXPackArchive::readManifest(bytes);
            ASSERT_TRUE(m.has_value());
            // Two samples from different folders share the name kick.wav, and the archive lists
            // names without folders, so the second gets a number. With FLAC just the extension
            // changes: "kick (2).wav" becomes "kick (2).flac".
            const std::vector<juce::String> names =
                flac ? std::vector<juce::String>{"kick.flac", "kick (2).flac", "snare.flac"}
                     : std::vector<juce::String>{"kick.wav", "kick (2).wav", "snare.wav"};
            EXPECT_EQ(m->samples, names);
            // The missing preset counts until a fresh start drops it from the pack.
            EXPECT_EQ(m->numOfPresets, flac ? 2 : 3);
            ASSERT_EQ(m->presets.size(), 2u);
            // The numbers count from 1 and 0 means no sample, so 1, 2, 3 are kick, kick (2) and
            // snare on the first three tracks.
            EXPECT_EQ(m->presets[0].samples, (std::array<uint16_t, 8>{1, 2, 3, 0, 0, 0, 0, 0}));
            // The path with backslashes was found to be the same kick and got number 1. The two
            // references to the outside file became 0.
            EXPECT_EQ(m->presets[1].samples, (std::array<uint16_t, 8>{1, 0, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(m->image, "cover");
            EXPECT_GE(reader.findEntry("cover.png"), 0);
        }

        // A second, empty home.
        const auto original = decode(music.getChildFile("Factory Samples/Kit/kick.wav"));
        const auto originalOther = decode(music.getChildFile("Other/kick.wav"));
        const auto originalSnare = decode(music.getChildFile("Factory Samples/snare.wav"));
        // The manager has to go before the overrides below redirect the folders it works on.
        destroy();
        // Each round gets a second home of its own, so the FLAC import cannot clash with the pack
        // from the first round.
        const auto secondHome = home.getChildFile(flac ? "SecondFlac" : "Second");
        {
            vek::ScopedApplicationDataFolderOverride appDataB{secondHome.getChildFile("AppData")};
            const auto musicB = secondHome.getChildFile("Music/Brevonix 4");
            KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryB{musicB};
            build();

            importArchive(archive);
            EXPECT_TRUE(popupTypes().empty());
            ASSERT_EQ(presets().packList.size(), 1u);
            const auto& pack = *presets().packList[0];
            EXPECT_EQ(pack.name, "Beat Pack");
            EXPECT_EQ(pack.author, "Someone");
            EXPECT_EQ(pack.description, "Two grooves");
            EXPECT_EQ(pack.image.first, "cover");
            EXPECT_EQ(pack.image.second.getWidth(), 200);
            EXPECT_EQ(pack.presets, (KXPresetKeySet{"IBeat Pack/Groove One", "IBeat Pack/Groove Two"}));
            const auto info = presets().getPresetInfo("IBeat Pack/Groove One");
            ASSERT_TRUE(info.has_value());
            // Level and tag are those makePack wrote into the preset, so they survived both the
            // archive and the import.
            EXPECT_EQ(info->complexity, 3);
            EXPECT_EQ(info->genreTags[0], 5);

            const auto folder = musicB.getChildFile("Imported Samples/Beat Pack");
            const juce::String ext = flac ? ".flac" : ".wav";
            presets().loadPreset("IBeat Pack/Groove One", LoadingMode::Everything);
            // Each track loads its sample on its own: wait for all three, not only the last.
            ASSERT_TRUE(sample_test::waitUntil(
                [&]
                {
                    return fileOf(0) == folder.getChildFile("kick" + ext) &&
                           fileOf(1) == folder.getChildFile("kick (2)" + ext) &&
                           fileOf(2) == folder.getChildFile("snare" + ext) && track(0).getSample().isLoaded() &&
                           track(1).getSample().isLoaded() && track(2).getSample().isLoaded();
                }));
            EXPECT_EQ(fileOf(0), folder.getChildFile("kick" + ext));
            EXPECT_EQ(fileOf(1), folder.getChildFile("kick (2)" + ext));
            // Decoded audio is compared instead of bytes, since in the FLAC round the files differ
            // in format while the sound must be the same.
            EXPECT_TRUE(sameAudio(decode(fileOf(0)), original));
            EXPECT_TRUE(sameAudio(decode(fileOf(1)), originalOther));
            EXPECT_TRUE(sameAudio(decode(fileOf(2)), originalSnare));
            // Groove One has 0 for the fourth track, so no file may be set there.
            EXPECT_EQ(fileOf(3), juce::File());

            // The same archive again clashes by name and leaves nothing new behind.
            const auto before = snapshot(secondHome);
            importArchive(archive);
            EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::packNameExists});
            // The snapshot was taken after the presets had loaded and before the second import, so
            // any file, folder or index change left by the refused import would show.
            EXPECT_EQ(snapshot(secondHome), before);
            EXPECT_EQ(presets().packList.size(), 1u);

            // The index was saved: the pack is there after a fresh start.
            destroy();
            build();
            ASSERT_EQ(presets().packList.size(), 1u);
            EXPECT_EQ(presets().packList[0]->presets.size(), 2u);
            // Ends this manager while the overrides still point to the second home. The build()
            // after the block then returns to the first home, where the saved pack is at index 0
            // again for the next round.
            destroy();
        }
        build();
    }
}

namespace
{
// One way to alter an otherwise good archive. editManifest changes the fields before they are
// written, editManifestBytes the written manifest, and editArchive the finished zip. Functions
// left empty are skipped, and bomb replaces the sample with a huge run of zeros.
struct HostileCase
{
    const char* what;
    std::function<void(KXPackArchive::Manifest&)> editManifest;
    std::function<void(juce::MemoryBlock& archive)> editArchive;
    std::function<void(juce::MemoryBlock& manifest)> editManifestBytes = {};
    bool bomb = false;
    // A valid pack refused for what it is says so in words of its own.
    KXPopupType expected = KXPopupType::packImportError;
};

juce::MemoryBlock manifestBytes(const KXPackArchive::Manifest& m)
{
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out(bytes, false);
    KXPackArchive::writeManifest(out, m);
    return bytes;
}

// Replaces the first occurrence of a byte string inside a block.
void patch(juce::MemoryBlock& block, const juce::String& find, const juce::MemoryBlock& replacement)
{
    // The search string is built with an explicit size, as the binary manifest may hold zero bytes
    // that would end a C string early.
    const auto* data = static_cast<const char*>(block.getData());
    const std::string haystack(data, block.getSize());
    const auto at = haystack.find(find.toStdString());
    ASSERT_NE(at, std::string::npos) << find;
    // Overwrites in place without resizing the block, so the replacement should be as long as the
    // text it replaces. "kickX.wav" and its counterpart with a NUL are both 9 bytes, and the
    // lengths stored around them stay right.
    block.copyFrom(replacement.getData(), (int)at, replacement.getSize());
}

// The 32-bit central-directory sizes of an entry set to a value far beyond the archive.
void inflateDeclaredSize(juce::MemoryBlock& archive, const juce::String& entryName)
{
    auto* b = static_cast<uint8_t*>(archive.getData());
    // Looks for the signature of a central-directory record. Its fixed part is 46 bytes long and
    // the entry's name follows, so a match needs more than that many bytes after it.
    for (size_t i = 0; i + 46 < archive.getSize(); ++i)
    {
        if (b[i] != 'P' || b[i + 1] != 'K' || b[i + 2] != 1 || b[i + 3] != 2)
            continue;
        // Zip stores its numbers with the low byte first, so the second byte is shifted up by 8.
        const int nameLength = b[i + 28] | (b[i + 29] << 8);
        if (juce::String::fromUTF8((const char*)b + i + 46, nameLength) != entryName)
            continue;
        for (int k = 0; k < 4; ++k)
        {
            // Offset 20 holds the compressed size and offset 24 the full size. The bytes 0, 0, 0,
            // 0x70 give 0x70000000 in both, about 1.9 billion bytes.
            b[i + 20 + k] = k == 3 ? 0x70 : 0;
            b[i + 24 + k] = k == 3 ? 0x70 : 0;
        }
        return;
    }
    // Without this a renamed entry would leave the archive unchanged, and the case would no longer
    // test what its name says.
    FAIL() << "entry not found";
}
} // namespace

TEST_F(PackArchive, HostileArchivesWriteNothingAndReportAnError)
{
    // The first cases put paths or odd names into an intact archive, one claims to be the factory
    // pack, and the last three damage or inflate the archive itself. Each changes one aspect of a
    // manifest and archive that are otherwise well formed.
    const HostileCase cases[] = {
        {"pack name climbs out", [](auto& m) { m.name = "../Escaped"; }, {}},
        {"absolute pack name", [](auto& m) { m.name = "/tmp/abs-pack"; }, {}},
        {"sample name climbs out", [](auto& m) { m.samples[0] = "../../../escaped.wav"; }, {}},
        {"absolute sample name", [this](auto& m) { m.samples[0] = home.getChildFile("abs.wav").getFullPathName(); },
         {}},
        {"preset name climbs out", [](auto& m) { m.presets[0].name = "../../../../escaped"; }, {}},
        {"image name climbs out", [](auto& m) { m.image = "../../escaped"; }, {}},
        {"hidden sample name", [](auto& m) { m.samples[0] = ".hidden.wav"; }, {}},
        {"NUL inside a sample name", [](auto& m) { m.samples[0] = "kickX.wav"; }, {},
         [](juce::MemoryBlock& bytes)
         {
             // The length is given because the text holds a NUL and would otherwise end after
             // "kick". It is patched into the written bytes, since the name cannot travel through
             // an ordinary text literal.
             juce::MemoryBlock nul("kick\0.wav", 9);
             patch(bytes, "kickX.wav", nul);
         }},
        {"factory impersonation",
         [](auto& m)
         {
             // Nothing in this archive is malformed, so the refusal comes from the author and name
             // and has its own popup type.
             m.author = KXPackArchive::factoryAuthor;
             m.name = KXPackArchive::factoryName;
         },
         {},
         {},
         false,
         KXPopupType::emptyError},
        {"size far beyond the file", {}, [](juce::MemoryBlock& a) { inflateDeclaredSize(a, "_samples/s0"); }},
        {"truncated", {}, [](juce::MemoryBlock& a) { a.setSize(a.getSize() * 2 / 3); }},
        {"zip bomb", {}, {}, {}, true},
    };

    writeSample(music.getChildFile("Factory Samples/keep.wav"), 7);
    // A save still running in the background could change the home between two snapshots and look
    // like something the import wrote.
    presets().waitForLibrarySaves();
    const auto baseline = snapshot(home);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts from a manifest that fits the archive built below: one sample, and one preset
        // that plays it as number 1.
        KXPackArchive::Manifest m;
        m.name = "Hostile";
        m.author = "Nobody";
        m.samples = {"kick.wav"};
        m.presets = {{"Groove", {1, 0, 0, 0, 0, 0, 0, 0}}};
        m.numOfPresets = 1;
        if (c.editManifest)
            c.editManifest(m);

        const auto preset = writePresetWithSamples(home.getChildFile("src/p.kxp"), {});
        const auto sample = writeSample(home.getChildFile("src/s.wav"), 9);
        // Shared, because the writer calls the entry's function later to open a stream, and that
        // stream reads the block without copying it.
        auto manifest = std::make_shared<juce::MemoryBlock>(manifestBytes(m));
        if (c.editManifestBytes)
            c.editManifestBytes(*manifest);

        vek::ZipWriter writer;
        writer.addFile(preset, 0, "_presets/p0.kxp");
        // 96 << 20 is 100,663,296 zero bytes, which deflate shrinks to a small fraction, so a
        // small archive unpacks to about 100 MB.
        if (c.bomb)
            writer.addEntry([] { return std::make_unique<zip_testing::ZeroStream>(96 << 20); }, 9, "_samples/s0", 0);
        else
            writer.addFile(sample, 0, "_samples/s0");
        writer.addEntry([manifest] { return std::make_unique<juce::MemoryInputStream>(*manifest, false); }, 0,
                        "packV4.kxb", 0);
        const auto archiveFile = home.getChildFile("src/hostile.qzpack");
        {
            // A FileOutputStream adds to the end of an existing file, so the archive of the case
            // before has to go first. The block closes the stream before the file is read back.
            archiveFile.deleteFile();
            juce::FileOutputStream out(archiveFile);
            ASSERT_TRUE(writer.writeToStream(out, nullptr));
        }
        juce::MemoryBlock archive;
        ASSERT_TRUE(archiveFile.loadFileAsData(archive));
        if (c.editArchive)
            c.editArchive(archive);
        ASSERT_TRUE(archiveFile.replaceWithData(archive.getData(), archive.getSize()));

        // Taken after the sources and the archive were written, so a difference after the import
        // can come only from the import.
        const auto before = snapshot(home);
        importArchive(archiveFile);
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{c.expected});
        dismissPopups();
        EXPECT_EQ(snapshot(home), before);
        EXPECT_TRUE(presets().packList.empty());
        // The snapshots cover what lies inside home, while a climbing name could land beside it,
        // so the parent folder is checked by name.
        EXPECT_FALSE(home.getParentDirectory().getChildFile("escaped.wav").exists());
        EXPECT_FALSE(home.getParentDirectory().getChildFile("Escaped").exists());
        // This folder would lie outside home, where TearDown does not reach, so it is removed
        // here.
        juce::File("/tmp/abs-pack").deleteRecursively();
    }
    // Still the one factory preset: the archive that claimed to be the factory pack added nothing
    // to the factory list.
    EXPECT_EQ(presets().factoryPresets.size(), 1u);
}

TEST_F(PackArchive, ImportsStartedTogetherAllReachTheSavedIndex)
{
    makePack();
    // These packs share a preset with the first one, so the same preset and its samples are
    // imported under three different pack names.
    for (auto name : {"Second", "Third"})
    {
        auto pack = std::make_unique<KXPackRecord>();
        pack->name = name;
        pack->presets = {"UGroove One"};
        ASSERT_TRUE(presets().addPack(std::move(pack)));
    }
    std::vector<juce::File> archives;
    for (int16_t i = 0; i < 3; ++i)
    {
        archives.push_back(home.getChildFile("out/pack" + juce::String(i) + ".qzpack"));
        ASSERT_TRUE(exportPackNow(i, archives.back(), false));
    }

    destroy();
    const auto secondHome = home.getChildFile("Second");
    vek::ScopedApplicationDataFolderOverride appDataB{secondHome.getChildFile("AppData")};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryB{secondHome.getChildFile("Music/Brevonix 4")};
    build();
    std::atomic<int> finished{0};
    presets().onPackImportFinished = [&finished] { ++finished; };
    // All three are started before any is waited for, so each import adds its pack to the list
    // while others may still be pending.
    for (const auto& archive : archives)
        presets().importPack(juce::URL(archive), "", "");
    waitForJobs();
    EXPECT_GE(finished.load(), 1); // once per batch: the last import to end reports
    EXPECT_EQ(presets().packList.size(), 3u);
    // A finished import moves the browser to the packs.
    EXPECT_EQ(presets().browserFolder, KXPresetManager::Pack);

    destroy();
    build();
    // After the restart the list comes from the saved index. If one import's save had overwritten
    // another's, fewer than three packs would be left.
    EXPECT_EQ(presets().packList.size(), 3u);
    destroy();
}

// Quitting as soon as an import has ended, before the index naming the pack was written, keeps the
// pack: teardown writes the index, after bringing the pack's files to the disk. The next start
// lists the pack, and its presets load and play its samples.
TEST_F(PackArchive, QuittingRightAfterAnImportKeepsThePack)
{
    makePack();
    const auto archive = home.getChildFile("out/quit.qzpack");
    ASSERT_TRUE(exportPackNow(0, archive, false));
    const auto original = decode(music.getChildFile("Factory Samples/Kit/kick.wav"));

    destroy();
    const auto secondHome = home.getChildFile("Second");
    vek::ScopedApplicationDataFolderOverride appDataB{secondHome.getChildFile("AppData")};
    const auto musicB = secondHome.getChildFile("Music/Brevonix 4");
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryB{musicB};
    build();
    std::atomic<bool> finished{false};
    presets().onPackImportFinished = [&finished] { finished = true; };
    presets().importPack(juce::URL(archive), "", "");
    // Waits for the callback alone and not for the index to be saved. destroy() then follows at
    // once, which is the moment this test is about.
    ASSERT_TRUE(sample_test::waitUntil([&] { return finished.load(); }, 20000));
    destroy();

    build();
    ASSERT_EQ(presets().packList.size(), 1u);
    EXPECT_EQ(presets().packList[0]->presets, (KXPresetKeySet{"IBeat Pack/Groove One", "IBeat Pack/Groove Two"}));
    presets().loadPreset("IBeat Pack/Groove One", LoadingMode::Everything);
    const auto kick = musicB.getChildFile("Imported Samples/Beat Pack/kick.wav");
    // The file is compared as well as the loaded state, so the wait ends only when track 0 plays
    // the imported kick.
    ASSERT_TRUE(sample_test::waitUntil([&] { return fileOf(0) == kick && track(0).getSample().isLoaded(); }));
    EXPECT_TRUE(sameAudio(decode(kick), original));
    destroy();
}

// A pack removed with its samples right after its import takes its sample folder along, so that
// importing it again gives its samples their own names, not numbered copies.
TEST_F(PackArchive, RemovingAFreshlyImportedPackRemovesItsSamples)
{
    makePack();
    const auto archive = home.getChildFile("out/again.qzpack");
    ASSERT_TRUE(exportPackNow(0, archive, false));
    // Frees the name for the import and leaves the original samples alone; they lie outside the
    // pack's import folder.
    presets().removePack(0, false, false);
    const auto folder = KXLibraryLocations::get().getImportedSamplesFolder().getChildFile("Beat Pack");
    // The second round is the real check: if the first removal had left samples in the folder, the
    // second import would meet them.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        importArchive(archive);
        ASSERT_EQ(presets().packList.size(), 1u);
        EXPECT_TRUE(folder.getChildFile("kick.wav").existsAsFile());
        // The pack has a kick.wav and a kick (2).wav of its own, so a third number could come only
        // from a clash with files left behind.
        EXPECT_FALSE(folder.getChildFile("kick (3).wav").exists());
        presets().removePack(0, false, true);
        EXPECT_FALSE(folder.exists());
    }
}

// Removing a pack with its samples deletes the samples its own import created and nothing else:
// samples an earlier removal of the pack kept stay (they may play in the musician's presets), and
// importing the pack again gives its samples their own names, not numbers after the kept ones.
TEST_F(PackArchive, RemovingWithSamplesKeepsWhatAnEarlierRemovalKept)
{
    const auto archive = importExportedPack("kept.qzpack");
    const auto first = loadedKick("IBeat Pack/Groove One");
    const auto firstFolder = first.getParentDirectory();
    // Kept for comparison with the second import, which must bring the same names without extra
    // numbers.
    const auto firstNames = namesIn(firstFolder);
    ASSERT_EQ(firstFolder, KXLibraryLocations::get().getImportedSamplesFolder().getChildFile("Beat Pack"));
    presets().removePack(0, false, false); // "REMOVE ONLY PACK": its samples stay
    const auto kept = snapshot(firstFolder);
    ASSERT_EQ(namesIn(firstFolder), firstNames);

    importArchive(archive);
    ASSERT_EQ(presets().packList.size(), 1u);
    const auto second = loadedKick("IBeat Pack/Groove One");
    EXPECT_EQ(second.getFileName(), first.getFileName());
    // The kept samples still occupy the first folder, so the second import uses another folder and
    // can keep the file names as they are.
    EXPECT_NE(second.getParentDirectory(), firstFolder);
    EXPECT_EQ(namesIn(second.getParentDirectory()), firstNames);

    // After a restart too, the pack knows which files its import created.
    destroy();
    build();
    ASSERT_EQ(presets().packList.size(), 1u);
    presets().removePack(0, true, true); // "DELETE IMPORTED SAMPLES + USER PRESETS"
    // The snapshot was taken after the first removal, so it shows that the kept samples came
    // through the second import, the restart and the second removal unchanged.
    EXPECT_EQ(snapshot(firstFolder), kept);
    EXPECT_FALSE(second.exists());
    EXPECT_FALSE(second.getParentDirectory().exists());
}

// A pack listed by an index written before the library kept each pack's own samples is removed with
// the samples its imported presets play from its folder; anything else there stays.
TEST_F(PackArchive, AnOlderRecordIsRemovedWithOnlyTheSamplesItsPresetsPlay)
{
    importExportedPack("older.qzpack");
    const auto folder = KXLibraryLocations::get().getImportedSamplesFolder().getChildFile("Beat Pack");
    // If the folder were empty from the start, the last check could pass without any sample having
    // been removed.
    ASSERT_FALSE(namesIn(folder).isEmpty());
    // A sample of the musician's own beside the pack's, which no preset of the pack plays.
    const auto mine = writeSample(folder.getChildFile("mine.wav"), 11);

    // The index as an older version wrote it: each pack with its five fields only.
    ASSERT_TRUE(presets().waitForLibrarySaves());
    // The manager goes before the index is rewritten, because its teardown may write the index too
    // and would replace the older form.
    destroy();
    const auto indexFile = presetsFolder().getChildFile("library.kxb");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(indexFile.loadFileAsData(bytes));
    const auto stored = KXLibraryIndexFile::read(bytes.getData(), bytes.getSize());
    ASSERT_TRUE(stored.packs.has_value());
    KXLibraryIndexFile::Snapshot older;
    // Only the first five members are given, so the rest keep their defaults and the pack has no
    // list of samples of its own.
    for (const auto& p : *stored.packs)
        older.packs.push_back({p.name, p.author, p.description, p.image, p.presets});
    {
        juce::MemoryOutputStream out;
        ASSERT_TRUE(KXLibraryIndexFile::write(out, older));
        ASSERT_TRUE(indexFile.replaceWithData(out.getData(), out.getDataSize()));
    }
    build();
    ASSERT_EQ(presets().packList.size(), 1u);

    // With no list to go by, the removal finds the samples through the pack's presets. No preset
    // plays mine.wav, so it stays, and its folder with it.
    presets().removePack(0, true, true);
    EXPECT_EQ(namesIn(folder), juce::StringArray{"mine.wav"});
}

TEST_F(PackArchive, OlderPacksInstallThroughTheConverter)
{
    // Builds the older XML preset with eight tracks, each with a range that ends at 31 and a
    // single step of the given pitch. The pitch later tells which of the two presets was loaded.
    auto olderPreset = [](int pitch)
    {
        juce::XmlElement root(kx::LegacyPresetTag);
        root.setAttribute("v", 1);
        auto* tracks = root.createNewChildElement("Tracks");
        for (int n = 0; n < 8; ++n)
        {
            auto* t = tracks->createNewChildElement("T");
            t->createNewChildElement("Range")->setAttribute("end", 31);
            t->createNewChildElement("Steps")->createNewChildElement("s")->setAttribute("pitch", pitch);
        }
        return root.toString();
    };

    juce::XmlElement manifest(kx::LegacyPackTag);
    manifest.setAttribute("name", "Old Pack");
    manifest.setAttribute("author", "Someone");
    manifest.createNewChildElement("Samples")->createNewChildElement("s")->addTextElement("clap.wav");
    auto* list = manifest.createNewChildElement("Presets");
    auto* first = list->createNewChildElement("p");
    first->setAttribute("name", "Old Groove");
    // Attribute s0 belongs to track 0, and its value 0 means the first sample. The older format
    // counts samples from 0, while the current manifest counts from 1 and uses 0 for none.
    first->setAttribute("s0", 0);
    list->createNewChildElement("p")->setAttribute("name", "Empty"); // a factory name: skipped

    // Turns text into a function that opens a stream on it. The function shares ownership of the
    // bytes because the writer calls it later, and the stream does not copy them.
    auto text = [](const juce::String& s)
    {
        auto bytes = std::make_shared<juce::MemoryBlock>(s.toRawUTF8(), s.getNumBytesAsUTF8());
        return [bytes] { return std::make_unique<juce::MemoryInputStream>(*bytes, false); };
    };
    vek::ZipWriter writer;
    // The older manifest has an entry name of its own, pack.kxb instead of packV4.kxb, and holds
    // XML. The preset entries p0 and p1 follow the order of the manifest's list.
    writer.addEntry(text(manifest.toString()), 6, "pack.kxb", 0);
    writer.addEntry(text(olderPreset(64)), 6, "_presets/p0.kxp", 0);
    writer.addEntry(text(olderPreset(65)), 6, "_presets/p1.kxp", 0);
    writer.addFile(writeSample(home.getChildFile("src/clap.wav"), 5), 0, "_samples/s0");
    const auto archive = home.getChildFile("src/old.qzpack");
    {
        juce::FileOutputStream out(archive);
        ASSERT_TRUE(writer.writeToStream(out, nullptr));
    }

    importArchive(archive);
    EXPECT_TRUE(popupTypes().empty());
    ASSERT_EQ(presets().packList.size(), 1u);
    // The archive holds two presets, but the one with the factory name is left out of the pack.
    EXPECT_EQ(presets().packList[0]->presets, (KXPresetKeySet{"IOld Pack/Old Groove"}));
    presets().loadPreset("IOld Pack/Old Groove", LoadingMode::Everything);
    const auto clap = music.getChildFile("Imported Samples/Old Pack/clap.wav");
    EXPECT_TRUE(sample_test::waitUntil([&] { return fileOf(0) == clap && track(0).getSample().isLoaded(); }));
    EXPECT_EQ(fileOf(1), juce::File()); // no "s1": no sample
    // 64 is the pitch of p0; 65 would mean that the skipped preset had been taken instead. The
    // file's single step is expected at step 16 as well as at step 0.
    EXPECT_EQ(track(0).getSteps()[0].pitch, 64);
    EXPECT_EQ(track(0).getSteps()[16].pitch, 64);
    EXPECT_FALSE(presetsFolder().getChildFile("Imported/Old Pack/Empty.kxp").exists());
}

// An archive path naming a named pipe (or a device) is refused at once: the import never waits in
// its open.
TEST_F(PackArchive, AnArchiveThatIsNoPlainFileIsRefusedAtOnce)
{
    const testing_support::NamedPipe pipe(home.getChildFile("src/pipe.qzpack"));
    ASSERT_TRUE(pipe.wasMade());
    // If the import does wait in the pipe, the watchdog opens the other end, so the test fails
    // with a message and does not block.
    testing_support::Watchdog watchdog([&] { pipe.release(); });
    presets().importPack(juce::URL(pipe.file), "", "");
    waitForJobs();
    ASSERT_TRUE(watchdog.returned()) << "the import waited in the open of the pipe";
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::packImportError});
    EXPECT_TRUE(presets().packList.empty());
}

// Teardown while an import writes never waits for it: the job, asked to stop, takes back what it
// wrote without the manager. The library then holds the whole pack or none of it, and no
// temporary file is left.
TEST_F(PackArchive, TeardownDuringAnImportLeavesAllOrNothingOfThePack)
{
    // Four million frames make the import last long enough for the teardown to fall into the
    // middle of it.
    writeSample(music.getChildFile("Source/Long.wav"), 1, 16, 4000000);
    writePresetWithSamples(presetsFolder().getChildFile("User/Long Groove.kxp"), {"Source/Long.wav"});
    presets().updateContent();
    auto pack = std::make_unique<KXPackRecord>();
    pack->name = "Long Pack";
    pack->presets = {"ULong Groove"};
    ASSERT_TRUE(presets().addPack(std::move(pack)));
    const auto archive = home.getChildFile("out/long.qzpack");
    ASSERT_TRUE(exportPackNow(0, archive, false));

    destroy();
    const auto secondHome = home.getChildFile("Second");
    vek::ScopedApplicationDataFolderOverride appDataB{secondHome.getChildFile("AppData")};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryB{
        secondHome.getChildFile("Music/Brevonix 4")};
    build();
    // The counter belongs to the whole process, so the test waits for it to return to this value
    // and not to zero.
    const int before = vek::ThreadPool::getNumLeftBehind();
    presets().importPack(juce::URL(archive), "", "");
    // Waits until some of the work is done, so that there is something to take back. The result is
    // not checked, because both a stopped and a completed import are accepted below.
    sample_test::waitUntil([&] { return presets().importProgress.load() >= 0.1; }, 10000);

    // There is nothing to release here, so the action is empty and the watchdog just reports
    // whether the teardown returned in time.
    testing_support::Watchdog watchdog([] {});
    destroy();
    EXPECT_TRUE(watchdog.returned()) << "teardown waited for the import";
    // A job left behind may still be deleting its files, so the folders are examined only after it
    // has ended.
    ASSERT_TRUE(sample_test::waitUntil([&] { return vek::ThreadPool::getNumLeftBehind() == before; }, 20000));

    const auto importedSamples = secondHome.getChildFile("Music/Brevonix 4/Imported Samples/Long Pack");
    const auto importedPresets = secondHome.getChildFile("AppData/Presets/Imported/Long Pack");
    build();
    // The rebuilt manager reads the saved index, which decides what the disk must hold. An
    // unlisted pack may leave no files or folders inside; a missing folder counts as 0 too.
    if (presets().packList.empty())
    {
        EXPECT_EQ(importedSamples.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ(importedPresets.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
    else
    {
        // A listed pack must be complete: its single sample and its preset are both there.
        EXPECT_EQ(importedSamples.getNumberOfChildFiles(juce::File::findFiles), 1);
        EXPECT_TRUE(importedPresets.getChildFile("Long Groove.kxp").existsAsFile());
    }
    destroy();
    // Searched through the whole second home after the last teardown, so a temporary file from the
    // import, the index or the sample library would be found.
    EXPECT_TRUE(secondHome.findChildFiles(juce::File::findFiles, true, "*.tmp").isEmpty());
}

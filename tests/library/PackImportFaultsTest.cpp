// Pack imports that meet damaged entries, a full disk or a kill: each either installs the pack for
// good or leaves nothing behind, and says why.

#include "PackTestSupport.h"

#include "library/KXPackArchive.h"
#include "support/zip/ZipWriter.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace library_testing;

namespace
{
// An archive assembled entry by entry, whose bytes a test may then damage.
struct ArchiveMaker
{
    KXPackArchive::Manifest manifest;
    std::vector<std::pair<juce::String, std::shared_ptr<juce::MemoryBlock>>> entries;

    void add(const juce::String& path, juce::MemoryBlock bytes)
    {
        entries.emplace_back(path, std::make_shared<juce::MemoryBlock>(std::move(bytes)));
    }

    juce::MemoryBlock build() const
    {
        auto manifestBytes = std::make_shared<juce::MemoryBlock>();
        {
            juce::MemoryOutputStream out(*manifestBytes, false);
            KXPackArchive::writeManifest(out, manifest);
        }
        vek::ZipWriter writer;
        auto from = [](std::shared_ptr<juce::MemoryBlock> b)
        { return [b] { return std::make_unique<juce::MemoryInputStream>(*b, false); }; };
        for (const auto& [path, bytes] : entries)
            writer.addEntry(from(bytes), 0, path, 0);
        writer.addEntry(from(manifestBytes), 0, KXPackArchive::manifestEntry, 0);
        const auto file = juce::File::createTempFile(".qzpack");
        {
            juce::FileOutputStream out(file);
            EXPECT_TRUE(writer.writeToStream(out, nullptr));
        }
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        file.deleteFile();
        return bytes;
    }
};

juce::MemoryBlock bytesOf(const juce::String& text, int repeat = 1)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < repeat; ++i)
        out << text;
    return out.getMemoryBlock();
}

// A WAV file whose 8-bit sound is exactly data (so its bytes can be found and damaged in the
// archive), with the channels and rate its header claims.
juce::MemoryBlock wavHolding(const juce::MemoryBlock& data, uint16_t channels = 1, uint32_t rate = 44100)
{
    juce::MemoryOutputStream out;
    const auto size = (uint32_t)data.getSize();
    out.write("RIFF", 4);
    out.writeInt((int)(36 + size));
    out.write("WAVEfmt ", 8);
    out.writeInt(16);
    out.writeShort(1); // PCM
    out.writeShort((short)channels);
    out.writeInt((int)rate);
    out.writeInt((int)(rate * channels));
    out.writeShort((short)channels);
    out.writeShort(8);
    out.write("data", 4);
    out.writeInt((int)size);
    out.write(data.getData(), data.getSize());
    return out.getMemoryBlock();
}

constexpr int wavHeaderBytes = 44;

juce::StringArray namesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}

// Every zip header (local and central) of an entry: offset of its signature.
std::vector<size_t> headersOf(const juce::MemoryBlock& archive, const juce::String& name)
{
    std::vector<size_t> at;
    const auto* b = static_cast<const uint8_t*>(archive.getData());
    const auto utf8 = name.toStdString();
    for (size_t i = 0; i + 46 + utf8.size() <= archive.getSize(); ++i)
    {
        if (b[i] != 'P' || b[i + 1] != 'K')
            continue;
        const bool local = b[i + 2] == 3 && b[i + 3] == 4, central = b[i + 2] == 1 && b[i + 3] == 2;
        const size_t nameAt = i + (local ? 30 : 46);
        const size_t length = b[i + (local ? 26 : 28)] | (b[i + (local ? 27 : 29)] << 8);
        if ((local || central) && length == utf8.size() && std::memcmp(b + nameAt, utf8.data(), length) == 0)
            at.push_back(i);
    }
    return at;
}

// Sets a 16-bit field of an entry's local and central headers (local offset; central is 2 more).
void setHeaderField(juce::MemoryBlock& archive, const juce::String& name, int localOffset, uint16_t value)
{
    auto* b = static_cast<uint8_t*>(archive.getData());
    const auto headers = headersOf(archive, name);
    ASSERT_EQ(headers.size(), 2u) << name;
    for (const auto h : headers)
    {
        const size_t at = h + (size_t)localOffset + (b[h + 2] == 1 ? 2u : 0u);
        b[at] = (uint8_t)(value & 0xff);
        b[at + 1] = (uint8_t)(value >> 8);
    }
}

void flipByteOf(juce::MemoryBlock& archive, const juce::String& content)
{
    const std::string haystack(static_cast<const char*>(archive.getData()), archive.getSize());
    const auto at = haystack.find(content.toStdString());
    ASSERT_NE(at, std::string::npos);
    static_cast<char*>(archive.getData())[at + 3] ^= 0x20;
}

class PackImportFaults : public PackFixture
{
protected:
    juce::MemoryBlock presetBytes()
    {
        juce::MemoryBlock bytes;
        writePresetWithSamples(home.getChildFile("src/p.kxp"), {});
        EXPECT_TRUE(home.getChildFile("src/p.kxp").loadFileAsData(bytes));
        return bytes;
    }

    juce::File writeArchive(const juce::MemoryBlock& bytes, const juce::String& name = "pack.qzpack")
    {
        const auto file = home.getChildFile("src").getChildFile(name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::String popupText()
    {
        juce::String text;
        for (const auto& p : manager->getPopupController().getPendingPopups())
            text << p->message << "|";
        return text;
    }

    // The library's own folders, without the archives the test wrote.
    std::map<juce::String, juce::String> librarySnapshot()
    {
        auto files = snapshot(home);
        for (auto it = files.begin(); it != files.end();)
            it = it->first.startsWith("src") ? files.erase(it) : std::next(it);
        return files;
    }

    // Imports archive and expects one error naming every cause, and nothing of the pack kept: not
    // listed, nothing on the disk, now and after a restart.
    void expectRefusedForGood(const juce::File& archive, const juce::StringArray& causes)
    {
        const auto before = librarySnapshot();
        importArchive(archive);
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::emptyError});
        for (const auto& cause : causes)
            EXPECT_TRUE(popupText().contains(cause)) << popupText();
        EXPECT_TRUE(presets().packList.empty());
        EXPECT_EQ(librarySnapshot(), before);
        dismissPopups();

        destroy();
        build();
        EXPECT_TRUE(presets().packList.empty());
        EXPECT_TRUE(popupTypes().empty());
        EXPECT_EQ(librarySnapshot(), before);
    }
};
} // namespace

// A pack that would keep no preset is refused with its reason and leaves nothing behind: a pack
// without presets is not kept by the library, so it must not be listed now and gone after a restart.
TEST_F(PackImportFaults, APackThatKeepsNoPresetIsRefusedAndLeavesNothing)
{
    struct Case
    {
        const char* what;
        int presets;         // records in the manifest
        bool damagedPresets; // their entries hold no preset document
        const char* cause;
    };
    const Case cases[] = {
        {"no preset listed", 0, false, "holds no presets"},
        {"every preset damaged", 2, true, "None of its 2 presets could be read"},
    };
    presets().waitForLibrarySaves();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ArchiveMaker maker;
        maker.manifest.name = "Hollow";
        maker.manifest.samples = {"kick.wav"};
        maker.manifest.numOfPresets = (uint16_t)c.presets;
        maker.add(KXPackArchive::sampleEntry(0), bytesOf("kick-bytes ", 100));
        for (int i = 0; i < c.presets; ++i)
        {
            maker.manifest.presets.push_back({"Groove " + juce::String(i), {1, 0, 0, 0, 0, 0, 0, 0}});
            maker.add(KXPackArchive::presetEntry(i),
                      c.damagedPresets ? bytesOf("not a preset") : presetBytes());
        }
        expectRefusedForGood(writeArchive(maker.build()), {c.cause});
    }
}

// Entries that cannot be read (bad checksum, a size that lies, encryption, an unknown method, a
// preset that is no preset) are left out as before; the import tells in one popup how many.
TEST_F(PackImportFaults, UnreadableEntriesAreLeftOutAndCountedInOnePopup)
{
    ArchiveMaker maker;
    maker.manifest.name = "Patchy";
    const char* contents[] = {"good-sample ", "crc-damaged ", "size-lies ", "encrypted ", "odd-method "};
    for (int i = 0; i < 5; ++i)
    {
        maker.manifest.samples.push_back("s" + juce::String(i) + ".wav");
        maker.add(KXPackArchive::sampleEntry(i), wavHolding(bytesOf(contents[i], 200)));
    }
    maker.manifest.presets = {{"Fine", {1, 2, 3, 4, 5, 0, 0, 0}}, {"Broken", {1, 0, 0, 0, 0, 0, 0, 0}}};
    maker.manifest.numOfPresets = 2;
    maker.add(KXPackArchive::presetEntry(0), presetBytes());
    maker.add(KXPackArchive::presetEntry(1), bytesOf("not a preset"));
    auto archive = maker.build();
    flipByteOf(archive, "crc-damaged crc-damaged");
    // Sizes (compressed at 18, uncompressed at 22 in the local header) a little short of the truth.
    setHeaderField(archive, KXPackArchive::sampleEntry(2), 18, (uint16_t)(wavHeaderBytes + 200 * 10 - 7));
    setHeaderField(archive, KXPackArchive::sampleEntry(2), 22, (uint16_t)(wavHeaderBytes + 200 * 10 - 7));
    setHeaderField(archive, KXPackArchive::sampleEntry(3), 6, 1);  // encrypted
    setHeaderField(archive, KXPackArchive::sampleEntry(4), 8, 99); // an unknown method

    importArchive(writeArchive(archive));
    ASSERT_EQ(presets().packList.size(), 1u);
    EXPECT_EQ(presets().packList[0]->presets, (KXPresetKeySet{"IPatchy/Fine"}));
    const auto folder = KXLibraryLocations::get().getImportedSamplesFolder().getChildFile("Patchy");
    EXPECT_TRUE(folder.getChildFile("s0.wav").existsAsFile());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::emptyWarning});
    EXPECT_TRUE(popupText().contains("5 of its files could not be read")) << popupText();
}

// What an import leaves out is counted in its one message: a second preset of a name already
// installed (names compare as keys do, letter case ignored), and samples the tracks cannot play.
TEST_F(PackImportFaults, RepeatedPresetNamesAndUnplayableSamplesAreLeftOutAndCounted)
{
    ArchiveMaker maker;
    maker.manifest.name = "Doubled";
    const std::pair<const char*, juce::MemoryBlock> samples[] = {
        {"good.wav", wavHolding(bytesOf("good ", 200))},
        {"no rate.wav", wavHolding(bytesOf("zero ", 200), 1, 0)},
        {"no channels.wav", wavHolding(bytesOf("none ", 200), 0)},
        {"not audio.wav", bytesOf("just text ", 200)},
    };
    for (int i = 0; i < 4; ++i)
    {
        maker.manifest.samples.push_back(samples[i].first);
        maker.add(KXPackArchive::sampleEntry(i), samples[i].second);
    }
    const std::pair<const char*, KXGenreTags> grooves[] = {
        {"Groove", {3, 0, 0}}, {"Groove", {7, 0, 0}}, {"groove", {9, 0, 0}}, {"Other", {5, 0, 0}}};
    for (int i = 0; i < 4; ++i)
    {
        maker.manifest.presets.push_back({grooves[i].first, {1, 2, 3, 4, 0, 0, 0, 0}});
        const auto source = home.getChildFile("src/groove" + juce::String(i) + ".kxp");
        writePresetWithSamples(source, {}, grooves[i].second);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(source.loadFileAsData(bytes));
        maker.add(KXPackArchive::presetEntry(i), std::move(bytes));
    }
    maker.manifest.numOfPresets = 4;

    importArchive(writeArchive(maker.build()));
    ASSERT_EQ(presets().packList.size(), 1u);
    EXPECT_EQ(presets().packList[0]->presets, (KXPresetKeySet{"IDoubled/Groove", "IDoubled/Other"}));
    // The first of the name is kept, whole.
    const auto info = presets().getPresetInfo("IDoubled/Groove");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->genreTags, (KXGenreTags{3, 0, 0}));
    EXPECT_EQ(namesIn(presets().getImportedFolder().getChildFile("Doubled")),
              (juce::StringArray{"Groove.kxp", "Other.kxp"}));
    EXPECT_EQ(namesIn(KXLibraryLocations::get().getImportedSamplesFolder().getChildFile("Doubled")),
              juce::StringArray{"good.wav"});
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::emptyWarning});
    EXPECT_TRUE(popupText().contains("5 of its files could not be read")) << popupText();
}

// A valid pack refused for being named like the factory set says so, not that it is damaged.
TEST_F(PackImportFaults, ARefusedFactoryNameSaysWhy)
{
    ArchiveMaker maker;
    maker.manifest.name = KXPackArchive::factoryName;
    maker.manifest.author = KXPackArchive::factoryAuthor;
    maker.manifest.presets = {{"Groove", {}}};
    maker.manifest.numOfPresets = 1;
    maker.add(KXPackArchive::presetEntry(0), presetBytes());
    importArchive(writeArchive(maker.build()));
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::emptyError});
    EXPECT_TRUE(popupText().contains("factory sound set")) << popupText();
    EXPECT_FALSE(popupText().contains("damaged")) << popupText();
    EXPECT_TRUE(presets().packList.empty());
}

// A name no file can carry (5,000 characters) is refused for what it is, not as a full disk, and
// leaves nothing behind.
TEST_F(PackImportFaults, AnOverlongNameIsNamedAsTheCause)
{
    const auto longName = juce::String::repeatedString("n", 5000);
    struct Case
    {
        const char* what;
        const char* cause;
    };
    const Case cases[] = {
        {"sample", "The name of its sample \"nnnnnnnn"},
        {"preset", "The name of its preset \"nnnnnnnn"},
        {"image", "The name of its image \"nnnnnnnn"},
        {"pack", "Its name is 5000 characters long, longer than a folder name can be"},
    };
    presets().waitForLibrarySaves();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const juce::String what(c.what);
        ArchiveMaker maker;
        maker.manifest.name = what == "pack" ? longName : juce::String("Lengthy");
        maker.manifest.samples = {what == "sample" ? longName.dropLastCharacters(4) + ".wav"
                                                   : juce::String("kick.wav")};
        maker.add(KXPackArchive::sampleEntry(0), bytesOf("kick-bytes ", 100));
        maker.manifest.presets = {
            {what == "preset" ? longName : juce::String("Groove"), {1, 0, 0, 0, 0, 0, 0, 0}}};
        maker.manifest.numOfPresets = 1;
        maker.add(KXPackArchive::presetEntry(0), presetBytes());
        if (what == "image")
        {
            maker.manifest.image = longName;
            maker.add(longName + ".png", bytesOf("png-bytes ", 10));
        }
        const auto archive = writeArchive(maker.build());
        const auto before = librarySnapshot();

        importArchive(archive);
        EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::emptyError});
        EXPECT_TRUE(popupText().contains(c.cause)) << popupText();
        if (what != "pack")
            EXPECT_TRUE(
                popupText().contains("is 5000 characters long, longer than a file name can be on this "
                                     "disk (at most 255 bytes)."))
                << popupText();
        EXPECT_FALSE(popupText().contains("disk may be full")) << popupText();
        EXPECT_LT(popupText().length(), 400) << "the name is shortened in the message";
        EXPECT_TRUE(presets().packList.empty());
        EXPECT_EQ(librarySnapshot(), before);
        dismissPopups();
    }
}

namespace
{
// The sample library on a small disk of its own (a tmpfs mounted for the test; needs root).
class PackImportOnASmallDisk : public PackImportFaults
{
protected:
    void SetUp() override
    {
        PackImportFaults::SetUp();
        disk = home.getChildFile("Disk");
        disk.createDirectory();
        mounted = ::mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=80m") == 0;
        if (!mounted)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        destroy();
        libraryOnDisk = std::make_unique<KXLibraryLocations::ScopedDefaultLibraryFolderOverride>(
            disk.getChildFile("Brevonix 4"));
        if (indexOnDisk())
            appDataOnDisk =
                std::make_unique<vek::ScopedApplicationDataFolderOverride>(disk.getChildFile("AppData"));
        build();
        presets().waitForLibrarySaves();
    }

    // Whether the presets and the library index lie on the small disk too.
    virtual bool indexOnDisk() const { return false; }

    void TearDown() override
    {
        destroy();
        appDataOnDisk.reset();
        libraryOnDisk.reset();
        if (mounted)
            ::umount2(disk.getFullPathName().toRawUTF8(), MNT_DETACH);
        PackImportFaults::TearDown();
    }

    bool remount(const juce::String& options)
    {
        return ::mount("tmpfs", disk.getFullPathName().toRawUTF8(), "tmpfs", MS_REMOUNT,
                       options.toRawUTF8()) == 0;
    }

    juce::File packWithSamples(int count)
    {
        ArchiveMaker maker;
        maker.manifest.name = "Heavy";
        for (int i = 0; i < count; ++i)
        {
            maker.manifest.samples.push_back("hit.wav");
            maker.add(KXPackArchive::sampleEntry(i),
                      wavHolding(bytesOf("sample " + juce::String(i) + " ", 400)));
        }
        maker.manifest.presets = {{"Groove", {1, 2, 0, 0, 0, 0, 0, 0}}};
        maker.manifest.numOfPresets = 1;
        maker.add(KXPackArchive::presetEntry(0), presetBytes());
        return writeArchive(maker.build());
    }

    // File entries of the disk in use.
    juce::int64 usedEntries() const
    {
        struct statvfs s
        {
        };
        EXPECT_EQ(::statvfs(disk.getFullPathName().toRawUTF8(), &s), 0);
        return (juce::int64)(s.f_files - s.f_ffree);
    }

    juce::File disk;
    bool mounted = false;
    std::unique_ptr<KXLibraryLocations::ScopedDefaultLibraryFolderOverride> libraryOnDisk;
    std::unique_ptr<vek::ScopedApplicationDataFolderOverride> appDataOnDisk;
};

// The presets and the library index "library.kxb" on the small disk as well.
class PackImportIndexOnASmallDisk : public PackImportOnASmallDisk
{
protected:
    bool indexOnDisk() const override { return true; }

    // A library in use: its index is there before the import.
    void saveIndex()
    {
        presets().saveLibrary();
        ASSERT_TRUE(presets().waitForLibrarySaves());
    }
};
} // namespace

// No byte free is no unknown figure: the import is refused for lack of space, and says so.
TEST_F(PackImportOnASmallDisk, AFullDiskRefusesTheImportForLackOfSpace)
{
    const auto archive = packWithSamples(3);
    {
        juce::FileOutputStream filler(disk.getChildFile("filler"));
        const juce::MemoryBlock block(1 << 16, true);
        while (filler.write(block.getData(), block.getSize()))
            ;
    }
    ASSERT_EQ(disk.getBytesFreeOnVolume(), 0);
    const auto before = librarySnapshot();

    importArchive(archive);
    EXPECT_EQ(popupTypes(), std::vector<KXPopupType>{KXPopupType::emptyError});
    EXPECT_TRUE(popupText().contains("not enough free disk space")) << popupText();
    EXPECT_FALSE(popupText().contains("damaged")) << popupText();
    EXPECT_TRUE(presets().packList.empty());
    EXPECT_EQ(librarySnapshot(), before);
}

// A write that fails halfway (here: the disk runs out of file entries) fails the whole import, which
// takes back everything it wrote.
TEST_F(PackImportOnASmallDisk, AWriteThatFailsHalfwayFailsTheWholeImport)
{
    const auto archive = packWithSamples(20);
    struct statvfs s
    {
    };
    ASSERT_EQ(::statvfs(disk.getFullPathName().toRawUTF8(), &s), 0);
    // Room for the pack's folder and a few of its files, not for all twenty.
    ASSERT_TRUE(remount("nr_inodes=" + juce::String((juce::int64)(s.f_files - s.f_ffree + 6))));
    expectRefusedForGood(archive, {"could not be written"});
}

// Writing the index that names the pack is part of the import: when it cannot be written (here the
// disk has room for every file of the pack, none for the index's), the import fails naming the
// cause and keeps nothing of the pack, now or after a restart.
TEST_F(PackImportIndexOnASmallDisk, AnIndexThatCannotBeWrittenFailsTheImport)
{
    const auto archive = packWithSamples(3);
    // The file entries the pack takes, from an import run to its end.
    saveIndex();
    const auto fresh = usedEntries();
    importArchive(archive);
    ASSERT_EQ(presets().packList.size(), 1u);
    ASSERT_TRUE(popupTypes().empty());
    const auto packEntries = usedEntries() - fresh;

    // The same library without the pack, on a disk with entries for the pack's files and its import
    // journal and not one more.
    destroy();
    for (const auto& f : disk.findChildFiles(juce::File::findFilesAndDirectories, false))
        ASSERT_TRUE(f.deleteRecursively());
    build();
    saveIndex();
    ASSERT_TRUE(remount("nr_inodes=" + juce::String(usedEntries() + packEntries + 1)));
    expectRefusedForGood(archive, {"\"library.kxb\" could not be saved", "no room for more files"});
}

namespace
{
constexpr const char* childHomeVariable = "BREVONIX_PACK_IMPORT_CHILD_HOME";

// Every hidden staging file or import journal where an import writes: the sample library and the
// imported presets and pack images. (A write of the index killed on its way leaves its staging
// file beside the index, which a start a minute later removes.)
juce::StringArray debrisBelow(const juce::File& home)
{
    juce::StringArray debris;
    for (const auto& folder : {home.getChildFile("Music"), home.getChildFile("AppData/Presets/Imported"),
                               home.getChildFile("AppData/Presets/ImageCache")})
        for (const auto& e : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
            if (e.getFile().getFileName().startsWith(".kx"))
                debris.add(e.getFile().getRelativePathFrom(home));
    return debris;
}

} // namespace

// Not a test of its own: the child process of the one below, which runs one import in the home it
// is given and is killed somewhere on the way.
TEST(PackImportKill, DISABLED_ChildImport)
{
    const auto* homePath = std::getenv(childHomeVariable);
    if (homePath == nullptr)
        GTEST_SKIP() << "runs only as the child of PackImportKill.AKilledImportLeavesNothingBehind";
    const juce::File home(juce::String::fromUTF8(homePath));
    // The child's own throw-away home would outlive a kill: the parent removes it.
    home.getChildFile("child-home").replaceWithText(juce::String::fromUTF8(std::getenv("HOME")));
    vek::ScopedApplicationDataFolderOverride appData{home.getChildFile("AppData")};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride library{home.getChildFile("Music")};
    KXPlayhead transport;
    auto manager = std::make_unique<KXManager>(transport);
    auto& presets = manager->getPresetManager();
    home.getChildFile("go").create();
    presets.importPack(juce::URL(home.getChildFile("pack.qzpack")), "", "");
    while (manager->getPool().getNumJobs() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    ASSERT_TRUE(presets.waitForLibrarySaves());
    ASSERT_EQ(presets.packList.size(), 1u);
    home.getChildFile("done").create();
    manager.reset();
}

// kill -9 of an import at random points, over many runs: the next start leaves no staging file or
// journal behind and either lists the whole pack or holds nothing of it, so that importing it again
// gives its samples their own names (no numbered second copies).
TEST_F(PackImportFaults, AKilledImportLeavesNothingBehind)
{
    ArchiveMaker maker;
    maker.manifest.name = "Killed";
    juce::Random random(7);
    for (int i = 0; i < 120; ++i)
    {
        maker.manifest.samples.push_back(i % 3 == 0 ? juce::String("kick.wav")
                                                    : "hit " + juce::String(i) + ".wav");
        juce::MemoryBlock bytes(96 * 1024);
        random.fillBitsRandomly(bytes.getData(), bytes.getSize());
        maker.add(KXPackArchive::sampleEntry(i), wavHolding(bytes));
    }
    for (int p = 0; p < 20; ++p)
    {
        maker.manifest.presets.push_back(
            {"Groove " + juce::String(p), {(uint16_t)(p + 1), 2, 3, 0, 0, 0, 0, 0}});
        maker.add(KXPackArchive::presetEntry(p), presetBytes());
    }
    maker.manifest.numOfPresets = 20;
    maker.manifest.image = "cover";
    {
        juce::Image image(juce::Image::ARGB, 20, 20, true);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream(image, png);
        maker.add("cover.png", png.getMemoryBlock());
    }
    const auto archiveBytes = maker.build();
    destroy();

    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    auto runChild = [&](const juce::File& childHome, int killAfterMs) -> double
    {
        childHome.createDirectory();
        childHome.getChildFile("pack.qzpack").replaceWithData(archiveBytes.getData(), archiveBytes.getSize());
        ::setenv(childHomeVariable, childHome.getFullPathName().toRawUTF8(), 1);
        juce::ChildProcess child;
        const bool started = child.start(
            juce::StringArray{self.getFullPathName(), "--gtest_filter=PackImportKill.DISABLED_ChildImport",
                              "--gtest_also_run_disabled_tests"},
            0);
        ::unsetenv(childHomeVariable);
        EXPECT_TRUE(started);
        const auto go = childHome.getChildFile("go");
        const auto spawned = juce::Time::getMillisecondCounterHiRes();
        while (!go.exists() && child.isRunning() &&
               juce::Time::getMillisecondCounterHiRes() - spawned < 30000)
            juce::Thread::sleep(1);
        const auto from = juce::Time::getMillisecondCounterHiRes();
        double took = -1;
        if (killAfterMs >= 0)
        {
            juce::Thread::sleep(killAfterMs);
            child.kill();
        }
        else
        {
            EXPECT_TRUE(child.waitForProcessToFinish(60000));
            took = juce::Time::getMillisecondCounterHiRes() - from;
            EXPECT_EQ(child.getExitCode(), 0u);
        }
        child.waitForProcessToFinish(10000);
        juce::File(childHome.getChildFile("child-home").loadFileAsString()).deleteRecursively();
        return took;
    };

    auto startIn = [&](const juce::File& childHome, auto&& check)
    {
        vek::ScopedApplicationDataFolderOverride appDataHere{childHome.getChildFile("AppData")};
        KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryHere{childHome.getChildFile("Music")};
        build();
        check();
        destroy();
    };

    // One import run to its end: how long it takes, and what a whole pack leaves.
    const auto control = home.getChildFile("control");
    const double importMs = runChild(control, -1);
    ASSERT_GT(importMs, 0.0);
    juce::StringArray wholeSamples, wholePresets;
    startIn(control,
            [&]
            {
                ASSERT_EQ(presets().packList.size(), 1u);
                wholeSamples =
                    namesIn(KXLibraryLocations::get().getImportedSamplesFolder().getChildFile("Killed"));
                wholePresets = namesIn(presets().getImportedFolder().getChildFile("Killed"));
            });
    ASSERT_EQ(wholeSamples.size(), 120);
    ASSERT_TRUE(wholeSamples.contains("kick (40).wav"));
    ASSERT_EQ(wholePresets.size(), 20);

    int listed = 0, reclaimed = 0;
    for (int round = 0; round < 14; ++round)
    {
        const auto killAfter = juce::Random::getSystemRandom().nextInt((int)(importMs * 1.3) + 1);
        SCOPED_TRACE("round " + juce::String(round) + ", killed after " + juce::String(killAfter) +
                     " ms of " + juce::String(importMs, 0));
        const auto childHome = home.getChildFile("run" + juce::String(round));
        runChild(childHome, killAfter);

        startIn(childHome,
                [&]
                {
                    EXPECT_EQ(debrisBelow(childHome), juce::StringArray());
                    const auto samples =
                        KXLibraryLocations::get().getImportedSamplesFolder().getChildFile("Killed");
                    const auto presetFolder = presets().getImportedFolder().getChildFile("Killed");
                    if (!presets().packList.empty())
                    {
                        ++listed;
                        EXPECT_EQ(namesIn(samples), wholeSamples);
                        EXPECT_EQ(namesIn(presetFolder), wholePresets);
                        return;
                    }
                    ++reclaimed;
                    EXPECT_EQ(namesIn(samples), juce::StringArray());
                    EXPECT_EQ(namesIn(presetFolder), juce::StringArray());
                    EXPECT_EQ(namesIn(presets().getImageCacheFolder()), juce::StringArray());

                    importArchive(childHome.getChildFile("pack.qzpack"));
                    EXPECT_TRUE(popupTypes().empty());
                    ASSERT_EQ(presets().packList.size(), 1u);
                    EXPECT_EQ(namesIn(samples), wholeSamples);
                    EXPECT_EQ(namesIn(presetFolder), wholePresets);
                });
        childHome.deleteRecursively();
    }
    std::cout << "killed imports: " << listed << " listed whole, " << reclaimed << " taken back\n";
    build();
}

/*
 * Exercises ZipWriter and ZipReader against each other and against Python's zipfile, run through a
 * helper tool. Source texts are written to a temporary folder, queued on a writer, streamed into
 * an archive and then read back or extracted by a reader. Other tests damage or shorten the
 * finished bytes, or supply failing sources, and check that errors are reported without leaving
 * partial results. Expected texts are not stored but generated again from their length and seed.
 */
#include "support/zip/ZipReader.h"
#include "support/zip/ZipWriter.h"
#include "testing/TempFolder.h"
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zip_testing;

namespace
{
// The test framework builds a new fixture object for each test, so each gets its own folder.
// TearDown runs after the test body's locals are gone, so readers and streams declared there are
// closed before the folder is deleted.
class ZipArchiveTest : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }

    juce::File writeText(const juce::String& name, const juce::String& text) const
    {
        const auto f = file(name);
        f.getParentDirectory().createDirectory();
        // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(f.replaceWithText(text));
        return f;
    }

    static juce::String readAll(vek::ZipReader& reader, const juce::String& name)
    {
        juce::MemoryBlock bytes;
        // A failed read returns a marker text instead of an empty string, so it cannot be mistaken
        // for an empty entry.
        if (!reader.readEntry(reader.findEntry(name), bytes, 1 << 24))
            return "<failed>";
        return bytes.toString();
    }

    bool write(vek::ZipWriter& writer, const juce::File& target, std::atomic<double>* progress = nullptr)
    {
        // FileOutputStream appends to an existing file, so an old archive has to go first. The
        // stream is closed on return, and the caller can then open the finished file.
        target.deleteFile();
        juce::FileOutputStream out(target);
        return out.openedOk() && writer.writeToStream(out, progress);
    }

    juce::File folder = testing_support::makeUniqueTempFolder("Zip");
};

// The same length and seed give the same text. Only the letters a to f occur, so the text
// compresses well and needs no escaping inside JSON.
juce::String pseudoRandomText(int length, int seed)
{
    juce::Random r(seed);
    juce::String s;
    for (int i = 0; i < length; ++i)
        s << juce::String::charToString((juce::juce_wchar)('a' + r.nextInt(6)));
    return s;
}
} // namespace

// Our archives as Python's zipfile reads them, and Python's as we read them, stored and deflated.
TEST_F(ZipArchiveTest, InteroperatesWithPythonBothWays)
{
    struct Case
    {
        const char* name;
        int level;
        int length;
    };
    const Case cases[] = {{"stored.txt", 0, 3000}, {"deflated.txt", 6, 50000}, {"Folder/Sub/empty.bin", 0, 0},
                          {"fast/ü-name.txt", 1, 700}};

    vek::ZipWriter writer;
    int seed = 1;
    // The comma keeps both expressions in one loop statement; seed rises only after addFile has
    // used it for the file name and the text. The source files are called 1 to 4, while the entry
    // names come from the table.
    for (const auto& c : cases)
        writer.addFile(writeText("src/" + juce::String(seed), pseudoRandomText(c.length, seed)), c.level,
                       juce::String::fromUTF8(c.name)),
            ++seed;
    const auto ours = file("ours.zip");
    ASSERT_TRUE(write(writer, ours));
    // A successful write empties the queue; a failed one keeps it, as WriterFailuresKeepTheQueue
    // checks.
    EXPECT_EQ(writer.size(), 0u);

    const auto listing = juce::JSON::parse(runZipTool({"list", ours.getFullPathName()}));
    ASSERT_TRUE(listing.isObject()) << "python3 could not read the archive";
    EXPECT_TRUE((bool)listing["ok"]);
    const auto* entries = listing["entries"].getArray();
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 4);
    // Starts again at 1 so that each entry is compared with the text made from its own seed.
    seed = 1;
    for (int i = 0; i < 4; ++i, ++seed)
    {
        const auto& e = entries->getReference(i);
        EXPECT_EQ(e["name"].toString(), juce::String::fromUTF8(cases[i].name));
        EXPECT_EQ((int)e["size"], cases[i].length);
        // In the zip format, method 0 is stored and 8 is deflate; level 0 selects the former.
        EXPECT_EQ((int)e["method"], cases[i].level == 0 ? 0 : 8) << cases[i].name;
        // The tool prints entry bytes as hex, so they pass through its text output unchanged.
        const auto hex = runZipTool({"read", ours.getFullPathName(), juce::String::fromUTF8(cases[i].name)});
        juce::MemoryBlock bytes;
        bytes.loadFromHexString(hex);
        EXPECT_EQ(bytes.toString(), pseudoRandomText(cases[i].length, seed)) << cases[i].name;
    }

    // Python's archive, read back here.
    const auto theirs = file("theirs.zip");
    runZipTool({"make", theirs.getFullPathName(),
                R"([{"name":"a/Stored.TXT","text":"plain bytes","method":"stored"},
                    {"name":"b/deflated.txt","text":")" +
                    pseudoRandomText(20000, 9) + R"(","method":"deflated"}])"});
    ASSERT_TRUE(theirs.existsAsFile());
    vek::ZipReader reader(new juce::FileInputStream(theirs), true);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(readAll(reader, "a/stored.txt"), "plain bytes");
    // Lookup ignores case and takes a backslash as a folder separator.
    EXPECT_EQ(readAll(reader, "B\\DEFLATED.txt"), pseudoRandomText(20000, 9));
    EXPECT_EQ(reader.findEntry("stored.txt"), -1) << "a name matches only with its folders";

    const auto target = file("out/deflated.txt");
    // The folder "out" does not exist yet, so extraction has to create it.
    ASSERT_TRUE(reader.extractEntry(reader.findEntry("b/deflated.txt"), target));
    EXPECT_EQ(target.loadFileAsString(), pseudoRandomText(20000, 9));
    const auto t = target.getLastModificationTime();
    EXPECT_EQ(t.getYear(), 2021);
    // JUCE counts months from 0, so 2 is March. Zip's basic time field has two-second steps, which
    // an even second such as 8 survives.
    EXPECT_EQ(t.getMonth(), 2);
    EXPECT_EQ(t.getDayOfMonth(), 4);
    EXPECT_EQ(t.getHours(), 5);
    EXPECT_EQ(t.getSeconds(), 8);
}

// zip64 both ways: a hole-backed 4 GiB entry from Python, and a streamed one of ours.
TEST_F(ZipArchiveTest, Zip64BeyondFourGibibytesBothWays)
{
    // 4294968530 bytes, more than the 32-bit size fields of a plain zip record can hold, so zip64
    // fields are required.
    constexpr juce::int64 bigSize = 0x100000000LL + 1234;

    const auto theirs = file("sparse64.zip");
    runZipTool({"sparse64", theirs.getFullPathName(), juce::String(bigSize)});
    ASSERT_TRUE(theirs.existsAsFile());
    {
        // The inner scope destroys the reader before the archive is deleted below.
        vek::ZipReader reader(new juce::FileInputStream(theirs), true);
        ASSERT_TRUE(reader.isOpen());
        const auto* big = reader.getEntry(reader.findEntry("BIG.bin"));
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->uncompressedSize, bigSize);
        // Only the length is asked for, so the 4 GiB of data need not be read.
        EXPECT_EQ(reader.createInputStream(reader.findEntry("big.bin"))->getTotalLength(), bigSize);
        // Its local header lies beyond 4 GiB.
        EXPECT_EQ(readAll(reader, "after.txt"), "beyond four gigabytes");
    }
    theirs.deleteFile();

    const auto ours = file("streamed64.zip");
    {
        vek::ZipWriter writer;
        // The source is a factory, and ZeroStream generates its bytes, so the large entry never
        // has to sit in memory. The second entry then starts beyond 4 GiB, which also tests large
        // offsets.
        writer.addEntry([=] { return std::make_unique<ZeroStream>(bigSize); }, 0, "zeros.bin", 0);
        writer.addEntry([] { return std::make_unique<juce::MemoryInputStream>("tail", 4, true); }, 0,
                        "tail.txt", 0);
        ASSERT_TRUE(write(writer, ours));
    }
    const auto listing = juce::JSON::parse(runZipTool({"list", ours.getFullPathName()}));
    ASSERT_TRUE(listing.isObject());
    const auto* entries = listing["entries"].getArray();
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 2);
    EXPECT_EQ((juce::int64)entries->getReference(0)["size"], bigSize);
    // The hex digits spell "tail": 74, 61, 69, 6c.
    EXPECT_EQ(runZipTool({"read", ours.getFullPathName(), "tail.txt"}), "7461696c");
    EXPECT_EQ(runZipTool({"head", ours.getFullPathName(), "zeros.bin", "4"}), "00000000");
    // Gives back over 4 GiB of disk space at once.
    ours.deleteFile();
}

TEST_F(ZipArchiveTest, ProgressStepsPerEntryThenOne)
{
    std::atomic<double> progress{-1.0};
    std::vector<double> seen;
    vek::ZipWriter writer;
    for (int i = 0; i < 4; ++i)
        writer.addEntry(
            [&]
            {
                // The writer calls this factory when it comes to the entry, so the value seen is
                // the progress before that entry.
                seen.push_back(progress.load());
                return std::make_unique<juce::MemoryInputStream>("x", 1, true);
            },
            0, "e" + juce::String(i), 0);
    ASSERT_TRUE(write(writer, file("p.zip"), &progress));
    seen.push_back(progress.load());

    // Entries share the first 0.99: entry i of 4 starts at 0.99 * i / 4, so entry 1 sees 0.2475.
    // The value 1.0 appears only after the archive is complete. Five values also prove that each
    // factory ran once.
    const std::vector<double> expected{0.0, 0.2475, 0.495, 0.7425, 1.0};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-9) << i;
}

TEST_F(ZipArchiveTest, WriterFailuresKeepTheQueue)
{
    vek::ZipWriter empty;
    std::atomic<double> progress{0.5};
    const auto target = file("empty.zip");
    {
        juce::FileOutputStream out(target);
        // With nothing queued the writer refuses, writes no byte and leaves the progress value
        // alone.
        EXPECT_FALSE(empty.writeToStream(out, &progress));
    }
    EXPECT_EQ(target.getSize(), 0);
    EXPECT_EQ(progress.load(), 0.5);

    vek::ZipWriter writer;
    const auto gone = writeText("gone.txt", "soon deleted");
    writer.addFile(writeText("kept.txt", "stays"), 0, "Folder\\kept.txt");
    writer.addFile(gone, 0, "gone.txt");
    // Backslashes in an entry name are turned into slashes when it is queued.
    EXPECT_EQ(writer.getEntries()[0].path, "Folder/kept.txt");
    // The queue holds a reference to the file, not its content, so a source deleted before writing
    // makes the whole archive fail. Both entries stay queued.
    gone.deleteFile();
    EXPECT_FALSE(write(writer, file("fail.zip")));
    EXPECT_EQ(writer.size(), 2u);

    // A source that fails in the middle fails the archive.
    struct Failing : juce::InputStream
    {
        juce::int64 getTotalLength() override { return 100; }
        bool isExhausted() override { return false; }
        // Reports an error while isExhausted() stays false, so the writer must act on the read
        // result; waiting for exhaustion would never end.
        int read(void*, int) override { return -1; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition(juce::int64) override { return false; }
    };
    vek::ZipWriter failing;
    failing.addEntry([] { return std::make_unique<Failing>(); }, 0, "x", 0);
    EXPECT_FALSE(write(failing, file("fail2.zip")));
}

TEST_F(ZipArchiveTest, CorruptedEntryFailsItsCrcAndLeavesNoFile)
{
    vek::ZipWriter writer;
    const auto text = pseudoRandomText(5000, 3);
    // Level 0 stores the text as it is, which lets the search below find it inside the archive.
    writer.addFile(writeText("s.txt", text), 0, "s.txt");
    const auto archive = file("c.zip");
    ASSERT_TRUE(write(writer, archive));

    juce::MemoryBlock bytes;
    ASSERT_TRUE(archive.loadFileAsData(bytes));
    // The string is built with an explicit size because archive bytes include zeros. If nothing is
    // found, npos becomes -1 as an int and the next check stops the test.
    const auto at = (int)std::string(static_cast<const char*>(bytes.getData()), bytes.getSize())
                        .find(text.substring(100, 140).toStdString());
    ASSERT_GT(at, 0);
    // Changes one data byte and no length, so only the checksum can reveal the damage.
    static_cast<char*>(bytes.getData())[at] ^= 0x5a;
    ASSERT_TRUE(archive.replaceWithData(bytes.getData(), bytes.getSize()));

    vek::ZipReader reader(new juce::FileInputStream(archive), true);
    const auto outFolder = file("extract");
    outFolder.createDirectory();
    EXPECT_FALSE(reader.extractEntry(reader.findEntry("s.txt"), outFolder.getChildFile("s.txt")));
    EXPECT_EQ(outFolder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0)
        << "neither the target nor a temporary file is left";

    // An existing file there stays as it was.
    const auto existing = writeText("extract/s.txt", "old");
    // The old content survives because the target is not replaced until the entry has been
    // verified.
    EXPECT_FALSE(reader.extractEntry(reader.findEntry("s.txt"), existing));
    EXPECT_EQ(existing.loadFileAsString(), "old");

    juce::MemoryBlock mem;
    EXPECT_FALSE(reader.readEntry(reader.findEntry("s.txt"), mem, 1 << 20));
    // A failed read leaves the block empty instead of holding the damaged bytes.
    EXPECT_EQ(mem.getSize(), 0u);
}

TEST_F(ZipArchiveTest, ReaderEdges)
{
    vek::ZipWriter writer;
    writer.addFile(writeText("a.txt", "new content"), 0, "a.txt");
    // The closing slash marks a folder entry, which extractEntry refuses below.
    writer.addEntry([] { return std::make_unique<juce::MemoryInputStream>(nullptr, 0, false); }, 0, "dir/", 0);
    const auto archive = file("e.zip");
    ASSERT_TRUE(write(writer, archive));

    vek::ZipReader reader(new juce::FileInputStream(archive), true);
    // The old text is longer than the new one, so overwriting without truncation would leave its
    // tail behind.
    const auto existing = writeText("x/a.txt", "old content that is longer");
    ASSERT_TRUE(reader.extractEntry(reader.findEntry("A.TXT"), existing));
    EXPECT_EQ(existing.loadFileAsString(), "new content");

    const auto folderTarget = file("x/folder");
    folderTarget.createDirectory();
    // A folder already standing at the target path is not replaced.
    EXPECT_FALSE(reader.extractEntry(reader.findEntry("a.txt"), folderTarget));
    EXPECT_FALSE(reader.extractEntry(reader.findEntry("dir/"), file("x/dir")));

    auto stream = reader.createInputStream(reader.findEntry("a.txt"));
    EXPECT_EQ(stream->getTotalLength(), 11);
    // An entry stream runs forwards only and refuses even a move to where it already is.
    EXPECT_FALSE(stream->setPosition(0));
    char buffer[16];
    EXPECT_EQ(stream->read(buffer, 5), 5);
    EXPECT_FALSE(stream->isExhausted());
    // Of the 11 bytes, 5 are gone, so a request for 16 returns the remaining 6.
    EXPECT_EQ(stream->read(buffer, 16), 6);
    EXPECT_TRUE(stream->isExhausted());
    EXPECT_TRUE(stream->finishAndVerify());

    const auto garbage = writeText("garbage.zip", "this is not an archive at all");
    vek::ZipReader broken(new juce::FileInputStream(garbage), true);
    EXPECT_FALSE(broken.isOpen());
    EXPECT_EQ(broken.findEntry("a.txt"), -1);
    EXPECT_FALSE(broken.extractEntry(0, file("y.txt")));
    // Even a reader that failed to open returns a stream object, one that delivers no bytes, so
    // the result can be used without a null check.
    EXPECT_EQ(broken.createInputStream(0)->read(buffer, 16), 0);
}

// Two entries read in turns, in pieces smaller and larger than what the reader buffers, arrive whole
// and verified: each read goes back to where its own entry left off.
TEST_F(ZipArchiveTest, EntriesReadInPiecesAndInTurns)
{
    const auto stored = pseudoRandomText(100000, 4), deflated = pseudoRandomText(150000, 5);
    vek::ZipWriter writer;
    writer.addFile(writeText("s.txt", stored), 0, "s.txt");
    writer.addFile(writeText("d.txt", deflated), 6, "d.txt");
    const auto archive = file("pieces.zip");
    ASSERT_TRUE(write(writer, archive));

    vek::ZipReader reader(new juce::FileInputStream(archive), true);
    auto a = reader.createInputStream(reader.findEntry("s.txt"));
    auto b = reader.createInputStream(reader.findEntry("d.txt"));
    // Sizes lie on both sides of 32768 and go from 1 byte to a whole entry. The first five add up
    // to 131080, enough for the stored entry; the deflated one needs all seven.
    const int pieces[] = {1, 7, 32767, 32769, 65536, 3, 100000};
    juce::MemoryOutputStream gotA, gotB;
    std::vector<char> buffer(100000);
    // The limit of 1000 rounds ends the loop if a stream never reports that it is exhausted.
    for (size_t i = 0; (!a->isExhausted() || !b->isExhausted()) && i < 1000; ++i)
    {
        const int n = pieces[i % std::size(pieces)];
        gotA.write(buffer.data(), (size_t)a->read(buffer.data(), n));
        gotB.write(buffer.data(), (size_t)b->read(buffer.data(), n));
    }
    EXPECT_TRUE(a->finishAndVerify());
    EXPECT_TRUE(b->finishAndVerify());
    EXPECT_EQ(gotA.toString(), stored);
    EXPECT_EQ(gotB.toString(), deflated);
}

// An archive cut short never delivers a damaged entry: a reader either reads an entry whole and intact
// (only the last record, which the zip64 records stand in for, was lost) or fails it; cut into its
// data, the archive opens as no archive at all.
TEST_F(ZipArchiveTest, TruncatedArchivesFailCleanly)
{
    const auto text = pseudoRandomText(70000, 6);
    vek::ZipWriter writer;
    writer.addFile(writeText("s.txt", text), 0, "s.txt");
    writer.addFile(writeText("t.txt", "tail"), 0, "t.txt");
    const auto whole = file("whole.zip");
    ASSERT_TRUE(write(writer, whole));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(whole.loadFileAsData(bytes));

    const auto size = (int)bytes.getSize();
    // The zip end record is 22 bytes long without a comment, so size - 22 removes exactly that
    // record. The last three cuts fall inside the 70000 stored bytes of the first entry.
    for (const int cut : {size - 1, size - 22, size - 60, size - 100, size / 2, 40000, 100})
    {
        SCOPED_TRACE(cut);
        vek::ZipReader reader(new juce::MemoryInputStream(bytes.getData(), (size_t)cut, true), true);
        // Only the deep cuts must fail to open. For cuts near the end both outcomes are allowed,
        // and the checks below apply just to reads that report success.
        if (cut < size - 200)
            EXPECT_FALSE(reader.isOpen());
        juce::MemoryBlock out;
        if (reader.readEntry(reader.findEntry("s.txt"), out, 1 << 20))
            EXPECT_EQ(out.toString(), text);
        if (reader.readEntry(reader.findEntry("t.txt"), out, 1 << 20))
            EXPECT_EQ(out.toString(), "tail");
        const auto target = file("out/s.txt");
        if (reader.extractEntry(reader.findEntry("s.txt"), target))
            EXPECT_EQ(target.loadFileAsString(), text);
        // Removed so that a file from one cut cannot pass for the result of the next.
        target.deleteFile();
    }
}

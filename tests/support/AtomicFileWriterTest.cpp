#include "support/AtomicFileWriter.h"
#include "support/documents/Documents.h"

#include <gtest/gtest.h>

#include "testing/TempFolder.h"

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
class AtomicFileWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testing_support::makeUniqueTempFolder("AtomicFileWriterTest");
        target = folder.getChildFile("state.kxb");
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Hidden files included: the temporary files are hidden.
    int filesInFolder() const { return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories); }

    juce::File folder, target;
};
} // namespace

TEST_F(AtomicFileWriterTest, ShorterContentReplacesTheWholeFile)
{
    ASSERT_TRUE(vek::AtomicFileWriter::write(target, "a much longer old content", 25));
    ASSERT_TRUE(vek::AtomicFileWriter::write(target, "new", 3));
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_EQ(filesInFolder(), 1); // no temporary file left
}

TEST_F(AtomicFileWriterTest, AFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(vek::AtomicFileWriter::write(target, "old", 3));

    // The content producer gives up half way.
    EXPECT_FALSE(vek::AtomicFileWriter::write(target,
                                              [](juce::OutputStream& out)
                                              {
                                                  out.writeString("partial");
                                                  return false;
                                              }));
    EXPECT_EQ(target.loadFileAsString(), "old");

    // An exception while writing.
    EXPECT_THROW(vek::writeDocumentFile(target,
                                        [](vek::Writer& w)
                                        {
                                            w.writeBoolProperty(vek::key("mute"), true);
                                            throw vek::SerializationElementIdError();
                                        }),
                 vek::SerializationElementIdError);
    EXPECT_EQ(target.loadFileAsString(), "old");
    EXPECT_EQ(filesInFolder(), 1);

    // A folder that can't hold files (the test may run as root, so permissions prove nothing).
    EXPECT_FALSE(vek::AtomicFileWriter::write(juce::File("/proc/brevonix-test/state.kxb"), "x", 1));
    EXPECT_FALSE(vek::AtomicFileWriter::write(target.getChildFile("below-a-file"), "x", 1));
    EXPECT_FALSE(vek::AtomicFileWriter::write(folder, "x", 1));
    EXPECT_EQ(target.loadFileAsString(), "old");
}

// A full disk: the file-size limit makes writes past 64 KiB fail like a full disk would.
TEST_F(AtomicFileWriterTest, AFullDiskKeepsTheOldFileAndReportsFailure)
{
    ASSERT_TRUE(vek::AtomicFileWriter::write(target, "old", 3));

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const bool written = vek::writeDocumentFile(target,
                                                [](vek::Writer& w)
                                                {
                                                    const auto big =
                                                        juce::String::repeatedString("x", 100000);
                                                    w.writeStringProperty(vek::key("big"), big);
                                                    w.writeStringProperty(vek::key("bigger"), big);
                                                });

    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(target.loadFileAsString(), "old");
    EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(AtomicFileWriterTest, DocumentFilesReadBack)
{
    ASSERT_TRUE(vek::writeDocumentFile(target, [](vek::Writer& w)
                                       { w.writeByteProperty(vek::key("stateVersion"), 2); }));
    juce::FileInputStream in(target);
    ASSERT_TRUE(in.openedOk());
    EXPECT_EQ(vek::Reader(in).requireByteProperty(vek::key("stateVersion")), 2);
    EXPECT_EQ(target.getSize(), 26);
}

// Staged files stay out of sight until the commit; whatever ends the batch without a commit leaves
// the old content and no temporary file behind. A commit lists the targets it created as owed to
// the disk; a target it replaced is not owed, as its content reached the disk before the rename.
TEST_F(AtomicFileWriterTest, ABatchReplacesItsTargetsOnlyOnCommit)
{
    enum class End
    {
        commit,
        discard,
        destroy
    };
    for (const auto end : {End::commit, End::discard, End::destroy})
    {
        SCOPED_TRACE((int)end);
        const auto other = folder.getChildFile("other.kxp");
        ASSERT_TRUE(vek::AtomicFileWriter::write(target, "old", 3));
        other.deleteFile();
        vek::PendingDurability landed;
        {
            vek::AtomicFileBatch batch;
            ASSERT_TRUE(batch.stage(target, "first", 5));
            ASSERT_TRUE(batch.stage(target, "new", 3)) << "a second staging replaces the first";
            ASSERT_TRUE(batch.stage(other, "other", 5));
            EXPECT_FALSE(
                batch.stage(target, [](juce::OutputStream& out) { return out.write("x", 1) && false; }))
                << "an abandoned write is no part of the batch";
            EXPECT_TRUE(batch.isStaged(target));
            EXPECT_EQ(batch.size(), 2u);
            EXPECT_EQ(target.loadFileAsString(), "old");
            EXPECT_FALSE(other.exists());

            if (end == End::commit)
                EXPECT_TRUE(batch.commit(landed));
            else if (end == End::discard)
                batch.discard();
        }
        const bool committed = end == End::commit;
        EXPECT_EQ(target.loadFileAsString(), committed ? "new" : "old");
        EXPECT_EQ(other.existsAsFile(), committed);
        EXPECT_EQ(filesInFolder(), committed ? 2 : 1) << "no temporary file is left";
        EXPECT_EQ(landed.getFiles(), committed ? std::vector<juce::File>{other} : std::vector<juce::File>{});
    }
}

TEST_F(AtomicFileWriterTest, ABatchFileKeepsTheDateItWasStagedWith)
{
    // An unpacked sample keeps the time its archive gives it, as a plain extraction does.
    const juce::int64 dated = juce::Time(2021, 4, 9, 12, 30, 15).toMilliseconds();
    vek::AtomicFileBatch batch;
    ASSERT_TRUE(batch.stage(
        target, [](juce::OutputStream& out) { return out.write("new", 3); }, dated));
    vek::PendingDurability landed;
    ASSERT_TRUE(batch.commit(landed));
    EXPECT_EQ(target.getLastModificationTime().toMilliseconds(), dated);
}

// A rename that fails midway (here: a temporary file that vanished, of a new target or of the
// one that exists) takes the batch back: no new target is left, the existing target keeps its old
// content, nothing is owed and no temporary file is left.
TEST_F(AtomicFileWriterTest, ABatchWhoseRenameFailsLeavesNothingNewBehind)
{
    struct Case
    {
        const char* what;
        const char* folderOfVanished; // relative to the test folder
    };
    for (const auto& c : {Case{"a new target's", "b"}, Case{"the existing target's", ""}})
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(vek::AtomicFileWriter::write(target, "old", 3));
        vek::AtomicFileBatch batch;
        std::vector<juce::File> others;
        for (int i = 0; i < 12; ++i)
        {
            others.push_back(folder.getChildFile(i % 2 == 0 ? "a" : "b").getChildFile(juce::String(i) + ".wav"));
            ASSERT_TRUE(others.back().getParentDirectory().createDirectory());
            ASSERT_TRUE(batch.stage(others.back(), "sample", 6));
        }
        ASSERT_TRUE(batch.stage(target, "new", 3));
        const auto temporaries =
            folder.getChildFile(c.folderOfVanished).findChildFiles(juce::File::findFiles, false, ".kx*.tmp");
        ASSERT_FALSE(temporaries.isEmpty());
        ASSERT_TRUE(temporaries[temporaries.size() / 2].deleteFile());

        vek::PendingDurability landed;
        EXPECT_FALSE(batch.commit(landed));
        EXPECT_EQ(target.loadFileAsString(), "old");
        for (const auto& f : others)
            EXPECT_FALSE(f.exists()) << f.getFullPathName();
        EXPECT_TRUE(landed.isEmpty());
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, true, ".kx*.tmp").size(), 0) << "nothing is left";
    }
}

// A target that appears between the staging and the commit is replaced like any existing one; one
// the commit must not replace (a link pointing nowhere reads as missing) fails the batch.
TEST_F(AtomicFileWriterTest, ABatchNeverReplacesWhatItTookForNew)
{
    const auto appeared = folder.getChildFile("appeared.kxp");
    const auto link = folder.getChildFile("link.kxp");
    {
        vek::AtomicFileBatch batch;
        ASSERT_TRUE(batch.stage(appeared, "new", 3));
        ASSERT_TRUE(appeared.replaceWithText("someone else's"));
        vek::PendingDurability landed;
        ASSERT_TRUE(batch.commit(landed));
        EXPECT_EQ(appeared.loadFileAsString(), "new");
        EXPECT_TRUE(landed.isEmpty()) << "it replaced a file: synced before, nothing owed";
    }
    {
        vek::AtomicFileBatch batch;
        ASSERT_TRUE(batch.stage(target, "new", 3));
        ASSERT_TRUE(batch.stage(link, "new", 3));
        ASSERT_TRUE(folder.getChildFile("nowhere").createSymbolicLink(link, true));
        vek::PendingDurability landed;
        EXPECT_FALSE(batch.commit(landed));
        EXPECT_FALSE(target.exists()) << "the new target that landed first was taken back";
        EXPECT_TRUE(link.isSymbolicLink());
        EXPECT_TRUE(landed.isEmpty());
    }
}

// Under ThreadSanitizer: jobs on several pool threads write their files at the same time, each
// drawing names for its temporary files.
TEST_F(AtomicFileWriterTest, WritersOnSeveralThreadsEachGetTheirOwnFiles)
{
    constexpr int threads = 4, filesEach = 25;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < threads; ++w)
        writers.emplace_back(
            [&, w]
            {
                for (int i = 0; i < filesEach; ++i)
                {
                    const auto text = juce::String(w) + "-" + juce::String(i);
                    const bool ok = vek::AtomicFileWriter::write(folder.getChildFile(text + ".txt"),
                                                                 text.toRawUTF8(), text.getNumBytesAsUTF8());
                    if (!ok)
                        ++failed;
                }
            });
    for (auto& t : writers)
        t.join();

    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(filesInFolder(), threads * filesEach) << "no temporary file left";
    for (int w = 0; w < threads; ++w)
        for (int i = 0; i < filesEach; ++i)
        {
            const auto text = juce::String(w) + "-" + juce::String(i);
            EXPECT_EQ(folder.getChildFile(text + ".txt").loadFileAsString(), text);
        }
}

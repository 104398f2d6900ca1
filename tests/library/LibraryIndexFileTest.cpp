#include <gtest/gtest.h>

#include "library/KXIndexWriter.h"
#include "library/KXLibraryIndexFile.h"
#include "support/ThreadPool.h"
#include "support/documents/Documents.h"
#include "testing/StuckCalls.h"
#include "testing/TempFolder.h"

namespace
{
KXLibraryIndexFile::Snapshot smallLibrary()
{
    KXLibraryIndexFile::Snapshot s;
    s.shouldDownloadFactory = false;
    s.favorites = {"FA", "UB"};
    s.smart = {"UB"};
    s.packs = {{"P", "Me", "", "img", {"IP/x"}}};
    return s;
}

juce::MemoryBlock write(const KXLibraryIndexFile::Snapshot& s)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    EXPECT_TRUE(KXLibraryIndexFile::write(out, s));
    out.flush();
    return block;
}
} // namespace

TEST(LibraryIndexFile, GoldenBytesOfASmallLibrary)
{
    // clang-format off
    const uint8_t expected[] = {
        'k', 'x', 's', 't',
        0, 0, 0, 0, 0, 0x8e, 0, 0, 0, 0, 0, 0, 0, 0xe7,         // root: id 0, object, size 142, checksum
        0x1a, 0x8a, 0xd2, 0x76, 16, 1, 2, 1,                    // stateVersion = 1
        0x1c, 0x03, 0x25, 0xcb, 16, 1, 0, 0,                    // shouldDownloadFactory = false
        0xcd, 0x35, 0xa1, 0x2c, 32, 8, 0, 0, 0, 0, 0, 0, 0,     // favorite: 8 bytes
        1, 2, 'F', 'A', 1, 2, 'U', 'B',
        0xd2, 0xe7, 0x97, 0xae, 32, 4, 0, 0, 0, 0, 0, 0, 0,     // smart: 4 bytes
        1, 2, 'U', 'B',
        0x69, 0xee, 0x09, 0xef, 24, 0x4b, 0, 0, 0, 0, 0, 0, 0,  // packs: 75 bytes
        0x43, 0, 0, 0, 0, 0, 0, 0,                              // one record of 67 bytes
        0xe6, 0xbd, 0x39, 0x8d, 3, 0, 0, 0, 16, 1, 1, 'P',
        0x56, 0xba, 0x7a, 0x4f, 4, 0, 0, 0, 16, 1, 2, 'M', 'e',
        0x69, 0x3b, 0x6f, 0x34, 2, 0, 0, 0, 16, 1, 0,
        0xfa, 0x35, 0x51, 0xb3, 5, 0, 0, 0, 16, 1, 3, 'i', 'm', 'g',
        0x97, 0x36, 0x71, 0x35, 8, 0, 0, 0, 18, 1, 1, 1, 4, 'I', 'P', '/', 'x',
    };
    // clang-format on
    const auto block = write(smallLibrary());
    ASSERT_EQ(block.getSize(), sizeof(expected));
    for (size_t i = 0; i < sizeof(expected); ++i)
        EXPECT_EQ(static_cast<const uint8_t*>(block.getData())[i], expected[i]) << "byte " << i;
}

TEST(LibraryIndexFile, ReadsBackWhatWasWritten)
{
    const auto block = write(smallLibrary());
    const auto c = KXLibraryIndexFile::read(block.getData(), block.getSize());
    ASSERT_TRUE(c.headerRead);
    EXPECT_EQ(c.shouldDownloadFactory, false);
    ASSERT_TRUE(c.favorites && c.smart && c.packs);
    EXPECT_EQ(std::vector<juce::String>(c.favorites->begin(), c.favorites->end()),
              (std::vector<juce::String>{"FA", "UB"}));
    EXPECT_EQ(c.smart->size(), 1u);
    ASSERT_EQ(c.packs->size(), 1u);
    EXPECT_EQ(c.packs->at(0).name, "P");
    EXPECT_EQ(c.packs->at(0).author, "Me");
    EXPECT_EQ(c.packs->at(0).image, "img");
    EXPECT_EQ(c.packs->at(0).presets, (std::vector<juce::String>{"IP/x"}));
}

TEST(LibraryIndexFile, TruncatedFilesKeepWhatCouldBeRead)
{
    const auto block = write(smallLibrary());
    const auto* bytes = static_cast<const uint8_t*>(block.getData());
    auto readCut = [&](size_t length) { return KXLibraryIndexFile::read(bytes, length); };

    EXPECT_FALSE(readCut(0).headerRead);
    EXPECT_FALSE(readCut(10).headerRead);

    // Cut inside "smart" (bytes 55 to 71): the favourites are read, "smart" is emptied by the
    // failing step, and the packs are not reached, so their owner keeps what it held.
    const auto c = readCut(60);
    ASSERT_TRUE(c.headerRead);
    EXPECT_EQ(c.shouldDownloadFactory, false);
    ASSERT_TRUE(c.favorites.has_value());
    EXPECT_EQ(c.favorites->size(), 2u);
    ASSERT_TRUE(c.smart.has_value());
    EXPECT_TRUE(c.smart->empty());
    EXPECT_FALSE(c.packs.has_value());

    // Cut inside the packs: everything before them is whole.
    const auto d = readCut(block.getSize() - 3);
    EXPECT_EQ(d.smart->size(), 1u);
    ASSERT_TRUE(d.packs.has_value());
    EXPECT_TRUE(d.packs->empty());
}

TEST(LibraryIndexFile, AMissingPartStopsTheReadingThere)
{
    KXLibraryIndexFile::Snapshot s = smallLibrary();
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out(block, false);
        vek::Writer w(out);
        w.writeByteProperty(vek::key("stateVersion"), 7); // any version reads alike
        w.writeStringSetArray(vek::key("smart"),
                              [](juce::String& v)
                              {
                                  v = "UB";
                                  return std::make_pair(true, false);
                              });
        ASSERT_TRUE(w.finish());
    }
    const auto c = KXLibraryIndexFile::read(block.getData(), block.getSize());
    EXPECT_TRUE(c.headerRead);
    EXPECT_FALSE(c.shouldDownloadFactory.has_value());
    ASSERT_TRUE(c.favorites.has_value()); // emptied, then the step failed
    EXPECT_TRUE(c.favorites->empty());
    EXPECT_FALSE(c.smart.has_value()); // not reached: the caller keeps its marks
    EXPECT_FALSE(c.packs.has_value());
}

TEST(IndexWriter, LatestSnapshotWinsAndFailuresAreReported)
{
    const auto folder = testing_support::makeUniqueTempFolder("IndexWriter");
    juce::ThreadPool pool(2);
    {
        KXIndexWriter writer(pool);
        const auto target = folder.getChildFile("index.kxb");

        for (int i = 0; i < 50; ++i)
            writer.write(target, [i](juce::OutputStream& out)
                         { return out.writeText(juce::String(i), false, false, nullptr); });
        EXPECT_TRUE(writer.flush());
        EXPECT_EQ(target.loadFileAsString(), "49");

        // A target that is a folder can't be replaced: the write fails and says so.
        const auto blocked = folder.getChildFile("blocked");
        ASSERT_TRUE(blocked.createDirectory());
        writer.write(blocked,
                     [](juce::OutputStream& out) { return out.writeText("x", false, false, nullptr); });
        EXPECT_FALSE(writer.flush());
        EXPECT_TRUE(blocked.isDirectory());

        // A write still queued at teardown is done by the destructor.
        writer.write(target,
                     [](juce::OutputStream& out) { return out.writeText("last", false, false, nullptr); });
        pool.removeAllJobs(true, 1000);
    }
    EXPECT_EQ(folder.getChildFile("index.kxb").loadFileAsString(), "last");
    folder.deleteRecursively();
}

TEST(IndexWriter, AWriteWhoseJobWasTakenOffThePoolGoesWithTheNext)
{
    const auto folder = testing_support::makeUniqueTempFolder("IndexWriterRemoved");
    const auto target = folder.getChildFile("index.kxb");
    juce::ThreadPool pool(1);
    juce::WaitableEvent release;
    pool.addJob([&release] { release.wait(); }); // holds the only thread

    KXIndexWriter writer(pool);
    writer.write(target,
                 [](juce::OutputStream& out) { return out.writeText("first", false, false, nullptr); });

    struct Nameless : juce::ThreadPool::JobSelector
    {
        bool isJobSuitable(juce::ThreadPoolJob* job) override { return job->getJobName().isEmpty(); }
    } nameless;
    pool.removeAllJobs(false, 0, &nameless);
    release.signal();

    writer.write(target,
                 [](juce::OutputStream& out) { return out.writeText("second", false, false, nullptr); });
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (target.loadFileAsString() != "second" && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(5);
    EXPECT_EQ(target.loadFileAsString(), "second");

    EXPECT_TRUE(writer.flush());
    folder.deleteRecursively();
}

// A write that hangs (its content waits, as a write to a hung mount would) holds up the writer's
// teardown only for the pool's bound; the job left behind then writes the newest snapshot. The
// stored index is the old one or the new one throughout, never a part of either.
TEST(IndexWriter, TeardownLeavesAHangingWriteBehindAndTheIndexWhole)
{
    const auto folder = testing_support::makeUniqueTempFolder("IndexWriterHang");
    const auto target = folder.getChildFile("index.kxb");
    ASSERT_TRUE(target.replaceWithText("old"));
    const int before = vek::ThreadPool::getNumLeftBehind();
    auto entered = std::make_shared<juce::WaitableEvent>(true);
    auto release = std::make_shared<juce::WaitableEvent>(true);
    {
        vek::ThreadPool::Handle pool(new vek::ThreadPool());
        auto writer = std::make_unique<KXIndexWriter>(*pool);
        writer->write(target,
                      [entered, release](juce::OutputStream& out)
                      {
                          out.writeText("new, first half", false, false, nullptr);
                          entered->signal();
                          release->wait();
                          return out.writeText(", second half", false, false, nullptr);
                      });
        ASSERT_TRUE(entered->wait(10000));
        writer->write(target,
                      [](juce::OutputStream& out) { return out.writeText("newest", false, false, nullptr); });
        EXPECT_EQ(target.loadFileAsString(), "old");

        // The writer and then its pool go, as in the manager's teardown, each waiting the bound at most.
        testing_support::Watchdog watchdog([release] { release->signal(); },
                                           2 * vek::ThreadPool::leaveBehindAfterMs + 1500);
        writer.reset();
        pool.reset();
        ASSERT_TRUE(watchdog.returned()) << "teardown waited for the hanging write";
        EXPECT_EQ(target.loadFileAsString(), "old");
        EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before + 1);
    }

    release->signal();
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (vek::ThreadPool::getNumLeftBehind() != before && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(5);
    EXPECT_EQ(vek::ThreadPool::getNumLeftBehind(), before);
    EXPECT_EQ(target.loadFileAsString(), "newest") << "the job left behind writes what was queued";
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary is left";
    folder.deleteRecursively();
}

// Files put in place unsynced are owed to the disk: a write of the index first brings them there,
// on the pool as in the teardown's last write, so the index never reaches the disk before the files
// it names. A sync that fails fails the write (the old index stays) and keeps the files owed.
TEST(IndexWriter, AWriteFirstBringsTheFilesItOwesToTheDisk)
{
    for (const bool atTeardown : {false, true})
        for (const bool syncable : {true, false})
        {
            SCOPED_TRACE(juce::String(atTeardown ? "at teardown, " : "on the pool, ") +
                         (syncable ? "syncable" : "unsyncable"));
            const auto folder = testing_support::makeUniqueTempFolder("IndexWriterOwed");
            const auto target = folder.getChildFile("index.kxb");
            ASSERT_TRUE(target.replaceWithText("old"));
            const auto sample = folder.getChildFile("pack/a.wav");
            ASSERT_TRUE(sample.create().wasOk());

            std::atomic<int> ran{0};
            std::atomic<bool> owedNothingWhenRan{false};
            juce::WaitableEvent release;
            juce::ThreadPool pool(1);
            if (atTeardown)
                pool.addJob([&release] { release.wait(); }); // the writer's own job never gets to run
            {
                KXIndexWriter writer(pool);
                auto& owed = writer.pendingDurability();
                owed.add(syncable ? sample : sample.getChildFile("below a file"));
                writer.write(target,
                             [&](juce::OutputStream& out)
                             {
                                 owedNothingWhenRan = owed.isEmpty();
                                 ++ran;
                                 return out.writeText("new", false, false, nullptr);
                             });
                if (!atTeardown)
                {
                    EXPECT_EQ(writer.flush(), syncable);
                    EXPECT_EQ(owed.isEmpty(), syncable);
                }
            }
            release.signal();
            pool.removeAllJobs(true, 5000);

            EXPECT_EQ(ran.load(), syncable ? 1 : 0);
            EXPECT_EQ(owedNothingWhenRan.load(), syncable);
            EXPECT_EQ(target.loadFileAsString(), syncable ? "new" : "old");
            folder.deleteRecursively();
        }
}

/*
 * Runs a table of situations against real files, each in a temporary folder of its own. A row's
 * function creates, moves or deletes files and records them in one object, job; the loop at the
 * end hands everything over to a second one, owed, and settles that. The files listed are compared
 * before and after the handover, and once more when settling fails.
 */
#include "support/PendingDurability.h"

#include <gtest/gtest.h>

#include "testing/TempFolder.h"

#include <functional>

// A settle brings what is owed to the disk and then owes nothing; what was removed meanwhile (a pack
// removed right after its import) is no failure, and what was moved is owed at its new place. A
// sync that fails keeps everything owed, so the next settle tries again.
TEST(PendingDurability, SettlesWhatIsOwedAndKeepsItWhenASyncFails)
{
    struct Case
    {
        const char* what;
        std::function<void(vek::PendingDurability&, const juce::File& folder)> owe;
        // Compared with getFiles() as a whole vector, so the order counts. Folders recorded with
        // addFolder are not part of it.
        std::vector<const char*> owedFiles; // relative to the folder
        bool settles;
    };
    const Case cases[] = {
        {"files and their folder",
         [](auto& d, const auto& folder)
         {
             // create() also makes the missing parent folder, so pack exists from here on.
             ASSERT_TRUE(folder.getChildFile("pack/a.wav").create().wasOk());
             d.add(folder.getChildFile("pack/a.wav"));
             d.addFolder(folder.getChildFile("pack"));
         },
         {"pack/a.wav"},
         true},
        {"a folder moved, with its files",
         [](auto& d, const auto& folder)
         {
             ASSERT_TRUE(folder.getChildFile("pack/a.wav").create().wasOk());
             d.add(folder.getChildFile("pack/a.wav"));
             d.add(folder.getChildFile("packed.wav")); // a name that merely starts alike stays
             d.addFolder(folder.getChildFile("pack"));
             ASSERT_TRUE(folder.getChildFile("pack").moveFileTo(folder.getChildFile("renamed")));
             // Reported after the move on disk. pack/a.wav becomes renamed/a.wav, but packed.wav
             // only shares the letters, not the folder, and keeps its path. It was never created
             // either, which counts as removed and does not fail the settle.
             d.moved(folder.getChildFile("pack"), folder.getChildFile("renamed"));
         },
         {"packed.wav", "renamed/a.wav"},
         true},
        {"a file removed meanwhile",
         [](auto& d, const auto& folder)
         {
             ASSERT_TRUE(folder.getChildFile("pack/a.wav").create().wasOk());
             d.add(folder.getChildFile("pack/a.wav"));
             ASSERT_TRUE(folder.getChildFile("pack/a.wav").deleteFile());
         },
         {"pack/a.wav"},
         true},
        {"a folder removed meanwhile, with its files",
         [](auto& d, const auto& folder)
         {
             ASSERT_TRUE(folder.getChildFile("pack/a.wav").create().wasOk());
             d.add(folder.getChildFile("pack/a.wav"));
             d.addFolder(folder.getChildFile("pack"));
             ASSERT_TRUE(folder.getChildFile("pack").deleteRecursively());
         },
         {"pack/a.wav"},
         true},
        {"a file below what is no folder",
         [](auto& d, const auto& folder)
         {
             ASSERT_TRUE(folder.getChildFile("pack/a.wav").create().wasOk());
             d.add(folder.getChildFile("pack/a.wav"));
             // a.wav is a regular file, so this path fails because its parent is no folder, not
             // because something was removed. That is a real failure, and even a.wav, which
             // exists, stays owed.
             d.add(folder.getChildFile("pack/a.wav/b.wav"));
         },
         {"pack/a.wav", "pack/a.wav/b.wav"},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto folder = testing_support::makeUniqueTempFolder("PendingDurability");
        vek::PendingDurability job, owed;
        c.owe(job, folder);
        std::vector<juce::File> files;
        for (const auto* f : c.owedFiles)
            files.push_back(folder.getChildFile(f));
        EXPECT_EQ(job.getFiles(), files);
        owed.takeOver(job);
        EXPECT_TRUE(job.isEmpty()) << "taken over whole";
        EXPECT_EQ(owed.getFiles(), files);

        EXPECT_EQ(owed.settle(), c.settles);
        EXPECT_EQ(owed.isEmpty(), c.settles);
        if (!c.settles)
            EXPECT_EQ(owed.getFiles(), files) << "everything stays owed";
        folder.deleteRecursively();
    }
}

// The library check that runs on the pool when the browser opens: what changed on disk reaches the
// library, nothing but plain files is opened, and teardown never waits long for a check.
#include "library/LibraryTestSupport.h"

#include "support/ThreadPool.h"
#include "testing/MessageLoop.h"
#include "testing/StuckCalls.h"

using namespace library_testing;

namespace
{
class LibraryCheck : public LibraryFixture
{
protected:
    // Starts a check and answers it.
    bool checkAndWait()
    {
        presets().refreshContent();
        return testing_support::runMessagesUntil([this] { return !presets().isRefreshPending(); }, 20000);
    }
};
} // namespace

TEST_F(LibraryCheck, FindsNewAndMissingPresets)
{
    ASSERT_TRUE(presets().savePreset("UGone", {0, 0, 0}, false));
    writePresetFile(presetsFolder().getChildFile("User/Fresh.kxp"), {3, 0, 0}, 2);
    ASSERT_TRUE(presetsFolder().getChildFile("User/Gone.kxp").deleteFile());

    ASSERT_TRUE(checkAndWait());
    EXPECT_EQ(presets().userPresets, (KXPresetKeySet{"UFresh"}));
    const auto info = presets().getPresetInfo("UFresh");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->complexity, 2);
    EXPECT_FALSE(presets().getPresetInfo("UGone").has_value());
}

// A named pipe (or a device) where a preset or the library's index should be stands for a file on a
// hung mount: the check passes it by instead of waiting in its open for good.
TEST_F(LibraryCheck, OpensOnlyPlainFiles)
{
    const auto indexFile = presets().getLibraryFile();
    const juce::File places[] = {presetsFolder().getChildFile("User/Stuck.kxp"), indexFile};
    for (const auto& place : places)
    {
        SCOPED_TRACE(place.getFileName());
        ASSERT_TRUE(presets().waitForLibrarySaves());
        place.deleteFile();
        const testing_support::NamedPipe pipe(place);
        ASSERT_TRUE(pipe.wasMade());
        writePresetFile(presetsFolder().getChildFile("User/Fresh.kxp"), {1, 0, 0}, 1);
        {
            testing_support::Watchdog watchdog([&] { pipe.release(); });
            EXPECT_TRUE(checkAndWait());
            EXPECT_TRUE(watchdog.returned()) << "the check waited in the open of the pipe";
        }
        EXPECT_TRUE(presets().getPresetInfo("UFresh").has_value()) << "the rest is checked all the same";
        ASSERT_TRUE(presetsFolder().getChildFile("User/Fresh.kxp").deleteFile());
        ASSERT_TRUE(checkAndWait());
        place.deleteFile();
    }
}

// Teardown while a check reads a large library waits for it no longer than for any job that may be
// left behind; the check ends by itself later, reaching nothing of the instrument that has gone.
TEST_F(LibraryCheck, TeardownNeverWaitsLongForACheck)
{
    const auto user = presetsFolder().getChildFile("User");
    const auto model = writePresetFile(user.getChildFile("Model.kxp"), {2, 0, 0}, 3);
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(model.copyFileTo(user.getChildFile("Copy " + juce::String(i) + ".kxp")));

    const int before = vek::ThreadPool::getNumLeftBehind();
    for (int round = 0; round < 3; ++round)
    {
        presets().refreshContent();
        juce::Thread::sleep(round * 20); // queued, starting, scanning
        testing_support::Watchdog watchdog([] {}, vek::ThreadPool::leaveBehindAfterMs + 2000);
        destroy();
        EXPECT_TRUE(watchdog.returned()) << "teardown waited for the check";
        build();
    }
    ASSERT_TRUE(testing_support::runMessagesUntil(
        [&] { return vek::ThreadPool::getNumLeftBehind() == before; }, 20000));

    // The library built afresh finds every file.
    ASSERT_TRUE(checkAndWait());
    EXPECT_EQ(presets().userPresets.size(), 3001u);
    ASSERT_TRUE(presets().getPresetInfo("UCopy 2999").has_value());
    EXPECT_EQ(presets().getPresetInfo("UCopy 2999")->complexity, 3);
}

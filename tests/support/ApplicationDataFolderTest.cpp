/*
 * Checks the path of the application data folder, which is put together from a platform base
 * without touching the disk. An override object replaces the whole path for as long as it lives,
 * and overrides nest like scopes. The override is shared by the whole process, so other threads
 * see it too.
 */
#include <gtest/gtest.h>

#include "support/ApplicationDataFolder.h"

#include <thread>

using vek::applicationDataFolder;

TEST(ApplicationDataFolder, LiesBelowThePlatformFolder)
{
    const auto folder = applicationDataFolder();
    EXPECT_EQ(folder.getFileName(), "Brevonix 4");
    EXPECT_EQ(folder.getParentDirectory().getFileName(), "Halvorsteen");

    const auto base = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory);
#if JUCE_MAC
    // On macOS JUCE returns the user's Library folder here, so one more level is expected than on
    // other platforms.
    EXPECT_EQ(folder.getParentDirectory().getParentDirectory(), base.getChildFile("Application Support"));
    EXPECT_EQ(base.getFileName(), "Library");
#else
    EXPECT_EQ(folder.getParentDirectory().getParentDirectory(), base);
    EXPECT_FALSE(folder.getFullPathName().contains("Application Support"));
#endif
    EXPECT_EQ(applicationDataFolder(), folder); // stable across calls
}

TEST(ApplicationDataFolder, BuildingItCreatesNothing)
{
    // TemporaryFile only picks an unused name and creates nothing, so the base is missing from the
    // start and would show up if building the path created it.
    juce::TemporaryFile base;
    const auto folder = vek::applicationDataFolderBelow(base.getFile());
    EXPECT_TRUE(folder.isAChildOf(base.getFile()));
    EXPECT_FALSE(base.getFile().exists());
    EXPECT_FALSE(folder.exists());
}

TEST(ApplicationDataFolder, AnEmptyPlatformBaseGivesNoFolder)
{
    // An empty base has to come back as an empty File, without the folder names appended to it.
    EXPECT_EQ(vek::applicationDataFolderBelow(juce::File()), juce::File());
}

TEST(ApplicationDataFolder, OverrideRedirectsAndNests)
{
    const auto original = applicationDataFolder();
    const auto outer = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kx-outer");
    const auto inner = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kx-inner");
    {
        vek::ScopedApplicationDataFolderOverride o1(outer);
        EXPECT_EQ(applicationDataFolder(), outer);
        {
            vek::ScopedApplicationDataFolderOverride o2(inner);
            EXPECT_EQ(applicationDataFolder(), inner);

            juce::File seenOnOtherThread;
            // Joined at once, so the result is read only after the thread has written it.
            std::thread([&] { seenOnOtherThread = applicationDataFolder(); }).join();
            EXPECT_EQ(seenOnOtherThread, inner);
        }
        // The end of the inner override brings back the outer one, not the original folder.
        EXPECT_EQ(applicationDataFolder(), outer);
    }
    EXPECT_EQ(applicationDataFolder(), original);
    EXPECT_FALSE(outer.exists());
    EXPECT_FALSE(inner.exists());
}

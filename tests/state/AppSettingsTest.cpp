/*
 * Checks how two settings, a font height and an autosave flag, travel between an object and a
 * small XML file. Constructing a settings object on a file reads it at once, and save() writes
 * both values back as a whole. The cases cover the round trip, limits on what is read, files that
 * can't be read or written, and the default location. The tests share no files: the fixture gives
 * each its own folder and deletes it afterwards.
 */
#include "state/KXAppSettings.h"

#include "support/ApplicationDataFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "testing/TempFolder.h"

namespace
{
class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file is just named here, not created, so a test starts without one unless
        // it writes it.
        folder = testing_support::makeUniqueTempFolder("AppSettingsTest");
        file = folder.getChildFile("settings.kxb");
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder, file;
};

// The exact text of a saved file, CRLF line ends included. It serves both as the expected output
// of a save and as the old file that a failed save must keep.
const char* const savedText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "\r\n"
                              "<BrevonixSettings extraFontHeight=\"10\" autosaveRemix=\"1\"/>\r\n";
} // namespace

TEST_F(AppSettingsTest, SavedValuesComeBackInAFreshObject)
{
    {
        // The block ends this object before the file is read again, so the values below can have
        // come from the file alone.
        KXAppSettings settings(file);
        settings.extraFontHeight = 10;
        settings.autosaveRemix = true;
        ASSERT_TRUE(settings.save());
    }
    EXPECT_EQ(file.loadFileAsString(), savedText);

    KXAppSettings reread(file);
    EXPECT_EQ(reread.extraFontHeight, 10);
    EXPECT_TRUE(reread.autosaveRemix);

    reread.autosaveRemix = false;
    reread.extraFontHeight = 0;
    ASSERT_TRUE(reread.save());
    EXPECT_EQ(file.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                       "<BrevonixSettings extraFontHeight=\"0\" autosaveRemix=\"0\"/>\r\n");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "no temporary left";
}

TEST_F(AppSettingsTest, ReadingLimitsAndToleratesAttributes)
{
    struct Case
    {
        const char* xml;
        int font;
        bool autosave;
    };
    // The font height is held between 0 and 20: 35 becomes 20 and -5 becomes 0. Text without a
    // number counts as 0, a missing attribute gives the default, and "true" is accepted as well as
    // 1.
    const Case cases[] = {
        {"<BrevonixSettings extraFontHeight=\"20\" autosaveRemix=\"1\"/>", 20, true},
        {"<BrevonixSettings extraFontHeight=\"35\" autosaveRemix=\"0\"/>", 20, false},
        {"<BrevonixSettings extraFontHeight=\"-5\"/>", 0, false},
        {"<BrevonixSettings extraFontHeight=\"abc\" autosaveRemix=\"true\"/>", 0, true},
        {"<BrevonixSettings/>", 0, false},
        {"<SomethingElse extraFontHeight=\"10\" autosaveRemix=\"1\"/>", 10, true}, // any root name
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(file.replaceWithText(c.xml));
        KXAppSettings settings(file);
        EXPECT_EQ(settings.extraFontHeight, c.font) << c.xml;
        EXPECT_EQ(settings.autosaveRemix, c.autosave) << c.xml;
    }
}

TEST_F(AppSettingsTest, MissingOrUnreadableFilesLeaveTheValuesAlone)
{
    {
        KXAppSettings settings(file);
        EXPECT_EQ(settings.extraFontHeight, 0);
        EXPECT_FALSE(settings.autosaveRemix);
        EXPECT_FALSE(file.exists()) << "nothing is written until a value changes";
    }

    for (const char* garbage : {"", "not xml at all", "\x01\x02\xff"})
    {
        ASSERT_TRUE(file.replaceWithText(garbage));
        KXAppSettings settings(file);
        EXPECT_EQ(settings.extraFontHeight, 0) << garbage;
        EXPECT_FALSE(settings.autosaveRemix) << garbage;

        // The default is 0, so a value of 10 tells the two outcomes apart: a load that fails must
        // keep 10 and not reset it.
        settings.extraFontHeight = 10;
        settings.load();
        EXPECT_EQ(settings.extraFontHeight, 10) << garbage;
    }

    ASSERT_TRUE(file.deleteFile());
    // A directory in the file's place makes both reading and writing fail, whatever rights the
    // user has. The save must report it and leave the directory there.
    ASSERT_TRUE(file.createDirectory());
    KXAppSettings onDirectory(file);
    EXPECT_EQ(onDirectory.extraFontHeight, 0);
    EXPECT_FALSE(onDirectory.save());
    EXPECT_TRUE(file.isDirectory());
}

TEST_F(AppSettingsTest, AFailedSaveIsReportedAndKeepsTheOldFile)
{
    // A file size limit makes the write fail even for a privileged user (a name near the file
    // system's limit no longer does: the temporary file's name stays short); the old file must
    // survive that.
    const auto longName = folder.getChildFile(juce::String::repeatedString("s", 246) + ".kxb");
    {
        // The block closes the stream, so the text is on disk before the settings read it.
        juce::FileOutputStream out(longName);
        ASSERT_TRUE(out.openedOk());
        out.writeText(savedText, false, false, nullptr);
    }

    KXAppSettings settings(longName);
    // Reading 10 proves the old file was found under its long name, so the later checks start from
    // a valid file.
    ASSERT_EQ(settings.extraFontHeight, 10);
    settings.extraFontHeight = 20;
    {
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write return an error that save() can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = old;
        // 16 bytes is less than the XML declaration, so the write can't finish. Only the soft
        // limit is lowered; the hard one stays, which allows raising it again without privileges.
        tiny.rlim_cur = 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const bool saved = settings.save();
        // Limit and handler are put back before the result is checked, so the test's own output
        // isn't cut off by the limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(saved);
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1) << "no temporary file is left";
    EXPECT_EQ(longName.loadFileAsString(), savedText);
    EXPECT_EQ(settings.extraFontHeight, 20) << "the value stays in memory";

    // An empty path names no file, so saving must fail.
    EXPECT_FALSE(KXAppSettings(juce::File()).save());
}

TEST_F(AppSettingsTest, LivesInTheApplicationDataFolderWhichTheFirstSaveCreates)
{
    // Neither of the two nested folders exists yet, so the save below has to create both.
    const auto dataFolder = folder.getChildFile("Halvorsteen").getChildFile("Brevonix 4");
    vek::ScopedApplicationDataFolderOverride redirect(dataFolder);
    ASSERT_EQ(KXAppSettings::defaultSettingsFile(), dataFolder.getChildFile("settings.kxb"));

    KXAppSettings settings(KXAppSettings::defaultSettingsFile());
    settings.autosaveRemix = true;
    EXPECT_TRUE(settings.save());
    EXPECT_TRUE(KXAppSettings(dataFolder.getChildFile("settings.kxb")).autosaveRemix);

    // This second override takes effect over the first. With no data folder there is no default
    // file either, rather than a path relative to somewhere else.
    vek::ScopedApplicationDataFolderOverride none{juce::File()};
    EXPECT_EQ(KXAppSettings::defaultSettingsFile(), juce::File());
}

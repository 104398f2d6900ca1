// A rescan reads again only the preset files that changed since the last one, and every change of a
// file's time or size is seen.
#include "library/LibraryTestSupport.h"

using namespace library_testing;

TEST_F(LibraryFixture, RescanSeesFilesChangedBehindTheLibrary)
{
    const auto file = presetsFolder().getChildFile("User/Changed.kxp");
    writePresetFile(file, {3, 0, 0}, 2);
    presets().updateContent();
    ASSERT_TRUE(presets().getPresetInfo("UChanged").has_value());
    EXPECT_EQ(presets().getPresetInfo("UChanged")->genreTags, (KXGenreTags{3, 0, 0}));

    struct Case
    {
        KXGenreTags tags;
        uint8_t level;
        int secondsLater; // the file's new modification time, from the last one
    };
    // Same size every time: only the time tells the change.
    const Case cases[] = {{{7, 0, 0}, 4, 5}, {{7, 9, 0}, 1, 10}, {{1, 2, 3}, 3, -60}};
    for (const auto& c : cases)
    {
        const auto before = file.getLastModificationTime();
        writePresetFile(file, c.tags, c.level);
        file.setLastModificationTime(before + juce::RelativeTime::seconds(c.secondsLater));
        presets().updateContent();
        const auto info = presets().getPresetInfo("UChanged");
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->genreTags, c.tags);
        EXPECT_EQ(info->complexity, c.level);
    }

    // Tags written through the library are seen at once, also within the same millisecond.
    const auto stamp = file.getLastModificationTime();
    ASSERT_TRUE(presets().setPresetGenreTags("UChanged", {4, 0, 0}));
    file.setLastModificationTime(stamp);
    presets().updateContent();
    EXPECT_EQ(presets().getPresetInfo("UChanged")->genreTags, (KXGenreTags{4, 0, 0}));

    // A file that became unreadable leaves the index.
    file.replaceWithText("not a preset");
    presets().updateContent();
    EXPECT_FALSE(presets().getPresetInfo("UChanged").has_value());
    dismissPopups();
}

// Loading, previewing and retagging preset files, and the genre selection that steers generation.
#include "library/LibraryTestSupport.h"

#include "support/documents/Documents.h"
#include "testing/StuckCalls.h"

using namespace library_testing;

namespace
{
std::vector<juce::String> keysOf(const KXGenreKeySet& set)
{
    return {set.begin(), set.end()};
}
} // namespace

class PresetFiles : public LibraryFixture
{
protected:
    bool active(int t, int step) { return track(t).getStep(step).active; }

    // Saves a preset whose only active step is the given one on track 0.
    void savePattern(const juce::String& key, int step, KXGenreTags tags = {0, 0, 0})
    {
        for (uint8_t i = 0; i < NumSteps; ++i)
            track(0).setStepActive(i, i == step);
        ASSERT_TRUE(presets().savePreset(key, tags, false));
    }

    void clearPattern()
    {
        for (uint8_t i = 0; i < NumSteps; ++i)
            track(0).setStepActive(i, false);
    }
};

TEST_F(PresetFiles, LoadingInEachMode)
{
    savePattern("UOne", 1, {6, 0, 0});
    savePattern("UTwo", 2);
    events.take();

    presets().loadPreset("UOne", LoadingMode::PatternOnly);
    EXPECT_TRUE(active(0, 1));
    presets().loadPreset("UTwo", LoadingMode::SoundsOnly);
    EXPECT_TRUE(active(0, 1)); // sounds only: the pattern stays
    EXPECT_EQ(presets().getCurrentPresetKey(), "UTwo");
    EXPECT_TRUE(events.take().empty());

    presets().loadPreset("UOne", LoadingMode::Everything);
    EXPECT_EQ(presets().getCurrentPresetKey(), "UOne");
    EXPECT_EQ(presets().getCurrentGenreTags(), (KXGenreTags{6, 0, 0}));
    EXPECT_EQ(events.take(), (std::vector<std::string>{"current:UOne", "previewed:"}));

    // A missing file does nothing and tells nothing.
    presets().loadPreset("UMissing", LoadingMode::Everything);
    EXPECT_EQ(presets().getCurrentPresetKey(), "UOne");
    EXPECT_TRUE(events.take().empty());
    EXPECT_TRUE(popupTypes().empty());
}

TEST_F(PresetFiles, RefusedAndDamagedPresetsChangeNothing)
{
    savePattern("UOne", 1);
    events.take();

    // A preset of a newer version: refused with its message; it does not become current.
    const auto newer = presetsFolder().getChildFile("User/Newer.kxp");
    ASSERT_TRUE(vek::writeDocumentFile(newer,
                                       [](vek::Writer& w)
                                       {
                                           w.writeBytes3Property(vek::key("genreTags"), {3, 0, 0});
                                           w.writeByteProperty(vek::key("complexity"), 2);
                                           w.writeByteProperty(vek::key("stateVersion"), 9);
                                       }));
    presets().loadPreset("UNewer", LoadingMode::Everything);
    EXPECT_EQ(presets().getCurrentPresetKey(), "UOne");
    EXPECT_EQ(presets().getCurrentGenreTags(), (KXGenreTags{0, 0, 0}));
    EXPECT_TRUE(events.take().empty());
    EXPECT_EQ(popupTypes(), (std::vector<KXPopupType>{KXPopupType::newerVersionState}));
    dismissPopups();

    presets().previewPreset("UNewer");
    EXPECT_FALSE(presets().isPreviewing());
    EXPECT_TRUE(events.take().empty());
    dismissPopups();

    // A damaged one is reported by name.
    ASSERT_TRUE(presetsFolder().getChildFile("User/Bad.kxp").replaceWithText("kxst but not really"));
    presets().loadPreset("UBad", LoadingMode::Everything);
    EXPECT_EQ(presets().getCurrentPresetKey(), "UOne");
    EXPECT_EQ(popupTypes(), (std::vector<KXPopupType>{KXPopupType::presetLoadError}));
    EXPECT_EQ(manager->getPopupController().getNewestPopup()->message.contains("Bad"), true);
}

TEST_F(PresetFiles, PreviewAndRestore)
{
    savePattern("UOne", 1);
    savePattern("UTwo", 2);
    clearPattern();
    track(0).setStepActive(5, true); // the state before the preview
    ASSERT_FALSE(transport.playing);
    events.take();

    presets().previewPreset(""); // nothing runs: nothing to end
    EXPECT_TRUE(events.take().empty());

    presets().previewPreset("UOne");
    EXPECT_TRUE(presets().isPreviewing());
    EXPECT_TRUE(transport.playing);
    EXPECT_TRUE(active(0, 1));
    EXPECT_FALSE(active(0, 5));
    presets().previewPreset("UOne"); // the same key loads once
    presets().previewPreset("UTwo");
    EXPECT_TRUE(active(0, 2));
    EXPECT_EQ(presets().getCurrentPresetKey(), "UTwo"); // previewing makes nothing current
    EXPECT_EQ(events.take(), (std::vector<std::string>{"previewed:UOne", "previewed:UTwo"}));

    presets().previewPreset("");
    EXPECT_FALSE(presets().isPreviewing());
    EXPECT_FALSE(transport.playing);
    EXPECT_TRUE(active(0, 5)); // the state from before the first preview
    EXPECT_FALSE(active(0, 2));
    EXPECT_EQ(events.take(), (std::vector<std::string>{"previewed:"}));
}

TEST_F(PresetFiles, SavingOrLoadingDuringAPreviewKeepsThatState)
{
    savePattern("UOne", 1);
    clearPattern();
    events.take();

    presets().previewPreset("UOne");
    ASSERT_TRUE(presets().savePreset("UCopy", {0, 0, 0}, false));
    EXPECT_FALSE(presets().isPreviewing());
    EXPECT_TRUE(active(0, 1)); // not restored
    EXPECT_EQ(presets().getCurrentPresetKey(), "UCopy");

    clearPattern();
    presets().previewPreset("UOne");
    presets().loadPreset("UOne", LoadingMode::Everything);
    EXPECT_FALSE(presets().isPreviewing());
    EXPECT_TRUE(active(0, 1));
    EXPECT_TRUE(transport.playing); // left as the preview had it
}

TEST_F(PresetFiles, PreloadReadsMetadataAndSampleFiles)
{
    savePattern("UOne", 1, {4, 8, 0});
    presets().preloadPreset("FEmpty");
    events.take();

    presets().preloadPreset("UOne");
    EXPECT_EQ(presets().getPreloadedPresetKey(), "UOne");
    EXPECT_EQ(presets().getPreloadedGenreTags(), (KXGenreTags{4, 8, 0}));
    EXPECT_EQ(presets().getPreloadedComplexity(), 1); // one active step rates 1
    EXPECT_EQ(events.take(), (std::vector<std::string>{"preloaded:UOne"}));

    // Without "complexity" a preset reads as level 5; without a track it is damaged, after the
    // metadata was taken.
    const auto partial = presetsFolder().getChildFile("User/Partial.kxp");
    ASSERT_TRUE(vek::writeDocumentFile(partial,
                                       [](vek::Writer& w)
                                       {
                                           w.writeBytes3Property(vek::key("genreTags"), {7, 0, 0});
                                           for (unsigned t = 0; t < 3; ++t)
                                               w.object(vek::indexedKey("track", t))
                                                   .writeStringProperty(vek::key("sample"),
                                                                        "Factory Samples/kick.wav");
                                       }));
    presets().preloadPreset("UPartial");
    EXPECT_EQ(presets().getPreloadedPresetKey(), "UPartial");
    EXPECT_EQ(presets().getPreloadedComplexity(), 5);
    EXPECT_EQ(presets().getPreloadedSampleFiles()[0].file, music.getChildFile("Factory Samples/kick.wav"));
    EXPECT_TRUE(events.take().empty());
    EXPECT_EQ(popupTypes(), (std::vector<KXPopupType>{KXPopupType::presetLoadError}));

    // A stored level beyond 5 preloads as 5, as the scan files it.
    writePresetFile(presetsFolder().getChildFile("User/Wild.kxp"), {0, 0, 0}, 200);
    presets().preloadPreset("UWild");
    EXPECT_EQ(presets().getPreloadedComplexity(), 5);
}

TEST_F(PresetFiles, GenreTagsAreRewrittenInPlace)
{
    makeBusy(track(3));
    ASSERT_TRUE(presets().savePreset("UTagged", {3, 7, 0}, false));
    const auto file = presetsFolder().getChildFile("User/Tagged.kxp");
    juce::MemoryBlock before;
    ASSERT_TRUE(file.loadFileAsData(before));
    events.take();

    ASSERT_TRUE(presets().setPresetGenreTags("UTagged", {7, 3, 0}));
    juce::MemoryBlock after;
    ASSERT_TRUE(file.loadFileAsData(after));
    ASSERT_EQ(after.getSize(), before.getSize());
    const auto* a = static_cast<const uint8_t*>(after.getData());
    const auto* b = static_cast<const uint8_t*>(before.getData());
    for (size_t i = 0; i < after.getSize(); ++i)
        if (i < 28 || i > 30)
            ASSERT_EQ(a[i], b[i]) << "byte " << i;
    EXPECT_EQ(a[28], 7);
    EXPECT_EQ(a[29], 3);
    EXPECT_EQ(presets().getCurrentGenreTags(), (KXGenreTags{7, 3, 0}));
    EXPECT_EQ(presets().getPreloadedGenreTags(), (KXGenreTags{7, 3, 0}));
    EXPECT_EQ(events.take(), (std::vector<std::string>{"preloaded:UTagged"}));
    EXPECT_EQ(keysOf(presets().generatorIndex[3][3]), (std::vector<juce::String>{"UTagged"}));

    ASSERT_TRUE(presets().setPresetGenreTags("UTagged", {7, 5, 0}));
    EXPECT_EQ(presets().generatorIndex[3].count(3), 0u);
    EXPECT_EQ(keysOf(presets().generatorIndex[3][5]), (std::vector<juce::String>{"UTagged"}));
    EXPECT_EQ(keysOf(presets().generatorIndex[3][7]), (std::vector<juce::String>{"UTagged"}));

    // Unknown genre ids are no genre.
    ASSERT_TRUE(presets().setPresetGenreTags("UTagged", {120, 0, 0}));
    EXPECT_EQ(keysOf(presets().generatorIndex[3][0]), (std::vector<juce::String>{"UTagged"}));

    file.deleteFile();
    events.take();
    EXPECT_FALSE(presets().setPresetGenreTags("UTagged", {1, 0, 0}));
    EXPECT_TRUE(events.take().empty());
}

TEST_F(PresetFiles, AtMostThreeGenresSteerGeneration)
{
    const auto user = presetsFolder().getChildFile("User");
    int n = 0;
    for (uint8_t g : {3, 7, 9, 11, 12})
        writePresetFile(user.getChildFile("P" + juce::String(n++) + ".kxp"), {g, 0, 0}, 2);
    presets().updateContent();
    manager->diceMode = KXDiceMode::Remix;
    events.take();

    // Ids the library doesn't hold are ignored: A.I. stays off and nobody is told.
    for (uint8_t unknown : {50, 66, 255})
        for (bool on : {true, false})
            presets().toggleGenreRandomTag(unknown, on);
    EXPECT_FALSE(manager->aiActive.load());
    EXPECT_EQ(manager->diceMode.load(), KXDiceMode::Remix);
    EXPECT_TRUE(events.take().empty());

    presets().toggleGenreRandomTag(3, true);
    EXPECT_TRUE(manager->aiActive.load());
    EXPECT_EQ(manager->diceMode.load(), KXDiceMode::Random);
    presets().toggleGenreRandomTag(7, true);
    presets().toggleGenreRandomTag(9, true);
    presets().toggleGenreRandomTag(12, true); // the most recent (9) gives way
    EXPECT_EQ(events.take(),
              (std::vector<std::string>{"genre:3+", "genre:7+", "genre:9+", "genre:9-", "genre:12+"}));
    EXPECT_EQ(presets().genreRandomTags,
              (KXGenreRandomTags{{3, true}, {7, true}, {9, false}, {11, false}, {12, true}}));
    EXPECT_EQ(presets().lastSelectedGenre, 12);

    presets().toggleGenreRandomTag(12, false);
    presets().toggleGenreRandomTag(11, true); // only two were selected: nothing drops
    EXPECT_EQ(presets().genreRandomTags,
              (KXGenreRandomTags{{3, true}, {7, true}, {9, false}, {11, true}, {12, false}}));
    EXPECT_TRUE(presets().hasGenreRandomTags());
    events.take();

    presets().resetGenreRandomTags();
    EXPECT_FALSE(presets().hasGenreRandomTags());
    EXPECT_FALSE(manager->aiActive.load());
    EXPECT_EQ(events.take(), (std::vector<std::string>{"genresReset"}));

    // Deselecting the only selected genre switches A.I. off and leaves the mode.
    presets().toggleGenreRandomTag(3, true);
    presets().toggleGenreRandomTag(3, false);
    EXPECT_FALSE(manager->aiActive.load());
    EXPECT_EQ(manager->diceMode.load(), KXDiceMode::Random);

    // A stored selection is restored by the same rule, without touching the A.I. switch; a genre the
    // library doesn't hold selects nothing.
    events.take();
    presets().restoreGenreRandomTags({3, 7, 9, 12, 50});
    EXPECT_EQ(presets().getSelectedGenreRandomTags(), (std::vector<uint8_t>{3, 7, 12}));
    EXPECT_FALSE(manager->aiActive.load());
    EXPECT_EQ(events.take(), (std::vector<std::string>{"genresReset", "genre:3+", "genre:7+", "genre:12+"}));
}

TEST_F(PresetFiles, RestoringTheLoadedPresetOfAState)
{
    savePattern("UOne", 1, {6, 200, 0});
    presets().previewPreset("FEmpty");
    events.take();

    presets().restoreLoadedPreset("UGone"); // no such file: nothing changes
    EXPECT_EQ(presets().getCurrentPresetKey(), "UOne");
    EXPECT_TRUE(presets().isPreviewing());
    EXPECT_TRUE(events.take().empty());

    presets().restoreLoadedPreset("UOne");
    EXPECT_EQ(presets().getCurrentPresetKey(), "UOne");
    EXPECT_EQ(presets().getCurrentGenreTags(), (KXGenreTags{6, 0, 0}));
    EXPECT_FALSE(presets().isPreviewing());
    EXPECT_EQ(events.take(), (std::vector<std::string>{"current:UOne", "previewed:"}));
}

// A preset "file" that is a named pipe (or a device) is never opened: the library's scan, a load, a
// preload and a tag change pass it by instead of waiting in its open for good.
TEST_F(PresetFiles, APresetThatIsNoPlainFileIsNeverOpened)
{
    const testing_support::NamedPipe pipe(presetsFolder().getChildFile("User/Stuck.kxp"));
    ASSERT_TRUE(pipe.wasMade());
    testing_support::Watchdog watchdog([&] { pipe.release(); });
    presets().updateContent();
    presets().loadPreset("UStuck", LoadingMode::Everything);
    presets().preloadPreset("UStuck");
    EXPECT_FALSE(presets().setPresetGenreTags("UStuck", {1, 0, 0}));
    destroy();
    build();
    ASSERT_TRUE(watchdog.returned()) << "waited in the open of the pipe";
    EXPECT_FALSE(presets().getPresetInfo("UStuck").has_value());
}

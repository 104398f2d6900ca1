// Undo around the library's loads, through the real library page and undo history:
// every way of loading a preset or a sample is one undo step, so one undo brings back exactly the
// groove from before the load (also right after a start) and redo the loaded one; a step taken
// while samples still load, and a load that ends a preview, keep the musician's groove too.
#include "BrowserTestSupport.h"

#include <array>
#include <functional>
#include <ostream>
#include <tuple>

#include "engine/SampleTestAudio.h"
#include "engine/track/KXTrack.h"
#include "state/KXActionManager.h"
#include "support/documents/Documents.h"
#include "testing/HeldPool.h"
#include "testing/MessageLoop.h"
#include "testing/VariedPattern.h"
#include "ui/browser/KXLibrarySampleLane.h"
#include "ui/browser/KXPresetController.h"
#include "ui/browser/KXSampleList.h"
#include "ui/panels/PanelTestSupport.h"

using namespace browser_testing;

namespace
{
// What the musician hears of one track.
struct TrackGroove
{
    KXTrackBase::Steps steps;
    juce::String sample;
    float volume;
    int8_t pan;
    int32_t tune;
    bool filterActive;
    float filterFrequency;
    double sampleStart, sampleEnd;

    auto tie() const
    {
        return std::tie(steps, sample, volume, pan, tune, filterActive, filterFrequency, sampleStart,
                        sampleEnd);
    }
};

using Groove = std::array<TrackGroove, NumTracks>;

// The first track that differs, named, or empty when the grooves are the same.
std::string difference(const Groove& shown, const Groove& wanted)
{
    for (size_t t = 0; t < shown.size(); ++t)
        if (shown[t].tie() != wanted[t].tie())
            return "track " + std::to_string(t + 1) + " plays " + shown[t].sample.toStdString() +
                   (shown[t].steps == wanted[t].steps ? " with the wanted steps" : " with other steps") +
                   ", wanted " + wanted[t].sample.toStdString();
    return {};
}

// The library page over a library that holds the preset "UGroove".
class LibraryLoadFixture : public BrowserFixture
{
public:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        makePresets();
        reload(); // a fresh start, with the presets on disk
        panel = std::make_unique<KXLibraryPanel>(*manager, gradient, &tagSelector);
        panel->setSize(1000, 700);
        panel->setVisible(true);
        presets().setBrowserFolder(KXPresetManager::User, -1);
        ASSERT_TRUE(testing_support::runMessagesUntil(
            [this] { return panel->getPresetList().findRow("UGroove") != nullptr; }));
        settle();
    }

    void TearDown() override
    {
        panel.reset();
        BrowserFixture::TearDown();
    }

    virtual void makePresets() { makePreset("UGroove", "p", 0); }

    // A preset with its own steps, samples (prefix + track number), tune, volume and pan on all
    // tracks.
    void makePreset(const char* key, const juce::String& samplePrefix, int variation)
    {
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& tr = track(t);
            tr.getSample().loadFile(vek::File(writeSample(samplePrefix + juce::String(t) + ".wav")), false);
        }
        settle();
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& tr = track(t);
            tr.resetPatternKeepingLocks();
            testing_support::setVariedSteps(tr, t + variation);
            tr.setTune(t + 1 + variation);
            tr.setVolume(0.5f, true, false);
            tr.setPan((int8_t)(10 + t + variation), true, false);
        }
        savePresets({key});
    }

    juce::File writeSample(const juce::String& name)
    {
        const auto f = home.getChildFile("Drops").getChildFile(name);
        f.getParentDirectory().createDirectory();
        return sample_test::writeWav(f, sample_test::impulse(64));
    }

    // Lets every sample load (and the lists' folder reads) finish and deliver.
    void settle()
    {
        ASSERT_TRUE(
            testing_support::runMessagesUntil([this] { return manager->getPool().getNumJobs() == 0; }));
        pump();
    }

    Groove groove()
    {
        Groove g;
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& tr = track(t);
            auto& s = tr.getSample();
            g[(size_t)t] = {tr.getSteps(),
                            s.getFile().file.getFileName(),
                            tr.getVolume(),
                            tr.getPan(),
                            tr.getTune(),
                            tr.isFilterActive(),
                            tr.getFilterFrequency(),
                            s.getStartPosition(),
                            s.getEndPosition()};
        }
        return g;
    }

    // GENERATE, patterns only.
    void generate()
    {
        manager->getControlsManager().randomize(0, false, true, {}, KXGenerationSelection::Pattern);
        settle();
    }

    KXActionManager& actions() { return manager->getActionManager(); }

    KXPresetList::PresetItem::PresetComponent& grooveRow()
    {
        auto* row = rowComponent(panel->getPresetList(), "UGroove");
        EXPECT_NE(row, nullptr);
        return *row;
    }

    void doubleClick(juce::Component& c)
    {
        c.mouseDoubleClick(panel_test::mouseAt(c, {5.0f, 5.0f}, {5.0f, 5.0f}, 2));
    }

    void click(juce::Button& b)
    {
        b.triggerClick();
        pump();
    }

    // A double-click on a sample row of the library loads it into the selected track.
    void doubleClickSample()
    {
        const auto file = writeSample("double.wav");
        samples().addToUserSamples(vek::File(file));
        panel->setBrowser(true);
        samples().setBrowserFolder(KXSampleManager::UserSamples, {});
        settle();
        auto& list = *panel->sampleList;
        ASSERT_EQ(list.getNumRows(), 1);
        manager->setSelectedTrack(4);
        auto* row = list.getRowComponent(0);
        ASSERT_NE(row, nullptr);
        doubleClick(*row);
    }

    void dropPresetOnLane()
    {
        const juce::Array<juce::var> keys{"pUGroove"};
        panel->lanes[5]->itemDropped({juce::var(keys), nullptr, {}});
    }

    juce::ColourGradient gradient{juce::Colour(0xff5a5c7c), 0, 0, juce::Colour(0xff4e506c), 0, 700, false};
    std::unique_ptr<KXLibraryPanel> panel;
};

class LibraryLoadUndo;

struct LoadPath
{
    const char* name;
    std::function<void(LibraryLoadUndo&)> load;
};

void PrintTo(const LoadPath& path, std::ostream* os)
{
    *os << path.name;
}

class LibraryLoadUndo : public LibraryLoadFixture, public ::testing::WithParamInterface<LoadPath>
{
};

const LoadPath loadPaths[] = {
    {"PresetDoubleClick", [](LibraryLoadUndo& f) { f.doubleClick(f.grooveRow()); }},
    {"LoadSounds", [](LibraryLoadUndo& f) { f.click(f.grooveRow().loadSoundsButton); }},
    {"LoadPattern", [](LibraryLoadUndo& f) { f.click(f.grooveRow().loadPatternButton); }},
    {"PresetDroppedOnLane", [](LibraryLoadUndo& f) { f.dropPresetOnLane(); }},
    {"SampleDoubleClick", [](LibraryLoadUndo& f) { f.doubleClickSample(); }},
};
} // namespace

TEST_P(LibraryLoadUndo, OneUndoBringsBackTheGrooveBeforeTheLoadAndRedoTheLoadedOne)
{
    const auto& path = GetParam();

    // Right after a start: the start, not the empty pattern the start's own generation began from.
    const auto start = groove();
    path.load(*this);
    settle();
    ASSERT_NE(difference(groove(), start), "") << "the load changes the instrument";
    actions().undo();
    settle();
    EXPECT_EQ(difference(groove(), start), "") << "undo of a load right after a start";

    generate();
    const auto a = groove();
    generate();
    const auto b = groove();
    ASSERT_NE(difference(b, a), "") << "two generations, two patterns";

    path.load(*this);
    settle();
    const auto loaded = groove();
    ASSERT_NE(difference(loaded, b), "") << "the load changes the instrument";

    actions().undo();
    settle();
    EXPECT_EQ(difference(groove(), b), "") << "one undo brings back the groove before the load";
    actions().redo();
    settle();
    EXPECT_EQ(difference(groove(), loaded), "") << "redo brings back the load";
    actions().undo();
    actions().undo();
    settle();
    EXPECT_EQ(difference(groove(), a), "") << "the generation before it is still there";
}

INSTANTIATE_TEST_SUITE_P(EveryLoad, LibraryLoadUndo, ::testing::ValuesIn(loadPaths),
                         [](const ::testing::TestParamInfo<LoadPath>& info)
                         { return std::string(info.param.name); });

namespace
{
// Two presets, and a way to keep the samples of a load waiting: every pool thread busy until let go.
class LibraryLoadWhileSamplesLoad : public LibraryLoadFixture
{
public:
    void makePresets() override
    {
        makePreset("UGroove", "p", 0);
        makePreset("UOther", "q", 1);
    }

    void TearDown() override
    {
        held.reset();
        LibraryLoadFixture::TearDown();
    }

    void holdPool()
    {
        auto& pool = manager->getPool();
        held = std::make_unique<testing_support::HeldPool>(pool);
        ASSERT_TRUE(
            testing_support::runMessagesUntil([&] { return pool.getNumJobs() == pool.getNumThreads(); }));
    }

    void letPoolGo() { held.reset(); }

    bool anySampleLoading()
    {
        for (int t = 0; t < NumTracks; ++t)
            if (!track(t).getSample().isLoaded())
                return true;
        return false;
    }

    void load(const juce::String& key)
    {
        presets().loadPreset(key, LoadingMode::Everything);
        settle();
    }

    // The file name each track's "sample" names in the state a host saves now.
    std::array<juce::String, NumTracks> hostStateSamples()
    {
        juce::MemoryBlock chunk;
        EXPECT_TRUE(vek::writeDocument(chunk, [this](vek::Writer& w) { manager->saveState(w, false); }));
        juce::MemoryInputStream in(chunk, false);
        const vek::Reader state(in);
        using namespace vek::literals;
        std::array<juce::String, NumTracks> names;
        for (int t = 0; t < NumTracks; ++t)
            names[(size_t)t] = state.object(vek::indexedKey("track", (unsigned)t))
                                   .readStringProperty("sample"_key, {}, vek::maxPathBytes)
                                   .fromLastOccurrenceOf("/", false, false);
        return names;
    }

    std::unique_ptr<testing_support::HeldPool> held;
};
} // namespace

// Quick loads (fast clicks on the preset strip's arrows): the second load's step is taken while the
// first one's samples still load, and one undo brings those samples back.
TEST_F(LibraryLoadWhileSamplesLoad, AStepTakenWhileSamplesLoadKeepsThem)
{
    load("UGroove");
    const auto groove1 = groove();
    load("UOther");
    const auto other = groove();
    ASSERT_NE(difference(other, groove1), "");

    holdPool();
    presets().loadPreset("UGroove", LoadingMode::Everything);
    ASSERT_TRUE(anySampleLoading()) << "the first load's samples wait for the pool";
    presets().loadPreset("UOther", LoadingMode::Everything);
    letPoolGo();
    settle();
    ASSERT_EQ(difference(groove(), other), "");

    actions().undo();
    settle();
    EXPECT_EQ(difference(groove(), groove1), "") << "one undo brings back the groove still loading";
    actions().redo();
    settle();
    EXPECT_EQ(difference(groove(), other), "");
}

// A host saving its state while samples load (an undo's, a sample loaded into a track) keeps them.
TEST_F(LibraryLoadWhileSamplesLoad, AHostStateSavedWhileSamplesLoadNamesThem)
{
    load("UGroove");
    load("UOther");
    const auto dropped = writeSample("dropped.wav");

    holdPool();
    actions().undo(); // brings back UGroove's samples, which now wait for the pool
    samples().loadSampleIntoTrack(vek::File(dropped), 3, false, false, true);
    ASSERT_TRUE(anySampleLoading());
    const auto saved = hostStateSamples();
    for (int t = 0; t < NumTracks; ++t)
        EXPECT_EQ(saved[(size_t)t], t == 3 ? "dropped.wav" : "p" + juce::String(t) + ".wav")
            << "track " << t + 1;

    letPoolGo();
    settle();
    EXPECT_EQ(hostStateSamples(), saved) << "the same once loaded";
}

// A whole load while a library row's preview plays: one undo brings back the groove from before the
// preview, not the previewed one, whichever way the preset was loaded.
TEST_F(LibraryLoadWhileSamplesLoad, OneUndoAfterALoadDuringAPreviewBringsBackTheGrooveBeforeIt)
{
    struct Case
    {
        const char* name;
        std::function<void()> load;
    };
    KXPresetController strip(*manager, &panel->getPresetList());
    const Case cases[] = {
        {"double-click on the previewed row", [&] { doubleClick(grooveRow()); }},
        {"another preset dropped on a lane",
         [&] {
             panel->lanes[2]->itemDropped({juce::var(juce::Array<juce::var>{"pUOther"}), nullptr, {}});
         }},
        {"the preset strip's next arrow", [&] { click(strip.nextButton); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        load("UOther");
        generate();
        const auto before = groove();

        presets().previewPreset("UGroove");
        settle();
        ASSERT_EQ(presets().getPreviewedPresetKey(), "UGroove");
        ASSERT_NE(difference(groove(), before), "") << "the preview plays another groove";

        c.load();
        settle();
        EXPECT_EQ(presets().getPreviewedPresetKey(), "") << "the load ended the preview";
        const auto loaded = groove();

        actions().undo();
        settle();
        EXPECT_EQ(difference(groove(), before), "") << "one undo brings back the groove before the preview";
        actions().redo();
        settle();
        EXPECT_EQ(difference(groove(), loaded), "") << "redo brings back the load";
    }
}

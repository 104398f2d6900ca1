// Undo around the library's loads, through the real library page and undo history:
// every way of loading a preset or a sample is one undo step, so one undo brings back exactly the
// groove from before the load (also right after a start) and redo the loaded one.
#include "BrowserTestSupport.h"

#include <functional>
#include <ostream>
#include <tuple>

#include "engine/SampleTestAudio.h"
#include "engine/track/KXTrack.h"
#include "state/KXActionManager.h"
#include "testing/MessageLoop.h"
#include "testing/VariedPattern.h"
#include "ui/browser/KXLibrarySampleLane.h"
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

class LibraryLoadUndo : public BrowserFixture, public ::testing::WithParamInterface<LoadPath>
{
public:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        makeGroovePreset();
        reload(); // a fresh start, with the preset on disk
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

    // The preset every path loads: its own steps, samples, tune, volume and pan on all tracks.
    void makeGroovePreset()
    {
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& tr = track(t);
            tr.getSample().loadFile(vek::File(writeSample("p" + juce::String(t) + ".wav")), false);
        }
        settle();
        for (int t = 0; t < NumTracks; ++t)
        {
            auto& tr = track(t);
            tr.resetPatternKeepingLocks();
            testing_support::setVariedSteps(tr, t);
            tr.setTune(t + 1);
            tr.setVolume(0.5f, true, false);
            tr.setPan((int8_t)(10 + t), true, false);
        }
        savePresets({"UGroove"});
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

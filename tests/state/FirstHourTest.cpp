// A new user's first hour with the standalone application, end to end, in a throw-away home and
// with a test sound card instead of a real one.
//
// The application object of the real program (KXStandaloneApp) is driven in-process: the test calls
// initialise and shutdown as the framework's run loop does, and the window it opens shows the real
// editor. Every gesture is a pointer event delivered through that window's peer at the control's
// place on screen, so it reaches whatever the user would hit there; a control covered by another
// fails the test. Text is typed into a clicked field through its own key handling. "Quit" is the framework's shutdown of that application object and "start again" a
// new application object over the same home; the real program's own start and quit run in
// StandaloneApp.StartsShowsItsWindowAndQuits. The factory pack the build made is offered through a
// file:// content host, as the program finds the copy beside itself.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <optional>
#include <set>

#include "library/KXLibraryLocations.h"
#include "state/KXAppSettings.h"
#include "state/KXProcessor.h"
#include "state/standalone/KXStandaloneApp.h"
#include "support/ApplicationDataFolder.h"
#include "support/tables/KXTextTables.h"
#include "testing/FakeAudioDevices.h"
#include "testing/MessageLoop.h"
#include "testing/TempFolder.h"
#include "ui/browser/KXLibraryBrowserRows.h"
#include "ui/browser/KXPresetRow.h"
#include "ui/controls/KXPerformanceKeyboard.h"
#include "ui/controls/KXTransportComponent.h"
#include "ui/shell/KXEditor.h"
#include "ui/shell/KXPopupView.h"

using testing_support::runMessagesFor;
using testing_support::runMessagesUntil;

namespace
{
// The first visible component of type T inside root (root included), depth first.
template <typename T>
T* findShowing(juce::Component& root, std::function<bool(T&)> accept = nullptr)
{
    if (!root.isVisible())
        return nullptr;
    if (auto* t = dynamic_cast<T*>(&root); t != nullptr && (accept == nullptr || accept(*t)))
        return t;
    for (auto* child : root.getChildren())
        if (auto* found = findShowing<T>(*child, accept))
            return found;
    return nullptr;
}

juce::Component* findById(juce::Component& root, const juce::String& id)
{
    return findShowing<juce::Component>(root, [&id](juce::Component& c) { return c.getComponentID() == id; });
}

// The user's hand on the mouse: moves, presses and releases delivered to the window the way the
// windowing system delivers them.
class Pointer
{
public:
    // Left click at a point of target (its centre by default); false, with a failure naming what is
    // in the way, when the point shows something else.
    bool click(juce::Component& target, std::optional<juce::Point<int>> at = {}, int times = 1)
    {
        if (!press(target, at))
            return false;
        release(target, at);
        for (int i = 1; i < times; ++i)
        {
            press(target, at);
            release(target, at);
        }
        runMessagesFor(5);
        return true;
    }

    bool press(juce::Component& target, std::optional<juce::Point<int>> at = {})
    {
        const auto local = at.value_or(target.getLocalBounds().getCentre());
        if (!reaches(target, local))
            return false;
        send(target, local, {});
        send(target, local, juce::ModifierKeys::leftButtonModifier);
        return true;
    }

    void dragTo(juce::Component& target, juce::Point<int> local)
    {
        send(target, local, juce::ModifierKeys::leftButtonModifier);
    }

    void release(juce::Component& target, std::optional<juce::Point<int>> at = {})
    {
        send(target, at.value_or(target.getLocalBounds().getCentre()), {});
    }

private:
    bool reaches(juce::Component& target, juce::Point<int> local)
    {
        auto* peer = target.getPeer();
        if (!target.isShowing() || peer == nullptr)
        {
            ADD_FAILURE() << "not on screen: " << describe(&target);
            return false;
        }
        auto& top = peer->getComponent();
        auto* hit = top.getComponentAt(top.getLocalPoint(&target, local));
        if (hit != &target && !target.isParentOf(hit))
        {
            ADD_FAILURE() << describe(&target) << " is covered by " << describe(hit);
            return false;
        }
        return true;
    }

    void send(juce::Component& target, juce::Point<int> local, juce::ModifierKeys mods)
    {
        auto* peer = target.getPeer();
        if (peer == nullptr)
            return;
        const auto position = peer->getComponent().getLocalPoint(&target, local.toFloat());
        time = std::max(time + 20, juce::Time::currentTimeMillis());
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }

    static std::string describe(juce::Component* c)
    {
        if (c == nullptr)
            return "nothing";
        juce::String text = typeid(*c).name();
        if (c->getComponentID().isNotEmpty())
            text << " \"" << c->getComponentID() << "\"";
        if (c->getName().isNotEmpty())
            text << " '" << c->getName() << "'";
        return text.toStdString();
    }

    juce::int64 time = 0;
};

// A pattern as the document stores it: each step's nine bytes, track by track.
std::vector<uint8_t> patternBytes(KXTrack& track)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < NumSteps; ++i)
    {
        const auto& s = track.getStep(i);
        bytes.insert(bytes.end(), {(uint8_t)s.active, (uint8_t)s.density, (uint8_t)s.pitch, (uint8_t)s.flam,
                                   (uint8_t)s.volume, (uint8_t)s.pan, (uint8_t)s.lock, (uint8_t)s.joinStart,
                                   (uint8_t)s.joinEnd});
    }
    return bytes;
}

struct Groove
{
    std::array<std::vector<uint8_t>, NumTracks> patterns;
    std::array<juce::String, NumTracks> samples;

    static Groove of(KXManager& model)
    {
        Groove g;
        for (int t = 0; t < NumTracks; ++t)
        {
            g.patterns[(size_t)t] = patternBytes(*model.getTrack(t));
            g.samples[(size_t)t] = model.getTrack(t)->captureState().sample;
        }
        return g;
    }
    bool samePatterns(const Groove& o) const { return patterns == o.patterns; }
};

std::set<int> activeSteps(KXTrack& track)
{
    std::set<int> on;
    for (int i = 0; i < NumSteps; ++i)
        if (track.getStep(i).active)
            on.insert(i);
    return on;
}

uint8_t genreId(const juce::String& name)
{
    for (int g = 1; g < kx::NumGenres; ++g)
        if (kx::GenreNames[(size_t)g] == name)
            return (uint8_t)g;
    return 0;
}

class FirstHour : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wrapperBefore = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
        // What the program's entry registers: the factory of its application object, by which the
        // instrument knows it runs as the standalone program (its own transport, no host to follow).
        createInstanceBefore = juce::JUCEApplicationBase::createInstance;
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new KXStandaloneApp(); };
        auto& settings = KXAppSettings::instance();
        savedHost = settings.factoryContentHost;
        savedStore = settings.packStoreAddress;
        savedAutosave = settings.autosaveRemix;
        settings.autosaveRemix = false;

        // The build's factory pack, served from a local folder as the content host would.
        const auto pack = juce::File(BREVONIX_FACTORY_DIR).getChildFile(kx::FactoryPackFileName);
        ASSERT_TRUE(pack.existsAsFile()) << "the build makes the factory set first";
        settings.factoryContentHost = juce::URL(home.getChildFile("server")).toString(false);
        const auto served = kx::factoryContentUrl(settings.factoryContentHost).getLocalFile();
        ASSERT_TRUE(served.getParentDirectory().createDirectory());
        ASSERT_TRUE(pack.copyFileTo(served));
    }

    void TearDown() override
    {
        quit();
        auto& settings = KXAppSettings::instance();
        settings.factoryContentHost = savedHost;
        settings.packStoreAddress = savedStore;
        settings.autosaveRemix = savedAutosave;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapperBefore;
        juce::JUCEApplicationBase::createInstance = createInstanceBefore;
        std::signal(SIGTERM, SIG_DFL); // the application answers it with a quit; the test process does not
        runMessagesFor(5);
        home.deleteRecursively();
    }

    // Starts the application as the framework does and plugs in the test sound card.
    void start()
    {
        app.reset(dynamic_cast<KXStandaloneApp*>(juce::JUCEApplicationBase::createInstance()));
        app->initialise({});
        ASSERT_NE(app->getWindow(), nullptr);
        ASSERT_TRUE(runMessagesUntil([this] { return app->getWindow()->isShowing(); }));
        auto& devices = holder().getDeviceManager();
        devices.addAudioDeviceType(std::make_unique<testing_support::TestOutputDeviceType>());
        devices.setCurrentAudioDeviceType(testing_support::TestOutputDevice::typeName, true);
        soundCard = dynamic_cast<testing_support::TestOutputDevice*>(devices.getCurrentAudioDevice());
        ASSERT_NE(soundCard, nullptr) << "the test sound card did not open";
    }

    // What the framework does when the user quits: shutdown, then the application object goes.
    void quit()
    {
        if (app == nullptr)
            return;
        app->shutdown();
        app.reset();
        soundCard = nullptr;
        runMessagesFor(10);
    }

    KXStandaloneHolder& holder() { return *app->getWindow()->getHolder(); }
    KXManager& model() { return holder().getManager(); }
    KXEditor& editor() { return *dynamic_cast<KXEditor*>(holder().getEditor()); }
    KXTrack& track(int t) { return *model().getTrack(t); }

    juce::Component& control(const juce::String& id)
    {
        auto* c = findById(editor(), id);
        if (c == nullptr)
        {
            ADD_FAILURE() << "no control \"" << id << "\" on screen";
            return editor();
        }
        return *c;
    }

    bool pageOpen(KXEditorPage page, juce::Component& panel)
    {
        return runMessagesUntil([&] { return editor().getCurrentPage() == page && panel.isVisible() &&
                                             panel.getBounds() == editor().getPageBounds(page); });
    }

    void typeInto(juce::TextEditor& field, const juce::String& text)
    {
        ASSERT_TRUE(pointer.click(field));
        field.selectAll();
        for (auto c : text)
            field.keyPressed(juce::KeyPress(c, {}, c));
        runMessagesFor(5);
    }

    juce::File home = testing_support::makeUniqueTempFolder("FirstHour");
    vek::ScopedApplicationDataFolderOverride appDataOverride{home.getChildFile(".config/Halvorsteen/Brevonix 4")};
    KXLibraryLocations::ScopedDefaultLibraryFolderOverride libraryOverride{home.getChildFile("Music")};
    std::unique_ptr<KXStandaloneApp> app;
    testing_support::TestOutputDevice* soundCard = nullptr;
    Pointer pointer;
    juce::String savedHost, savedStore;
    bool savedAutosave = false;
    juce::AudioProcessor::WrapperType wrapperBefore{};
    juce::JUCEApplicationBase::CreateInstanceFunction createInstanceBefore = nullptr;
};
} // namespace

TEST_F(FirstHour, MakePlayChangeSaveExportAndReloadABeat)
{
    const auto house = genreId("House"), techno = genreId("Techno");
    ASSERT_NE(house, 0);
    start();
    ASSERT_FALSE(HasFatalFailure());

    // First run: the prompt offers the factory sound set; DOWNLOAD installs it.
    ASSERT_NE(editor().factoryPanel, nullptr);
    auto& prompt = *editor().factoryPanel;
    ASSERT_TRUE(runMessagesUntil([&] { return prompt.isShowing(); })) << "a new home offers the factory set";
    ASSERT_TRUE(pointer.click(prompt.downloadButton));
    ASSERT_TRUE(runMessagesUntil([&] { return !prompt.isVisible(); }, 180000)) << "the install never ended";
    ASSERT_TRUE(model().getPresetManager().isFactoryContentInstalled());
    // The install shows the new presets in the library; the preset name in the header closes it.
    if (editor().getCurrentPage() == KXEditorPage::Library)
        ASSERT_TRUE(pointer.click(editor().headerPanel->presetController.presetButton));
    ASSERT_TRUE(runMessagesUntil([&] { return editor().getCurrentPage() == KXEditorPage::None; }));

    // A.I. with no genre picked opens the genre page; the user searches "House" and picks it.
    auto& header = *editor().headerPanel;
    ASSERT_TRUE(pointer.click(header.genreComponent.aiButton));
    ASSERT_TRUE(pageOpen(KXEditorPage::Genre, *editor().genrePanel));
    typeInto(editor().genrePanel->getSearchBox(), "House");
    ASSERT_TRUE(pointer.click(control(juce::String(house))));
    EXPECT_EQ(model().getPresetManager().getSelectedGenreRandomTags(), std::vector<uint8_t>{house});
    ASSERT_TRUE(pointer.click(header.genreComponent.menuButton));
    ASSERT_TRUE(runMessagesUntil([&] { return editor().getCurrentPage() == KXEditorPage::None; }));
    ASSERT_TRUE(model().aiActive.load()) << "A.I. switches on once a genre is picked";
    EXPECT_TRUE(header.genreComponent.aiButton.getToggleState());

    // Complexity all the way up: the slider dragged past its right end.
    {
        auto* slider = dynamic_cast<juce::Slider*>(&control(kx::ControlId::Complexity));
        if (slider == nullptr)
            slider = findShowing<juce::Slider>(control(kx::ControlId::Complexity));
        ASSERT_NE(slider, nullptr);
        const auto b = slider->getLocalBounds();
        ASSERT_TRUE(pointer.press(*slider, b.getCentre()));
        for (int x = b.getCentreX(); x <= b.getRight() + b.getWidth(); x += juce::jmax(1, b.getWidth() / 8))
            pointer.dragTo(*slider, {x, b.getCentreY()});
        pointer.release(*slider, juce::Point<int>(b.getRight() + b.getWidth(), b.getCentreY()));
        runMessagesFor(10);
        EXPECT_EQ(model().globalComplexityPercentage.load(), 100);
    }

    // GENERATE: a house groove from the factory set, on every track.
    auto before = Groove::of(model());
    ASSERT_TRUE(pointer.click(control(kx::ControlId::GlobalDice)));
    ASSERT_TRUE(runMessagesUntil([&] { return !Groove::of(model()).samePatterns(before); }));
    for (int t = 0; t < NumTracks; ++t)
    {
        EXPECT_FALSE(activeSteps(track(t)).empty()) << "track " << t + 1 << " has nothing to play";
        EXPECT_TRUE(Groove::of(model()).samples[(size_t)t].startsWith(kx::FactorySamplesFolderName + "/"))
            << Groove::of(model()).samples[(size_t)t];
    }
    for (int step : {0, 4, 8, 12, 16, 20, 24, 28})
        EXPECT_TRUE(track(0).getStep(step).active) << "house keeps its kick on every quarter; step " << step;

    // Play: the sound card hears the mix and every track's meter moves.
    auto* transport = findShowing<KXTransportComponent>(editor());
    ASSERT_NE(transport, nullptr) << "no transport on screen";
    ASSERT_TRUE(pointer.click(transport->playButton));
    ASSERT_TRUE(runMessagesUntil([&] { return model().getTransport().playing.load(); }));
    {
        std::array<float, NumTracks> loudest{};
        const auto allHeard = [&]
        {
            bool all = true;
            for (int t = 0; t < NumTracks; ++t)
            {
                loudest[(size_t)t] = std::max({loudest[(size_t)t], track(t).peakLeft.load(), track(t).peakRight.load()});
                all = all && loudest[(size_t)t] > 0.001f;
            }
            return all;
        };
        soundCard->resetPeak();
        EXPECT_TRUE(runMessagesUntil(allHeard, 30000));
        for (int t = 0; t < NumTracks; ++t)
            EXPECT_GT(loudest[(size_t)t], 0.001f) << "track " << t + 1 << " never sounded";
        EXPECT_GT(soundCard->getPeak(), 0.01f) << "the sound card heard nothing in " << soundCard->getBlocksPlayed()
                                               << " blocks; sample loaded " << track(0).getSample().isLoaded();
    }

    // Edit a step of track 2 in the lanes, undo it from the header and redo it.
    {
        auto& lane = editor().sequencerPanel->getTrackView(1);
        int step = 0;
        while (step < NumSteps && track(1).getStep(step).active)
            ++step;
        ASSERT_LT(step, NumSteps);
        const auto unedited = patternBytes(track(1));
        auto& cell = lane.getStepView(step);
        ASSERT_TRUE(pointer.click(lane, cell.getBounds().getCentre()));
        ASSERT_TRUE(runMessagesUntil([&] { return track(1).getStep(step).active; })) << "the click set the step";
        const auto edited = patternBytes(track(1));
        ASSERT_TRUE(pointer.click(header.undoButton));
        EXPECT_TRUE(runMessagesUntil([&] { return patternBytes(track(1)) == unedited; })) << "undo";
        ASSERT_TRUE(pointer.click(header.redoButton));
        EXPECT_TRUE(runMessagesUntil([&] { return patternBytes(track(1)) == edited; })) << "redo";
    }

    // Lock track 3 and generate again: it keeps its pattern, the others change.
    {
        ASSERT_TRUE(pointer.click(control(kx::perTrackControlId(kx::ControlId::LockTrackPrefix, 3))));
        before = Groove::of(model());
        ASSERT_TRUE(pointer.click(control(kx::ControlId::GlobalDice)));
        ASSERT_TRUE(runMessagesUntil([&] { return !Groove::of(model()).samePatterns(before); }));
        EXPECT_EQ(patternBytes(track(2)), before.patterns[2]) << "the locked track changed";
        ASSERT_TRUE(pointer.click(control(kx::perTrackControlId(kx::ControlId::LockTrackPrefix, 3))));
    }

    // The performance keyboard: a click on the first empty snapshot key stores the groove; after a new
    // generation a click on it brings the groove back (at the next sixteenth, as it plays).
    {
        auto* keyboard = findShowing<KXPerformanceKeyboard>(editor());
        ASSERT_NE(keyboard, nullptr) << "no performance keyboard on screen";
        const int key = KXPerformanceKeyboard::firstSnapshotKey;
        const auto keyArea = keyboard->getRectangleForKey(key);
        const juce::Point<int> onKey((int)keyArea.getCentreX(), (int)(keyArea.getY() + keyArea.getHeight() * 0.85f));
        const auto stored = Groove::of(model());
        ASSERT_TRUE(pointer.click(*keyboard, onKey));
        ASSERT_TRUE(runMessagesUntil([&] { return model().getActionManager().getSnapshot(0).initialized; }))
            << "the snapshot was not stored";

        ASSERT_TRUE(pointer.click(control(kx::ControlId::GlobalDice)));
        ASSERT_TRUE(runMessagesUntil([&] { return !Groove::of(model()).samePatterns(stored); }));

        ASSERT_TRUE(pointer.press(*keyboard, onKey));
        EXPECT_TRUE(runMessagesUntil([&] { return Groove::of(model()).samePatterns(stored); }, 10000))
            << "the snapshot was not recalled";
        pointer.release(*keyboard, onKey);
        runMessagesFor(20);
    }
    const auto saved = Groove::of(model());

    // Export the loop from the export page, as WAV by holding its button and as MIDI by dragging it out.
    ASSERT_TRUE(pointer.click(editor().controlPanel->exportButton));
    ASSERT_TRUE(pageOpen(KXEditorPage::Export, *editor().exportPanel));
    {
        auto& audioButton = *editor().exportPanel->loopAudioButton;
        juce::StringArray dragged;
        audioButton.startDrag = [&](const juce::StringArray& files, juce::Component*, std::function<void()> done)
        {
            dragged = files;
            if (done)
                done();
        };
        // The drag starts only while the button is still held. Other tests' windows opening on the
        // same display send this window pointer crossings that carry no button, which end the hold
        // as letting go would (the render is then cancelled): then the hold is made again.
        for (int hold = 0; hold < 3 && dragged.isEmpty(); ++hold)
        {
            ASSERT_TRUE(pointer.press(audioButton));
            EXPECT_TRUE(runMessagesUntil([&] { return !dragged.isEmpty() || !audioButton.isDown(); }, 60000))
                << "the render never ended";
            pointer.release(audioButton);
        }
        ASSERT_EQ(dragged.size(), 1) << "no drag after three holds";
        const juce::File wav(dragged[0]);
        EXPECT_TRUE(wav.isAChildOf(KXLibraryLocations::get().getLibraryFolder())) << wav.getFullPathName();
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(wav.createInputStream().release(), true));
        ASSERT_NE(reader, nullptr) << "not a WAV file: " << wav.getFullPathName();
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->bitsPerSample, 24u);
        EXPECT_EQ(reader->sampleRate, 44100.0);
        // The loop: two bars at 120 bpm for 32 sixteenths, longer for slower tracks.
        EXPECT_GE(reader->lengthInSamples, (juce::int64)(2.0 * 44100.0));
        juce::AudioBuffer<float> audio(2, (int)reader->lengthInSamples);
        ASSERT_TRUE(reader->read(&audio, 0, audio.getNumSamples(), 0, true, true));
        EXPECT_GT(audio.getMagnitude(0, audio.getNumSamples()), 0.01f) << "the exported loop is silent";
    }
    {
        auto& midiButton = *editor().exportPanel->loopMidiButton;
        juce::StringArray dragged;
        midiButton.startDrag = [&](const juce::StringArray& files, juce::Component*, std::function<void()> done)
        {
            dragged = files;
            if (done)
                done();
        };
        ASSERT_TRUE(pointer.press(midiButton));
        const auto b = midiButton.getLocalBounds();
        for (int i = 1; i <= 4; ++i)
            pointer.dragTo(midiButton, {b.getCentreX(), b.getCentreY() - i * b.getHeight()});
        EXPECT_TRUE(runMessagesUntil([&] { return !dragged.isEmpty(); }));
        pointer.release(midiButton, juce::Point<int>(b.getCentreX(), b.getCentreY() - 4 * b.getHeight()));
        ASSERT_EQ(dragged.size(), 1);
        juce::FileInputStream in{juce::File(dragged[0])};
        juce::MidiFile midi;
        ASSERT_TRUE(in.openedOk() && midi.readFrom(in)) << "not a MIDI file: " << dragged[0];
        std::set<int> noteNumbers;
        for (int i = 0; i < midi.getNumTracks(); ++i)
            for (auto* e : *midi.getTrack(i))
                if (e->message.isNoteOn())
                    noteNumbers.insert(e->message.getNoteNumber());
        EXPECT_GE(noteNumbers.size(), 2u) << "the tracks' notes are missing";
    }
    ASSERT_TRUE(pointer.click(editor().controlPanel->exportButton));
    ASSERT_TRUE(runMessagesUntil([&] { return editor().getCurrentPage() == KXEditorPage::None; }));

    // Save the groove as a preset with two genre tags.
    const juce::String presetName = "My First Beat";
    {
        ASSERT_TRUE(pointer.click(header.presetController.saveButton));
        ASSERT_TRUE(runMessagesUntil([&] { return findShowing<KXSavePresetPanel>(editor()) != nullptr; }));
        ASSERT_TRUE(pageOpen(KXEditorPage::Library, *editor().libraryPanel));
        auto& save = *findShowing<KXSavePresetPanel>(editor());
        typeInto(save.nameField, presetName);
        for (auto [slot, genre] : {std::pair<int, uint8_t>{0, house}, {1, techno}})
        {
            ASSERT_TRUE(pointer.click(save.tagButtons[(size_t)slot]));
            ASSERT_TRUE(runMessagesUntil([&] { return editor().tagSelectorPanel->isShowing(); }));
            ASSERT_TRUE(pointer.click(editor().tagSelectorPanel->getTagButton(genre)));
            ASSERT_TRUE(runMessagesUntil([&] { return !editor().tagSelectorPanel->isVisible(); }));
        }
        EXPECT_EQ(save.getGenreTags(), (KXGenreTags{house, techno, 0}));
        ASSERT_TRUE(pointer.click(save.saveButton));
        const auto key = "U" + presetName;
        ASSERT_TRUE(runMessagesUntil([&] { return model().getPresetManager().getPresetInfo(key).has_value(); }));
        EXPECT_EQ(model().getPresetManager().getPresetInfo(key)->genreTags, (KXGenreTags{house, techno, 0}));
        EXPECT_TRUE(model().getPresetManager().getPresetFile(key).existsAsFile());
    }

    // Quit, and start again over the same home: the factory set stays, a new groove plays.
    quit();
    start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(editor().factoryPanel == nullptr || !editor().factoryPanel->isVisible())
        << "the factory set is offered again";
    ASSERT_TRUE(runMessagesUntil([&] { return model().getPresetManager().getPresetInfo("U" + presetName).has_value(); }));
    EXPECT_FALSE(Groove::of(model()).samePatterns(saved)) << "a new start plays a new groove";

    // Load the preset from the library: a double click on its row brings back the groove and its sounds.
    {
        auto& presetHeader = *editor().headerPanel;
        ASSERT_TRUE(pointer.click(presetHeader.presetController.presetButton));
        ASSERT_TRUE(pageOpen(KXEditorPage::Library, *editor().libraryPanel));
        auto& list = editor().getPresetList();
        const auto key = "U" + presetName;
        ASSERT_TRUE(runMessagesUntil([&] {
            for (int i = 0; i < list.getNumRows(); ++i)
                if (list.getRow(i)->key == key)
                    return true;
            return false;
        })) << "the preset is not in the library";
        list.scrollToPreset(key);
        runMessagesFor(20);
        KXPresetList::PresetItem* row = nullptr;
        for (int i = 0; i < list.getNumRows() && row == nullptr; ++i)
            if (list.getRow(i)->key == key)
                row = list.getRow(i);
        ASSERT_NE(row, nullptr);
        auto* rowView = list.getItemComponent(row);
        ASSERT_NE(rowView, nullptr) << "the row is not on screen";
        const auto band = rowView->getLocalBounds().removeFromTop(juce::jmax(4, rowView->getHeight() / 8));
        ASSERT_TRUE(pointer.click(*rowView, juce::Point<int>(band.getWidth() / 2, band.getCentreY()), 2));
        ASSERT_TRUE(runMessagesUntil([&] { return model().getPresetManager().getCurrentPresetKey() == key; }));
        EXPECT_TRUE(runMessagesUntil([&] {
            for (int t = 0; t < NumTracks; ++t)
                if (!track(t).getSample().isLoaded())
                    return false;
            return true;
        }, 20000)) << "the preset's samples did not load";
        const auto loaded = Groove::of(model());
        for (int t = 0; t < NumTracks; ++t)
        {
            EXPECT_EQ(loaded.patterns[(size_t)t], saved.patterns[(size_t)t]) << "track " << t + 1 << "'s pattern";
            EXPECT_EQ(loaded.samples[(size_t)t], saved.samples[(size_t)t]) << "track " << t + 1 << "'s sample";
        }
    }
    quit();
    EXPECT_TRUE(home.getChildFile(".config/Halvorsteen/Brevonix 4").getChildFile(kx::StandaloneStateFileName).existsAsFile());
}

namespace
{
using FactoryRow = KXLibraryPanel::BrowserPresetItem::ImportFactoryButton;

int countPopups(KXManager& model, KXPopupType type)
{
    int n = 0;
    for (const auto& popup : model.getPopupController().getPendingPopups())
        n += popup->type == type ? 1 : 0;
    return n;
}
} // namespace

// SKIP on the first-run prompt is no dead end: GENERATE says where the sounds are, the library's
// factory row brings the prompt back, and its DOWNLOAD installs the set; the row then goes. With the
// factory's "Empty" preset marked SMART, a SMART generation keeps the pattern.
TEST_F(FirstHour, SkipThenTheLibraryRowInstallsTheSetAndSmartKeepsThePattern)
{
    KXAppSettings::instance().packStoreAddress = {};
    start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(editor().factoryPanel, nullptr);
    auto& prompt = *editor().factoryPanel;
    ASSERT_TRUE(runMessagesUntil([&] { return prompt.isShowing(); }));

    // The prompt states the size of the set it installs: the served pack's.
    const auto packSize =
        kx::factoryContentUrl(KXAppSettings::instance().factoryContentHost).getLocalFile().getSize();
    ASSERT_GT(packSize, 0);
    EXPECT_TRUE(prompt.getSizeLine().contains("(approximately " +
                                              juce::File::descriptionOfSizeInBytes(packSize) + ")"))
        << prompt.getSizeLine();

    ASSERT_TRUE(pointer.click(prompt.skipButton));
    ASSERT_TRUE(runMessagesUntil([&] { return !prompt.isVisible(); }));

    // GENERATE with nothing to draw from: one warning naming the library row, and no change.
    auto& header = *editor().headerPanel;
    const auto untouched = Groove::of(model());
    ASSERT_TRUE(pointer.click(control(kx::ControlId::GlobalDice)));
    ASSERT_TRUE(runMessagesUntil([&] { return countPopups(model(), KXPopupType::emptyWarning) > 0; }))
        << "GENERATE with an empty library said nothing";
    editor().controlPanel->generateButton.triggerClick(); // a second press (a key) while the warning shows
    runMessagesFor(50);
    EXPECT_EQ(countPopups(model(), KXPopupType::emptyWarning), 1);
    EXPECT_TRUE(
        model().getPopupController().getNewestPopup()->message.contains("\"Download Factory Soundset\""));
    EXPECT_TRUE(Groove::of(model()).samePatterns(untouched));
    {
        auto* popup = findShowing<KXPopupView::Popup>(editor());
        ASSERT_NE(popup, nullptr) << "the warning is not on screen";
        auto* ok = popup->getButton(KXPopupButton::Role::ok);
        ASSERT_NE(ok, nullptr);
        ASSERT_TRUE(pointer.click(*ok));
        ASSERT_TRUE(runMessagesUntil([&] { return countPopups(model(), KXPopupType::emptyWarning) == 0; }));
    }

    // The library: the factory row is there, "Browse More Packs" says why it is off.
    ASSERT_TRUE(pointer.click(header.presetController.presetButton));
    ASSERT_TRUE(pageOpen(KXEditorPage::Library, *editor().libraryPanel));
    {
        auto* store = findShowing<KXLibraryPanel::BrowsePackButton>(*editor().libraryPanel);
        ASSERT_NE(store, nullptr);
        EXPECT_FALSE(store->isEnabled()) << "a store button without an address looks as if it worked";
        EXPECT_EQ(store->getTooltip(), juce::String(KXLibraryPanel::BrowsePackButton::noStoreTooltip));
    }
    FactoryRow* row = nullptr;
    ASSERT_TRUE(
        runMessagesUntil([&] { return (row = findShowing<FactoryRow>(*editor().libraryPanel)) != nullptr; }))
        << "no \"Download Factory Soundset\" row after SKIP";
    ASSERT_TRUE(pointer.click(*row));
    ASSERT_TRUE(runMessagesUntil([&] { return prompt.isShowing(); })) << "the factory row did nothing";
    EXPECT_EQ(prompt.skipButton.getButtonText(), "Cancel");
    EXPECT_TRUE(prompt.downloadButton.isEnabled());

    ASSERT_TRUE(pointer.click(prompt.downloadButton));
    ASSERT_TRUE(runMessagesUntil([&] { return !prompt.isVisible(); }, 180000)) << "the install never ended";
    ASSERT_TRUE(model().getPresetManager().isFactoryContentInstalled());
    runMessagesFor(50);
    EXPECT_EQ(findShowing<FactoryRow>(*editor().libraryPanel), nullptr)
        << "the row stays after a full install";
    if (editor().getCurrentPage() == KXEditorPage::Library)
        ASSERT_TRUE(pointer.click(header.presetController.presetButton));
    ASSERT_TRUE(runMessagesUntil([&] { return editor().getCurrentPage() == KXEditorPage::None; }));

    // A groove from the set, then "Empty" marked SMART in the header and a SMART generation.
    auto before = Groove::of(model());
    ASSERT_TRUE(pointer.click(control(kx::ControlId::GlobalDice)));
    ASSERT_TRUE(runMessagesUntil([&] { return !Groove::of(model()).samePatterns(before); }));
    const auto emptyKey = juce::String::charToString(KXPresetKeys::factoryPrefix) + kx::EmptyPresetName;
    ASSERT_EQ(model().getPresetManager().getCurrentPresetKey(), emptyKey)
        << "the header shows another preset";
    ASSERT_TRUE(pointer.click(header.presetController.smartButton));
    ASSERT_TRUE(runMessagesUntil([&] { return header.presetController.smartButton.getToggleState(); }));
    ASSERT_TRUE(pointer.click(editor().controlPanel->smartButton));
    ASSERT_TRUE(runMessagesUntil([&] { return model().diceMode.load() == KXDiceMode::Smart; }));

    before = Groove::of(model());
    int stepsBefore = 0;
    for (int t = 0; t < NumTracks; ++t)
        stepsBefore += (int)activeSteps(track(t)).size();
    ASSERT_GT(stepsBefore, 0);
    const auto generations = model().getControlsManager().getGenerationCount();
    ASSERT_TRUE(pointer.click(control(kx::ControlId::GlobalDice)));
    ASSERT_TRUE(
        runMessagesUntil([&] { return model().getControlsManager().getGenerationCount() > generations; }));
    runMessagesFor(50);
    EXPECT_TRUE(Groove::of(model()).samePatterns(before))
        << "SMART with only \"Empty\" marked replaced the pattern";
}

// "Browse More Packs" is live exactly when the settings give a web address for the store.
TEST_F(FirstHour, BrowseMorePacksFollowsTheStoreAddress)
{
    start();
    ASSERT_FALSE(HasFatalFailure());
    auto& store = *editor().libraryPanel->browsePackButton;
    struct Case
    {
        const char* address;
        bool enabled;
    };
    for (const auto& c : {Case{"", false}, Case{"   ", false}, Case{"ftp://packs.example/store", false},
                          Case{"javascript:alert(1)", false}, Case{"https://packs.example/store", true}})
    {
        KXAppSettings::instance().packStoreAddress = c.address;
        store.followSettings();
        EXPECT_EQ(store.isEnabled(), c.enabled) << '"' << c.address << '"';
        EXPECT_EQ(store.getTooltip().isEmpty(), c.enabled) << '"' << c.address << '"';
    }
}

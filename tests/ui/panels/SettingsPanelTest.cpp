// The settings page in its three builds, its lists and actions: mapping combos, device and channel
// rows, fixed notes, performance rows, groups, the audio device list from a fake device type, the
// library location and the font size.
#include "tests/ui/panels/PanelTestSupport.h"

#include <future>

#include "library/KXLibraryLocations.h"
#include "midi/KXMidiDevices.h"
#include "state/KXAppSettings.h"
#include "support/tables/KXTextTables.h"
#include "testing/FakeAudioDevices.h"
#include "ui/panels/KXSettingsLists.h"

using testing_support::runMessagesFor;
using Variant = KXSettingsPanel::Variant;

namespace
{
// MIDI devices listed by the test; opening an output records whether the callback lock was free for
// another thread at that moment.
class ListedMidiDevices final : public KXMidiDevices
{
public:
    // Accepts messages and drops them, so a test can open an output without any MIDI hardware.
    struct Output final : KXMidiOutput
    {
        void sendBlockOfMessages(const juce::MidiBuffer&, double, double) override {}
        void sendMessageNow(const juce::MidiMessage&) override {}
    };
    juce::Array<juce::MidiDeviceInfo> inputs, outputs;
    // Runs inside openOutput, which lets a test look at the program's state at the very moment a
    // device is being opened.
    std::function<void()> onOpen;
    juce::Array<juce::MidiDeviceInfo> getInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override { return outputs; }
    std::unique_ptr<KXMidiOutput> openOutput(const juce::MidiDeviceInfo&) override
    {
        // The hook is optional, and calling an empty std::function would throw.
        if (onOpen)
            onOpen();
        return std::make_unique<Output>();
    }
};

using testing_support::ListedDeviceType;

// Fixture for the settings page. It swaps in the listed MIDI devices and clears the learn mappings
// before a test starts; the panel is made by the test through make(), since its contents depend on
// the variant.
class Settings : public panel_test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        auto fake = std::make_unique<ListedMidiDevices>();
        // The raw pointer is kept because ownership moves to the MIDI manager below. It is valid
        // only as long as the manager holds these devices.
        devices = fake.get();
        using Info = juce::MidiDeviceInfo;
        // Two outputs share the name "Synth" and differ only in identifier, so a row that looked
        // devices up by name alone would pick the wrong one.
        devices->outputs.add(Info("Synth", "id-synth-a"), Info("Synth", "id-synth-b"),
                             Info("Drum Box", "id-drums"));
        devices->inputs.add(Info("Keys", "id-keys"), Info("Pads", "id-pads"));
        model().getMidiManager().setDevices(std::move(fake));
        // Each test starts from an empty table, so a mapping found later was made by that test.
        model().getMidiLearnManager().removeAllMappings();
        gradient = juce::ColourGradient(juce::Colour(0xff2b2b3b), 0.0f, 0.0f, juce::Colour(0xff1c1c26), 0.0f,
                                        200.0f, false);
    }
    void TearDown() override
    {
        panel.reset();
        PanelFixture::TearDown();
    }

    KXSettingsPanel& make(Variant v)
    {
        // The old panel is destroyed before the new one is built, so references into an earlier
        // panel, its rows included, end with this call.
        panel.reset();
        panel = std::make_unique<KXSettingsPanel>(model(), gradient, v);
        panel->setSize(1022, 727);
        panel->refreshFromModel();
        return *panel;
    }

    template <typename Row>
    Row& row(juce::ListBox& list, int r)
    {
        // A list box has components only for the rows on screen, and may reuse them for other
        // rows. The list is therefore updated and scrolled first, and a test should ask for a row
        // again after a change instead of keeping the old reference.
        list.updateContent();
        list.scrollToEnsureRowIsOnscreen(r);
        auto* c = dynamic_cast<Row*>(list.getComponentForRowNumber(r));
        EXPECT_NE(c, nullptr) << "row " << r;
        return *c;
    }
    static void choose(juce::ComboBox& combo, int itemIndex)
    {
        // Synchronous notification runs the combo's handler before this returns, so the model can
        // be checked at once. The index is the zero-based position in the list, not the item's ID.
        combo.setSelectedItemIndex(itemIndex, juce::sendNotificationSync);
    }
    static juce::StringArray tabNames(KXTabComponent& tabs)
    {
        juce::StringArray names;
        for (int i = 0; i < tabs.getNumTabs(); ++i)
            names.add(tabs.getTabNames()[i]);
        return names;
    }
    // Finds a learn target by its name, so the tests do not depend on its position in the table.
    // Returns -1 when no target has that name.
    static int targetNamed(const juce::String& name)
    {
        for (int t = 0; t < KXMidiLearnManager::numTargets; ++t)
            if (kx::MidiLearnTargets[(size_t)t].name == name)
                return t;
        return -1;
    }

    ListedMidiDevices* devices = nullptr;
    juce::ColourGradient gradient;
    std::unique_ptr<KXSettingsPanel> panel;
};
} // namespace

TEST_F(Settings, EachBuildShowsItsOwnSectionsAndTabs)
{
    struct Case
    {
        Variant variant;
        const char* firstFrame;
        juce::StringArray tabs;
        bool deviceCombo, outputTrackCombo, inputsList;
        // The index of "Fixed Notes Outputs" in the list of tabs. It is 3 in the standalone build,
        // where "MIDI Inputs" comes first, and 2 in the plugins, which lack that tab.
        int lockTab;
    };
    const Case cases[] = {
        {Variant::Standalone,
         "Audio Device",
         {"MIDI Inputs", "Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs", "MIDI Import"},
         true,
         false,
         true,
         3},
        {Variant::HostedPlugin,
         "Plugin MIDI Output",
         {"Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs", "MIDI Import"},
         false,
         true,
         false,
         2},
        {Variant::OtherPlugin,
         "Plugin MIDI Output",
         {"Fixed Notes Inputs", "MIDI Outputs", "Fixed Notes Outputs", "MIDI Import"},
         false,
         false,
         false,
         2},
    };
    for (const auto& c : cases)
    {
        auto& p = make(c.variant);
        SCOPED_TRACE(c.firstFrame + juce::String(" ") + juce::String((int)c.variant));
        EXPECT_EQ(p.audioDeviceFrame->title, c.firstFrame);
        EXPECT_EQ(tabNames(*p.deviceTabs), c.tabs);
        // A control that a build does not have is a null pointer, not a hidden component, so code
        // using these members must check them first.
        EXPECT_EQ(p.audioDeviceCombo != nullptr, c.deviceCombo);
        EXPECT_EQ(p.midiOutputTrackCombo != nullptr, c.outputTrackCombo);
        EXPECT_EQ(p.midiInputsList != nullptr, c.inputsList);
        if (p.midiOutputTrackCombo != nullptr)
        {
            EXPECT_TRUE(p.midiOutputTrackCombo->isEnabled()) << "the only place that chooses it";
            EXPECT_EQ(p.midiOutputTrackCombo->getNumItems(), 9);
        }
        // "Lock MIDI Outputs" only on "Fixed Notes Outputs".
        for (int tab = 0; tab < p.deviceTabs->getNumTabs(); ++tab)
        {
            // Visits each tab in turn, so the button is shown to disappear again as well as to
            // appear.
            p.deviceTabs->setCurrentTabIndex(tab);
            EXPECT_EQ(p.lockMidiOutputsButton->isVisible(), tab == c.lockTab) << tab;
        }
        EXPECT_EQ(tabNames(*p.groupTabs), juce::StringArray("Linear Group", "Choke Groups"));
        EXPECT_TRUE(p.midiMappingsFrame->hasResetButton);
        EXPECT_FALSE(p.libraryPathFrame->hasResetButton);
    }
}

TEST_F(Settings, MappingCombosAssignRemoveAndMoveControllersAndNotes)
{
    auto& p = make(Variant::OtherPlugin);
    auto& learn = model().getMidiLearnManager();
    const int generate = 0, complexity = targetNamed("Complexity"), solo = targetNamed("Track Solo 1");
    ASSERT_GE(complexity, 0);
    ASSERT_GE(solo, 0);

    struct Step
    {
        const char* what;
        int target;
        bool key;
        int itemIndex;
        // The controller expected for each target after the step. It can name two targets, because
        // moving a controller also changes the row it came from.
        std::vector<std::pair<int, int>> expectCC; // target -> ccNumber
    };
    // The steps build on each other and must keep their order. Item 0 is "-", so controller n is
    // item n + 1: item 13 is CC12 and item 8 is CC7. A target without a controller reads 255. Each
    // controller has one owner, so giving CC7 to complexity takes it from generate.
    const Step steps[] = {
        {"CC12 on the generate button", generate, false, 13, {{generate, 12}}},
        {"'-' removes it", generate, false, 0, {{generate, 255}}},
        {"CC7 on generate", generate, false, 8, {{generate, 7}}},
        {"CC7 moves to complexity", complexity, false, 8, {{generate, 255}, {complexity, 7}}},
        {"CC7 moves back", generate, false, 8, {{generate, 7}, {complexity, 255}}},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        // The row is fetched again for each step, because the previous change may have refreshed
        // the list.
        auto& r = row<KXSettingsPanel::MidiMappingsListItem>(*p.midiMappingsList, s.target);
        ASSERT_TRUE(r.ccCombo.isVisible());
        EXPECT_EQ(r.ccCombo.getComponentID(), "CC" + juce::String(s.target));
        choose(r.ccCombo, s.itemIndex);
        for (auto [t, cc] : s.expectCC)
            EXPECT_EQ(learn.getMapping(t).ccNumber, cc) << t;
    }
    // The rows show the table after the change.
    EXPECT_EQ(row<KXSettingsPanel::MidiMappingsListItem>(*p.midiMappingsList, generate).ccCombo.getText(),
              "CC7");
    EXPECT_EQ(row<KXSettingsPanel::MidiMappingsListItem>(*p.midiMappingsList, complexity).ccCombo.getText(),
              "-");

    // Switching a row to KEY shows the note combo; the controller stays in the entry.
    auto& r = row<KXSettingsPanel::MidiMappingsListItem>(*p.midiMappingsList, solo);
    EXPECT_TRUE(r.toggleModeToggle.isVisible());
    EXPECT_TRUE(r.ccKeyToggle.isVisible());
    // Item 1 + 20 is CC20, after the "-" at index 0. This value is checked again further down,
    // once the row is on KEY.
    choose(r.ccCombo, 1 + 20);
    r.ccKeyToggle.triggerClick();
    runMessagesFor(10);
    EXPECT_FALSE(learn.getMapping(solo).isController);
    auto& keyRow = row<KXSettingsPanel::MidiMappingsListItem>(*p.midiMappingsList, solo);
    EXPECT_TRUE(keyRow.keyCombo.isVisible());
    EXPECT_FALSE(keyRow.ccCombo.isVisible());
    EXPECT_EQ(keyRow.keyCombo.getText(), "-");
    // Notes are offset by one like controllers: item 61 is note 60, shown as C3. The controller
    // set earlier is still 20, so a switch to KEY does not lose it.
    choose(keyRow.keyCombo, 61);
    EXPECT_EQ(learn.getMapping(solo).noteNumber, 60);
    EXPECT_EQ(learn.getMapping(solo).ccNumber, 20);
    EXPECT_EQ(keyRow.keyCombo.getText(), "C3");
    // "-" clears the note alone; the entry itself stays on KEY.
    choose(keyRow.keyCombo, 0);
    EXPECT_EQ(learn.getMapping(solo).noteNumber, KXMidiLearnManager::unassigned);

    // Continuous controls map to a controller only.
    auto& volume =
        row<KXSettingsPanel::MidiMappingsListItem>(*p.midiMappingsList, targetNamed("Volume Track 1"));
    // A volume needs a range of values, which a note does not offer, so both the CC/KEY switch and
    // the toggle-mode switch are hidden.
    EXPECT_FALSE(volume.ccKeyToggle.isVisible());
    EXPECT_FALSE(volume.toggleModeToggle.isVisible());
    EXPECT_TRUE(volume.ccCombo.isVisible());

    // The section's reset clears every mapping.
    p.midiMappingsFrame->resetButton.triggerClick();
    runMessagesFor(10);
    EXPECT_EQ(learn.getMapping(generate).ccNumber, KXMidiLearnManager::unassigned);
}

TEST_F(Settings, OutputRowsListDevicesAndOpenThemWithoutTheCallbackLock)
{
    auto& p = make(Variant::OtherPlugin);
    auto& midi = model().getMidiManager();
    auto& r = row<KXSettingsPanel::MidiOutputsListItem>(*p.midiOutputsList, 2);
    // Labels count tracks from 1 and component IDs from 0, so row 2 is "T 3" but carries "OD2" and
    // "OC2".
    EXPECT_EQ(r.trackLabel.getText(), "T 3");
    EXPECT_EQ(r.deviceCombo.getComponentID(), "OD2");
    EXPECT_EQ(r.channelCombo.getComponentID(), "OC2");
    // Three listed outputs plus the "-" entry.
    ASSERT_EQ(r.deviceCombo.getNumItems(), 4);
    EXPECT_EQ(r.deviceCombo.getText(), "-");

    // While a device opens, another thread can take the callback lock: nothing holds it meanwhile.
    bool lockWasFree = false;
    devices->onOpen = [&]
    {
        auto* lock = model().getCallbackLock();
        ASSERT_NE(lock, nullptr);
        // The attempt has to come from a second thread. The callback lock is re-entrant, so the
        // opening thread could enter it again even while holding it, and the test would prove
        // nothing. std::launch::async forces that thread, and get() waits for its answer while the
        // device is still being opened.
        lockWasFree = std::async(std::launch::async,
                                 [lock]
                                 {
                                     // tryEnter returns at once, where enter would hang the test
                                     // if the lock were held. A lock that was obtained is released
                                     // on the same thread.
                                     const bool got = lock->tryEnter();
                                     if (got)
                                         lock->exit();
                                     return got;
                                 })
                          .get();
    };
    // Index 0 is "-" and index 1 the first "Synth", so index 2 must store id-synth-b.
    choose(r.deviceCombo, 2); // the second "Synth"
    EXPECT_TRUE(lockWasFree);
    EXPECT_EQ(midi.trackOutputs[2].deviceIdentifier, "id-synth-b");
    // The selection is rebuilt from the stored device. Matching by name alone would stop at the
    // first "Synth", index 1.
    p.refreshFromModel();
    auto& again = row<KXSettingsPanel::MidiOutputsListItem>(*p.midiOutputsList, 2);
    EXPECT_EQ(again.deviceCombo.getSelectedItemIndex(), 2) << "the device with the same name and identifier";

    // This combo has no "-" or OMNI entry in front, so index 15 is channel 16.
    choose(again.channelCombo, 15);
    EXPECT_EQ(midi.trackOutputs[2].channel.load(), 16);
    choose(again.deviceCombo, 0);
    EXPECT_EQ(midi.trackOutputs[2].deviceName, "");
}

TEST_F(Settings, FixedNoteRowsWriteEveryPitchInOneUndoStep)
{
    auto& p = make(Variant::OtherPlugin);
    p.deviceTabs->setCurrentTabIndex(p.fixedNotesOutputsTab());
    auto& track = *model().getTrack(1);
    // The fixed note is set to 64 before the row is switched on, so the toggle has a value to
    // write to the steps.
    track.getDice().setFixedValueStepper(KXSequencerMode::Pitch, 64, false, false, false);
    runMessagesFor(10);
    auto& r = row<KXSettingsPanel::FixedNoteItem>(*p.fixedNotesOutputList, 1);
    // Note names take 60 as C3, which makes 64 E3.
    EXPECT_EQ(r.noteStepper.slider->getTextFromValue(r.noteStepper.slider->getValue()), "E3");
    EXPECT_EQ(r.trackLabel.findColour(juce::Label::textColourId), juce::Colour(0xff9398b7))
        << "dim while off";

    startCountingUndoSteps();
    // The toggle is tried with the output lock on. The flag lives on the model, not on the row,
    // and is put back at the end of the test.
    model().lockMidiOutputNotes = true;
    r.activeToggle.triggerClick();
    runMessagesFor(10);
    EXPECT_EQ(newUndoSteps(), 1);
    // All steps get the fixed pitch from one toggle, and the single undo step counted above covers
    // them together.
    for (uint8_t s = 0; s < NumSteps; ++s)
        ASSERT_EQ(track.getStep(s).pitch, 64) << (int)s;
    auto& lit = row<KXSettingsPanel::FixedNoteItem>(*p.fixedNotesOutputList, 1);
    EXPECT_EQ(lit.trackLabel.findColour(juce::Label::textColourId), juce::Colour(0xffebebeb));

    // The arrows and a typed name move the note, each one step; they stop at the ends.
    lit.noteStepper.incrementButton->triggerClick();
    runMessagesFor(10);
    // Again 1 and not 2, so the count covers only what happened since the previous check.
    EXPECT_EQ(newUndoSteps(), 1);
    EXPECT_EQ(track.getDice().getFixedValue(KXSequencerMode::Pitch), 65);
    // One step stands for the rest here: moving the fixed note rewrites the steps while the row is
    // on.
    EXPECT_EQ(track.getStep(5).pitch, 65);
    lit.noteStepper.slider->setValue(127, juce::sendNotificationSync);
    // 127 is 10 * 12 + 7. Octaves start at -2, so the tenth is 8 and the seventh semitone above C
    // is G.
    EXPECT_EQ(lit.noteStepper.slider->getTextFromValue(127), "G8");
    // Setting the slider to 127 was a change of its own, so counting restarts before the click at
    // the top of the range.
    startCountingUndoSteps();
    lit.noteStepper.incrementButton->triggerClick();
    runMessagesFor(10);
    EXPECT_EQ(newUndoSteps(), 0);
    // Typed text may be a note name in either case or a plain number, and all three forms give 60.
    EXPECT_EQ(lit.noteStepper.slider->getValueFromText("C3"), 60.0);
    EXPECT_EQ(lit.noteStepper.slider->getValueFromText("60"), 60.0);
    EXPECT_EQ(lit.noteStepper.slider->getValueFromText("c3"), 60.0);
    model().lockMidiOutputNotes = false;
}

TEST_F(Settings, PerformanceImportAndGroupRowsStoreWhatTheyShow)
{
    auto& p = make(Variant::OtherPlugin);
    auto& midi = model().getMidiManager();

    auto& perf = row<KXSettingsPanel::PerformanceListItem>(*p.performanceList, 2);
    choose(perf.channelCombo, 0);
    // Here index and channel are the same number, because entry 0 is OMNI. The channel combo of an
    // output row has no such entry and is off by one.
    EXPECT_EQ(midi.performanceChannels[2].load(), 0) << "OMNI";
    choose(perf.channelCombo, 16);
    EXPECT_EQ(midi.performanceChannels[2].load(), 16);
    choose(perf.rootCombo, 0);
    // The octave is stored as the index, counted up from C-2. Index 5 is C3, which fits note 60 =
    // 5 * 12.
    EXPECT_EQ(midi.performanceOctaves[2].load(), 0);
    EXPECT_EQ(perf.rootCombo.getItemText(0), "C-2");
    EXPECT_EQ(perf.rootCombo.getItemText(5), "C3");
    EXPECT_EQ(KXSettingsPanel::PerformanceListItem::nameOf(3), "REMIXES 2");

    auto& import = row<KXSettingsPanel::MidiImportListItem>(*p.midiImportList, 4);
    EXPECT_EQ(import.trackLabel.getText(), "Track 5");
    import.noteStepper.slider->setValue(import.noteStepper.slider->getValueFromText("C0"),
                                        juce::sendNotificationSync);
    // C0 lies two octaves above the lowest C, C-2, which is note 0, so it is stored as 2 * 12 =
    // 24.
    EXPECT_EQ(midi.midiImportNotes[4].load(), 24);

    struct Group
    {
        int tab;
        std::function<void()> set;
        std::function<bool()> cleared;
        std::function<bool()> otherKept;
    };
    auto& t3 = *model().getTrack(2);
    auto& choke = row<KXSettingsPanel::ChokeGroupItem>(*p.chokeGroupList, 2);
    // The index is the group's number, and 0 is "-", no group.
    choose(choke.groupCombo, 3);
    EXPECT_EQ(t3.getChokeGroup(), 3);
    auto& linear = row<KXSettingsPanel::LinearGroupItem>(*p.linearGroupList, 2);
    linear.activeToggle.triggerClick();
    runMessagesFor(10);
    EXPECT_TRUE(t3.isLinearGroup());
    // The next track is checked as well, so a row that wrote to its neighbour would be caught.
    EXPECT_FALSE(model().getTrack(3)->isLinearGroup());
    // The two kinds of group are independent: joining the linear group leaves choke group 3 in
    // place.
    EXPECT_EQ(row<KXSettingsPanel::ChokeGroupItem>(*p.chokeGroupList, 2).groupCombo.getText(), "3");

    // The reset clears only the group kind on show.
    p.groupTabs->setCurrentTabIndex(0);
    // One reset button serves both tabs and acts on the tab in front, so the tab has to be chosen
    // before the click.
    p.groupsResetButton->triggerClick();
    runMessagesFor(10);
    EXPECT_FALSE(t3.isLinearGroup());
    EXPECT_EQ(t3.getChokeGroup(), 3);
    p.groupTabs->setCurrentTabIndex(1);
    p.groupsResetButton->triggerClick();
    runMessagesFor(10);
    EXPECT_EQ(t3.getChokeGroup(), 0);
    EXPECT_EQ(row<KXSettingsPanel::ChokeGroupItem>(*p.chokeGroupList, 2).groupCombo.getText(), "-");
}

TEST_F(Settings, TheAudioDeviceListComesFromTheDeviceTypesInBlocksOf48)
{
    juce::StringArray many;
    // Fifty outputs are more than one block of IDs holds, so the list has to be cut off.
    for (int i = 1; i <= 50; ++i)
        many.add("Out " + juce::String(i));
    juce::AudioDeviceManager audio;
    audio.addAudioDeviceType(std::make_unique<ListedDeviceType>("Fake A", many));
    audio.addAudioDeviceType(
        std::make_unique<ListedDeviceType>("Fake B", juce::StringArray("Speakers", "Phones")));

    auto& p = make(Variant::Standalone);
    p.setAudioDevices(nullptr, &audio, nullptr);
    p.updateAudioDeviceList();
    auto& combo = *p.audioDeviceCombo;
    EXPECT_EQ(p.deviceTypeNames, juce::StringArray("Fake A", "Fake B"));
    // The first type shows 47 outputs, with IDs 1 to 47, and "Out 48" to "Out 50" are left out. If
    // they were not, their IDs would run into the block of the second type, which begins at 49.
    EXPECT_EQ(combo.getNumItems(), 47 + 2);
    EXPECT_EQ(combo.getItemId(0), 1);
    EXPECT_EQ(combo.getItemId(46), 47);
    EXPECT_EQ(combo.getItemText(46), "Out 47");
    EXPECT_EQ(combo.getItemId(47), 49) << "the second type's block starts at 48 + 1";
    EXPECT_EQ(combo.getItemText(48), "Phones");
    // A combo box reports 0 when nothing is selected, which is why no item may use 0 as its ID.
    EXPECT_EQ(combo.getSelectedId(), 0) << "no device open, nothing selected";
}

TEST_F(Settings, WithoutAnOpenOutputTheDeviceBoxSaysSoInWords)
{
    struct Case
    {
        const char* what;
        juce::StringArray names;
        const char* shown;
        int items;
    };
    const Case cases[] = {
        {"outputs listed, none open", juce::StringArray("Speakers", "Phones"),
         KXSettingsPanel::noAudioOutputOpen, 2},
        {"no output anywhere", juce::StringArray(), KXSettingsPanel::noAudioOutputFound, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::AudioDeviceManager audio;
        audio.addAudioDeviceType(std::make_unique<ListedDeviceType>("Fake", c.names));
        auto& p = make(Variant::Standalone);
        p.setAudioDevices(nullptr, &audio, nullptr);
        p.updateAudioDeviceList();
        auto& combo = *p.audioDeviceCombo;
        // The manager was given a device type but no device was opened. The case is only
        // meaningful while that holds, so it is an assertion.
        ASSERT_EQ(audio.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ(combo.getNumItems(), c.items);
        EXPECT_EQ(combo.getSelectedId(), 0);
        // Two different texts are in play: this one depends on whether outputs are listed, while
        // the next one, for an empty list, is the same in both cases.
        EXPECT_EQ(combo.getTextWhenNothingSelected(), c.shown);
        EXPECT_EQ(combo.getTextWhenNoChoicesAvailable(), KXSettingsPanel::noAudioOutputFound);
        // Not a menu of headings alone: with nothing to list, the menu holds the words.
        juce::PopupMenu::MenuItemIterator it(*combo.getRootMenu());
        int headings = 0;
        // Counts the section headings in the menu. A type with outputs gets one, and a type
        // without outputs must get none, as a heading alone would keep the list from counting as
        // empty.
        while (it.next())
            headings += it.getItem().isSectionHeader ? 1 : 0;
        EXPECT_EQ(headings, c.items > 0 ? 1 : 0);
    }
}

TEST_F(Settings, ThePluginsMidiOutputTrackIsChosenOnItsOwnSection)
{
    auto& p = make(Variant::HostedPlugin);
    auto& midi = model().getMidiManager();
    auto& combo = *p.midiOutputTrackCombo;
    ASSERT_TRUE(combo.isEnabled());
    EXPECT_EQ(combo.getAlpha(), 1.0f) << "not drawn as greyed out";
    // The stored track number is used as the combo's index without an offset.
    EXPECT_EQ(combo.getSelectedItemIndex(), (int)midi.pluginMidiOutputTrack.load());

    // The first choice is 2 and the next goes back to 0, so the values are followed in both
    // directions; the last is the entry for all tracks.
    const int choices[] = {2, 0, KXMidiManager::allTracks};
    for (int index : choices)
    {
        combo.setSelectedItemIndex(index, juce::sendNotificationSync);
        EXPECT_EQ((int)midi.pluginMidiOutputTrack.load(), index);
    }
    // The page shows what the model holds when it opens again.
    midi.setPluginMidiOutputTrack(5);
    // The model was changed behind the page's back, so the combo shows it only after this refresh.
    // Track 5 counts from 0 and reads "Track 6".
    p.refreshFromModel();
    EXPECT_EQ(combo.getText(), "Track 6");
}

TEST_F(Settings, TheLibraryMustBeAnExistingFolderOutsideTheLibrary)
{
    const auto library = KXLibraryLocations::get().getLibraryFolder();
    ASSERT_TRUE(library.createDirectory());
    const auto elsewhere = home.getChildFile("Disk");
    // This folder already has the library's name, so it must be taken as it is and not get a
    // second folder of that name inside.
    const auto named = home.getChildFile("Other").getChildFile("Brevonix 4");
    const auto inside = library.getChildFile("Kicks");
    for (const auto& f : {elsewhere, named, inside})
        ASSERT_TRUE(f.createDirectory());
    const auto file = home.getChildFile("notes.txt");
    // The file really exists, so it is refused for being a file and not for being missing.
    ASSERT_TRUE(file.replaceWithText("x"));

    struct Case
    {
        const char* what;
        juce::URL chosen;
        // The folder the library would use, or nullopt where the choice is refused.
        std::optional<juce::File> expected;
    };
    const Case cases[] = {
        {"a folder gets the library's own folder", juce::URL(elsewhere),
         elsewhere.getChildFile("Brevonix 4")},
        {"a folder named as the library is used as it is", juce::URL(named), named},
        {"a file", juce::URL(file), std::nullopt},
        {"a missing folder", juce::URL(home.getChildFile("gone")), std::nullopt},
        {"a folder inside the library", juce::URL(inside), std::nullopt},
        {"the library's own child", juce::URL(library), std::nullopt},
        {"not a local file", juce::URL("https://example.invalid/lib"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KXSettingsPanel::libraryFolderFor(c.chosen, library), c.expected) << c.what;

    // A refused choice raises the error popup; a cancelled one changes nothing.
    auto& p = make(Variant::OtherPlugin);
    auto& popups = model().getPopupController();
    // Popups may be waiting already, so the checks compare with this number instead of with 0.
    const auto before = popups.getPendingPopups().size();
    // An empty URL stands for a cancelled file chooser.
    p.libraryLocationChosen(juce::URL());
    runMessagesFor(10);
    EXPECT_EQ(popups.getPendingPopups().size(), before);
    p.libraryLocationChosen(juce::URL(inside));
    runMessagesFor(10);
    ASSERT_EQ(popups.getPendingPopups().size(), before + 1);
    EXPECT_EQ(popups.getNewestPopup()->type, KXPopupType::libraryLocationError);
    // A refused folder must leave the library's location as it was.
    EXPECT_EQ(KXLibraryLocations::get().getLibraryFolder(), library);
}

TEST_F(Settings, TheFontSizeSelectorShowsTheStoredSettingAndSavesAChoice)
{
    auto& settings = KXAppSettings::instance();
    // The settings object is shared by the whole test program, so the old value is kept here and
    // written back on the last line.
    const auto kept = settings.extraFontHeight;
    struct Case
    {
        int stored;
        int button;
    };
    // A stored value need not match a button exactly: 15 shows the same button as 10. Just one of
    // the three may be on for each value.
    for (const auto& c : std::vector<Case>{{0, 0}, {10, 1}, {15, 1}, {20, 2}})
    {
        settings.extraFontHeight = c.stored;
        KXFontSizeSelector selector;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(selector.buttons[(size_t)i]->getToggleState(), i == c.button) << c.stored;
    }
    EXPECT_EQ(KXFontSizeSelector().buttons[1]->getButtonText(), "+10%");

    // A choice is stored and every component of the window is laid out again.
    struct Counting : juce::Component
    {
        void resized() override { ++layouts; }
        int layouts = 0;
    };
    juce::Component top;
    Counting outer, inner;
    KXFontSizeSelector selector;
    // addChildComponent does not make a child visible, so this also shows that hidden components
    // are laid out again.
    top.addChildComponent(outer);
    outer.addChildComponent(inner);
    top.addChildComponent(selector);
    selector.buttons[2]->triggerClick();
    runMessagesFor(10);
    EXPECT_EQ(settings.extraFontHeight, 20);
    // Exactly one layout each: the choice must reach the nested component, but not lay it out
    // twice.
    EXPECT_EQ(outer.layouts, 1);
    EXPECT_EQ(inner.layouts, 1);
    settings.extraFontHeight = kept;
}

// The ring around the chosen size slides over in ten ticks on the editor's animator, lands exactly on
// the new button, and a relayout during the slide moves only its goal. Without an editor it jumps.
TEST_F(Settings, TheFontSizeRingSlidesToTheChosenButton)
{
    auto& settings = KXAppSettings::instance();
    const auto kept = settings.extraFontHeight;
    // Set before the editor opens, because the selector reads the setting when it is built and the
    // ring has to start on button 0.
    settings.extraFontHeight = 0;
    auto& editor = openEditor();
    auto& selector = *editor.settingsPanel->fontSizeSelector;
    ASSERT_GT(selector.getWidth(), 100);
    const int from = selector.buttons[0]->getBounds().getCentreX();
    const int to = selector.buttons[2]->getBounds().getCentreX();
    ASSERT_EQ(selector.getHighlightX(), from);

    // Sets the button without its handler, so that the direct call to select() below is the only
    // thing that starts the slide.
    selector.buttons[2]->setToggleState(true, juce::dontSendNotification);
    selector.select(2);
    EXPECT_EQ(selector.getHighlightX(), from) << "the relayout of the click does not jump it";
    EXPECT_EQ(selector.getHighlightTarget(), to);
    EXPECT_TRUE(editor.getAnimator().isAnimating(&selector));
    // Whole pixels, so the division may lose some. For a distance of 127 the step is 12 and nine
    // ticks cover 108; the tenth has to make up the remaining 19 to end exactly on the button.
    const int step = (to - from) / KXFontSizeSelector::slideTicks;
    // Runs ticks 1 to 9. slideStep returns true while there is more to come and false on the tick
    // that arrives.
    for (int tick = 1; tick < KXFontSizeSelector::slideTicks; ++tick)
    {
        EXPECT_TRUE(selector.slideStep());
        EXPECT_EQ(selector.getHighlightX(), from + tick * step) << tick;
    }
    // A layout in the middle of the slide must leave the ring at its ninth position; a jump to the
    // goal here would make the last tick pointless.
    selector.resized();
    EXPECT_EQ(selector.getHighlightX(), from + 9 * step) << "a layout keeps the slide going";
    EXPECT_FALSE(selector.slideStep());
    EXPECT_EQ(selector.getHighlightX(), to);
    EXPECT_FALSE(selector.slideStep()) << "done";

    // This selector has no editor above it and so no animator. select() must put the ring on the
    // button at once, since nothing would ever move it there.
    KXFontSizeSelector alone;
    alone.setBounds(0, 0, 300, 30);
    alone.buttons[0]->setToggleState(true, juce::dontSendNotification);
    alone.select(0);
    EXPECT_EQ(alone.getHighlightX(), alone.buttons[0]->getBounds().getCentreX());
    settings.extraFontHeight = kept;
    // The editor is still open and was laid out for the larger font, so it is laid out again once
    // the old setting is back.
    KXFontSizeSelector::relayoutTree(editor);
}

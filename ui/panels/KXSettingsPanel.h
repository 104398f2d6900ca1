#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>
#include <optional>

#include "state/KXManager.h"
#include "ui/controls/KXExtraPanelButtonLAF.h"
#include "ui/panels/KXFontSizeSelector.h"
#include "ui/panels/KXSettingsLooks.h"
#include "ui/panels/KXSettingsWidgets.h"

class KXStandaloneHolder;

// The settings page: the audio device (standalone) or the track whose notes reach the host (plug-in),
// the MIDI controller channel and the table of MIDI mappings, MIDI input devices, fixed-note inputs
// and outputs, each track's MIDI output device and channel, the MIDI-file import map, linear and
// choke groups, panic, the sample-library location, the autosave of remix edits and the font size.
// It holds no setting of its own: every control reads the model, the MIDI managers, the application
// settings or the sample library, and every action calls one of their operations. Message thread.
class KXSettingsPanel : public juce::Component,
                        public juce::ComboBox::Listener,
                        private KXMidiManager::Listener,
                        private KXDice::Listener,
                        private KXManager::Listener
{
public:
    // Which build the page is in: the standalone application, a plug-in whose host receives the
    // tracks' MIDI (VST, VST3, AUv3, AAX) or another plug-in.
    enum class Variant
    {
        Standalone,
        HostedPlugin,
        OtherPlugin
    };
    static Variant currentVariant();

    class SectionFrame;
    class MidiOutputsListModel;
    class MidiOutputsListItem;
    class MidiInputsListModel;
    class KXFixedNotesOutputListModel;
    class FixedNoteItem;
    class KXPerformanceListModel;
    class PerformanceListItem;
    class MidiImportListModel;
    class MidiImportListItem;
    class MidiMappingsListModel;
    class MidiMappingsListItem;
    class KXLinearGroupListModel;
    class LinearGroupItem;
    class KXChokeGroupListModel;
    class ChokeGroupItem;

    KXSettingsPanel(KXManager& manager, const juce::ColourGradient& backgroundGradient,
                    Variant variant = currentVariant());
    ~KXSettingsPanel() override;

    // The standalone application's holder hands over its devices once it has made the editor; the
    // audio device list and the MIDI inputs tab use them.
    void setAudioDevices(KXStandaloneHolder* holder, juce::AudioDeviceManager* devices,
                         juce::AudioProcessorPlayer* player);

    // Each opening of the page: the standalone's audio devices, then every control from the model.
    // With no output open the device box says so in words.
    void updateAudioDeviceList();
    static constexpr const char* noAudioOutputOpen = "No audio output open";
    static constexpr const char* noAudioOutputFound = "No audio output found";
    void refreshFromModel();

    void paint(juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged(juce::ComboBox*) override;

    // A folder chosen for the sample library (the chooser's result): a local, existing folder outside
    // the current library. "Brevonix 4" is used as it is, any other folder gets that child. Nothing
    // for an empty (cancelled) result; the popup for anything else that cannot be a library.
    void libraryLocationChosen(const juce::URL& result);
    // The library folder a chosen location gives, or nothing when it cannot hold the library.
    static std::optional<juce::File> libraryFolderFor(const juce::URL& chosen,
                                                      const juce::File& currentLibrary);

    // The fixed-notes-outputs tab index of this build.
    int fixedNotesOutputsTab() const { return variant == Variant::Standalone ? 3 : 2; }
    Variant getVariant() const { return variant; }
    KXManager& getManager() { return manager; }
    KXMidiManager& getMidiManager() { return *midiManager; }
    KXMidiLearnManager& getMidiLearnManager() { return *midiLearnManager; }
    KXMidiMappingComboLAF& getMappingComboLook() { return mappingComboLook; }
    juce::AudioDeviceManager* getDeviceManager() const { return deviceManager; }
    juce::AudioProcessorPlayer* getPlayer() const { return player; }

private:
    const Variant variant;
    KXComboBoxLAF comboLook;
    KXMidiMappingComboLAF mappingComboLook;
    KXMidiDevicesTabsLAF tabsLook;
    KXExtraPanelButtonLAF lockButtonLook;

    std::unique_ptr<MidiOutputsListModel> midiOutputsModel;
    std::unique_ptr<KXFixedNotesOutputListModel> fixedNotesOutputModel;
    std::unique_ptr<MidiInputsListModel> midiInputsModel;
    std::unique_ptr<MidiMappingsListModel> midiMappingsModel;
    std::unique_ptr<KXLinearGroupListModel> linearGroupModel;
    std::unique_ptr<KXChokeGroupListModel> chokeGroupModel;
    std::unique_ptr<KXPerformanceListModel> performanceModel;
    std::unique_ptr<MidiImportListModel> midiImportModel;

    KXTextOnlyButtonLAF resetButtonLook; // the look of "Reset" and "Panic"

    KXManager& manager;
    KXStandaloneHolder* standaloneHolder = nullptr;
    KXMidiManager* midiManager;
    KXMidiLearnManager* midiLearnManager;
    juce::AudioDeviceManager* deviceManager = nullptr;
    juce::AudioProcessorPlayer* player = nullptr;

public:
    std::unique_ptr<juce::ComboBox> audioDeviceCombo;     // standalone only
    std::unique_ptr<juce::ComboBox> midiOutputTrackCombo; // hosted plug-in only
    std::unique_ptr<juce::ComboBox> midiCCChannelCombo;
    std::unique_ptr<KXTabComponent> deviceTabs;
    std::unique_ptr<KXTabComponent> groupTabs;
    std::unique_ptr<juce::TextButton> groupsResetButton;
    std::unique_ptr<juce::ListBox> midiInputsList; // standalone only
    std::unique_ptr<juce::ListBox> performanceList;
    std::unique_ptr<juce::ListBox> midiImportList;
    std::unique_ptr<juce::ListBox> midiOutputsList;
    std::unique_ptr<juce::ListBox> fixedNotesOutputList;
    std::unique_ptr<juce::TextButton> panicButton;
    std::unique_ptr<SectionFrame> deviceTabsFrame, audioDeviceFrame, midiCCChannelFrame, libraryPathFrame;
    std::unique_ptr<juce::ListBox> midiMappingsList;
    std::unique_ptr<SectionFrame> midiMappingsFrame;
    std::unique_ptr<juce::ListBox> linearGroupList;
    std::unique_ptr<SectionFrame> groupsFrame;
    std::unique_ptr<juce::ListBox> chokeGroupList;
    std::unique_ptr<juce::TextButton> lockMidiOutputsButton;

    juce::StringArray deviceTypeNames;

    std::unique_ptr<KXDrawableButton> autosaveButton;
    std::unique_ptr<KXFontSizeSelector> fontSizeSelector;
    std::unique_ptr<juce::TextEditor> libraryPathEditor;
    std::unique_ptr<KXTextButton> libraryLocationButton;

private:
    std::unique_ptr<juce::FileChooser> libraryChooser;
    const juce::ColourGradient& backgroundGradient;

    std::unique_ptr<juce::ListBox> makeList(const juce::String& name, juce::ListBoxModel* model);
    std::unique_ptr<juce::ComboBox> makeCombo();
    void showLockButtonFor(int tab);
    void resetGroups();
    void resetMappings();
    void chooseLibraryLocation();

    // KXMidiManager::Listener
    void midiInputsChanged() override;
    void midiOutputsChanged() override;
    void midiStateLoaded() override;
    // KXDice::Listener
    void fixedValueActiveChanged(uint8_t track, KXSequencerMode lane, bool active,
                                 bool fromNoteList) override;
    void fixedValueStepperChanged(uint8_t track, KXSequencerMode lane, int32_t value,
                                  bool fromNoteList) override;
    // KXManager::Listener
    void lockMidiOutputNotesChanged(bool on) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXSettingsPanel)
};

// A titled box of the settings page: a dark rounded body with a header band carrying the title and,
// optionally, a text-only reset button at its right. Sizes follow the page's height.
class KXSettingsPanel::SectionFrame : public juce::Component
{
public:
    using ResetButtonLAF = KXTextOnlyButtonLAF;

    SectionFrame(juce::String title, bool hasResetButton);
    ~SectionFrame() override;
    void paint(juce::Graphics&) override;
    void resized() override;

    juce::String title;
    const bool hasResetButton;
    juce::TextButton resetButton{"Reset"};
    ResetButtonLAF resetButtonLookAndFeel;

private:
    float pageHeight() const;
};

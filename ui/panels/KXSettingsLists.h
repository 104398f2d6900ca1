#pragma once

// The list models and row components of the settings page. Every model's refreshComponentForRow
// reuses a row of its own class, builds one for a row inside the count, deletes one past the count,
// and then refreshes the row's values and binds its callbacks, so that updateContent refreshes every
// visible row in place.
#include "ui/panels/KXSettingsPanel.h"

//==============================================================================
// MIDI outputs: one row per track choosing the output device and channel.
class KXSettingsPanel::MidiOutputsListItem : public juce::Component
{
public:
    explicit MidiOutputsListItem(KXSettingsPanel& panel);
    ~MidiOutputsListItem() override;
    void resized() override;
    void refresh(int row);

    KXSettingsPanel& panel;
    juce::Label trackLabel;
    juce::ComboBox deviceCombo, channelCombo;
};

class KXSettingsPanel::MidiOutputsListModel : public juce::ListBoxModel
{
public:
    explicit MidiOutputsListModel(KXSettingsPanel* p) : settingsPanel(p) {}
    int getNumRows() override { return NumTracks; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    KXSettingsPanel* settingsPanel;
};

//==============================================================================
// MIDI inputs (standalone): one painted row per input device, clicked to switch it on or off.
class KXSettingsPanel::MidiInputsListModel : public juce::ListBoxModel
{
public:
    MidiInputsListModel(KXSettingsPanel* p, KXMidiManager* m) : settingsPanel(p), midiManager(m) {}
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    // Switches an input device on or off, with the player as its only callback while it is on.
    void toggle(int row);
    bool isEnabled(int row) const;

    KXSettingsPanel* settingsPanel;
    KXMidiManager* midiManager;
};

//==============================================================================
// Fixed notes outputs: per track, the fixed pitch of every step.
class KXSettingsPanel::FixedNoteItem : public juce::Component
{
public:
    FixedNoteItem();
    void resized() override;

    juce::Label trackLabel, captionLabel;
    KXActiveToggle activeToggle;
    KXSimpleStepper noteStepper;
    bool dragging = false;
};

class KXSettingsPanel::KXFixedNotesOutputListModel : public juce::ListBoxModel
{
public:
    explicit KXFixedNotesOutputListModel(KXSettingsPanel* p) : settingsPanel(p) {}
    int getNumRows() override { return NumTracks; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int, const juce::MouseEvent&) override {}

    KXSettingsPanel* settingsPanel;
};

//==============================================================================
// Fixed notes inputs: the channel and root octave of each of the four performance octaves.
class KXSettingsPanel::PerformanceListItem : public juce::Component
{
public:
    explicit PerformanceListItem(uint8_t row);
    ~PerformanceListItem() override;
    void paint(juce::Graphics&) override;
    void resized() override;

    static juce::String nameOf(int row);

    const uint8_t row;
    juce::ComboBox channelCombo, rootCombo;
    KXComboBoxLAF comboLookAndFeel;
};

class KXSettingsPanel::KXPerformanceListModel : public juce::ListBoxModel
{
public:
    explicit KXPerformanceListModel(KXSettingsPanel* p) : settingsPanel(p) {}
    int getNumRows() override { return KXMidiManager::numPerformanceRows; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int, const juce::MouseEvent&) override {}

    KXSettingsPanel* settingsPanel;
};

//==============================================================================
// MIDI import: which note of an imported file lands on each track.
class KXSettingsPanel::MidiImportListItem : public juce::Component
{
public:
    MidiImportListItem();
    void resized() override;

    juce::Label trackLabel, captionLabel;
    KXSimpleStepper noteStepper;
};

class KXSettingsPanel::MidiImportListModel : public juce::ListBoxModel
{
public:
    explicit MidiImportListModel(KXSettingsPanel* p) : settingsPanel(p) {}
    int getNumRows() override { return NumTracks; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void listBoxItemClicked(int, const juce::MouseEvent&) override {}

    KXSettingsPanel* settingsPanel;
};

//==============================================================================
// MIDI CC mappings: one row per learnable control.
class KXSettingsPanel::MidiMappingsListItem : public juce::Component
{
public:
    explicit MidiMappingsListItem(KXSettingsPanel& panel);
    ~MidiMappingsListItem() override;
    void resized() override;
    void refresh(int row);

    // Which switches a control's row shows, by the control's name.
    static bool isContinuous(const juce::String& name);
    static bool hasToggleMode(const juce::String& name);

    KXSettingsPanel& panel;
    bool showsCCCombo = true;
    juce::Label nameLabel;
    juce::ComboBox ccCombo, keyCombo;
    KXMidiToggle ccKeyToggle{"CC", "KEY"};
    KXMidiToggle toggleModeToggle{"TOGGLE", "BUTTON"};
};

class KXSettingsPanel::MidiMappingsListModel : public juce::ListBoxModel
{
public:
    explicit MidiMappingsListModel(KXSettingsPanel* p) : settingsPanel(p) {}
    int getNumRows() override { return KXMidiLearnManager::numTargets; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    KXSettingsPanel* settingsPanel;
};

//==============================================================================
// Linear group: an ON/OFF switch per track.
class KXSettingsPanel::LinearGroupItem : public juce::Component
{
public:
    LinearGroupItem();
    void resized() override;

    juce::Label trackLabel;
    KXActiveToggle activeToggle;
};

class KXSettingsPanel::KXLinearGroupListModel : public juce::ListBoxModel
{
public:
    explicit KXLinearGroupListModel(KXSettingsPanel* p) : settingsPanel(p) {}
    int getNumRows() override { return NumTracks; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    KXSettingsPanel* settingsPanel;
};

//==============================================================================
// Choke groups: "-" or 1 to 4 per track.
class KXSettingsPanel::ChokeGroupItem : public juce::Component
{
public:
    explicit ChokeGroupItem(KXSettingsPanel& panel);
    ~ChokeGroupItem() override;
    void resized() override;

    juce::Label trackLabel;
    juce::ComboBox groupCombo;
};

class KXSettingsPanel::KXChokeGroupListModel : public juce::ListBoxModel
{
public:
    explicit KXChokeGroupListModel(KXSettingsPanel* p) : settingsPanel(p) {}
    int getNumRows() override { return NumTracks; }
    void paintListBoxItem(int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

    KXSettingsPanel* settingsPanel;
};

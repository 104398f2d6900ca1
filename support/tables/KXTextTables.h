#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// Texts shared by the user interface, MIDI learn and the content library: tooltips, the component ids
// of learnable controls, the MIDI-learn target table, and file, folder and content names. Built during
// static initialisation, never written afterwards, read from any thread without a lock.

namespace kx
{
inline const juce::String ProductName{"Brevonix 4"};
inline const juce::String CompanyName{"Halvorsteen"};

//==============================================================================
// Tooltips
inline const juce::String AIButtonTooltip{
    "Enable or Disable the A.I.Randomization.While disabled Brevonix will generate patterns randomly and "
    "when enabled Brevonix will generate Patterns based on your selected genres(up to 3)"};
inline const juce::String UndoTooltip{"Undo"};
inline const juce::String ShowGenrePanelTooltip{"Show genre panel"};
inline const juce::String ComplexityTooltip{
    "This slider allows you to adjust the complexity of the pattern Brevonix will generate next. Moving it "
    "to the left will result in a simpler pattern with fewer notes, while shifting it to the right will "
    "create a busier, more complex pattern."};
inline const juce::String RetriggerTooltip{
    "Retrigger mode ensures that all play heads restart from step 1 whenever a new key is pressed, making "
    "it particularly useful for patterns with sequences of varying step lengths."};
inline const juce::String RandomizeAllStepsTooltip{"Randomize all steps"};
inline const juce::String RemixModeTooltip{
    "Remix mode. This will create a new variation of the currently loaded pattern each time you click on "
    "the main randomization button"};
inline const juce::String SmartModeTooltip{
    "SMART mode. This will create a new pattern based on your other presets that you have marked as SMART "
    "each time you click on the main randomization button"};
inline const juce::String RandomModeTooltip{
    "Full Random mode. This will generate a completely new pattern each time you click on the main "
    "randomization button"};
inline const juce::String TemporarilyRandomTooltip{
    "This will create a new pattern for as long as the button is pressed, then return to the previous "
    "state.This can be combined with the Full Random mode or the Remix mode."};
inline const juce::String InfinityTooltip{
    "Activating the infinity mode will cause a new pattern variation to be created each time the sequencer "
    "completes a loop.You can set the number of passes before a new variation is generated."};
inline const juce::String GenerationSelectionTooltip{
    "With these controls you can choose what Brevonix will generate for you next . A new pattern, a new set "
    "of sounds, or a pattern + sounds.This can be combined with our A.I.mode."};
inline const juce::String LaneDiceTooltip{
    "This randomizes all setting for the selected tab. The amount of randomization by default is determied "
    "by the main complexity slider, or can be set to custom value(s) from the controls inside the tab"};
inline const juce::String StepLocksTooltip{
    "Engaging the lock icon will allow you to select the steps that will be locked when a new pattern is "
    "generated.Reset will clear all locked steps."};
inline const juce::String LaneResetTooltip{"This resets to default all setting for the selected tab"};
inline const juce::String ResetAllTooltip{"This resets to default all setting for all tabs."};
inline const juce::String TransportModeTooltip{
    "These controls let you choose whether Brevonix will start and stop automatically along with your DAW "
    "or triggered manually from MIDI or your MIDI keyboard(Sequencers section on the bottom keyboard). You "
    "can trigger the whole engine or each sequencer individually."};
// The same in the standalone application, where there is no DAW: the application's own transport.
inline const juce::String TransportModeStandaloneTooltip{
    "These controls let you choose whether Brevonix will start and stop with this application's PLAY button "
    "(or the space bar) or be triggered manually from MIDI or your MIDI keyboard(Sequencers section on the "
    "bottom keyboard). You can trigger the whole engine or each sequencer individually."};
inline const juce::String RandomizeSamplesTooltip{"This will randomize all the loaded samples."};
inline const juce::String LockTrackTooltip{"Lock Track"};
inline const juce::String ClearTrackTooltip{"Clear Track"};
inline const juce::String CopyTrackTooltip{"Copy Track"};
inline const juce::String SwapTrackTooltip{"Swap Track"};
inline const juce::String MuteTrackTooltip{"Mute Track"};
inline const juce::String SoloTrackTooltip{"Solo Track"};
inline const juce::String FlamTooltip{
    "This activates the flam controls, allowing you to set a flam amount for each step."};
inline const juce::String CopyColumnsTooltip{
    "This enables copy/paste mode, allowing you to copy any section to another within the pattern once "
    "activated."};
inline const juce::String JoinNotesTooltip{
    "Activating this feature allows you to merge notes within a specific section. You can tap repeatedly "
    "to cycle through options for 1, 2, 3, or 4 notes."};
inline const juce::String SampleEditorTooltip{"This will open the audio editor for the selected sequencer"};
inline const juce::String MidiImportMapTooltip{
    "Here you can configure the MIDI mapping for importing MIDI files into the Brevonix sequencer. Assign "
    "each note from your MIDI file to its corresponding track in Brevonix. This mapping will be applied to "
    "all imported MIDI files until you modify this configuraiton."};

//==============================================================================
// Component ids of the controls MIDI learn can address; the overlay finds a control on screen by them.
namespace ControlId
{
inline const juce::String GlobalDice{"Global Dice"};
inline const juce::String InfinityOnOff{"Infinity On / Off"};
inline const juce::String InfinityStep{"Infinity Step"};
inline const juce::String ResetAll{"Reset All"};
inline const juce::String DiceRemixMode{"Dice Remix Mode"};
inline const juce::String DiceRandomMode{"Dice Random Mode"};
inline const juce::String Mixer{"Mixer"};
inline const juce::String TemporarilyRandom{"Temporarily Random"};
inline const juce::String ChangePerformanceMode{"Change performance mode"};
inline const juce::String Lock{"Lock"};
inline const juce::String ResetLock{"Reset Lock"};
inline const juce::String Complexity{"Complexity"};

inline const juce::String StepsEditor{"Steps Editor"};
inline const juce::String DensityEditor{"Density Editor"};
inline const juce::String PitchEditor{"Pitch Editor"};
inline const juce::String FlamEditor{"Flam Editor"};
inline const juce::String VolumeEditor{"Volume Editor"};
inline const juce::String PanEditor{"Pan Editor"};

inline const juce::String StepsDice{"Steps Dice"};
inline const juce::String StepsActive{"Steps Active"};
inline const juce::String StepsReset{"Steps Reset"};
inline const juce::String DensityDice{"Density Dice"};
inline const juce::String DensityActive{"Density Active"};
inline const juce::String DensityReset{"Density Reset"};
inline const juce::String DensityBypass{"Density Bypass"};
inline const juce::String PitchDice{"Pitch Dice"};
inline const juce::String PitchActive{"Pitch Active"};
inline const juce::String PitchReset{"Pitch Reset"};
inline const juce::String VolumeDice{"Volume Dice"};
inline const juce::String VolumeActive{"Volume Active"};
inline const juce::String VolumeReset{"Volume Reset"};
inline const juce::String PanDice{"Pan Dice"};
inline const juce::String PanActive{"Pan Active"};
inline const juce::String PanReset{"Pan Reset"};
inline const juce::String PanBypass{"Pan Bypass"};

inline const juce::String SelectAllTracks{"Select All Tracks"};
inline const juce::String RandomSample{"Random Sample"};
inline const juce::String SampleEditor{"Sample Editor"};
inline const juce::String Quantization{"Quantization"};
inline const juce::String ShiftLeft{"Shift Left"};
inline const juce::String ShiftRight{"Shift Right"};
inline const juce::String TrackDelay{"Track Delay"};
inline const juce::String Shuffle{"Shuffle"};
inline const juce::String TransposePitchDown{"Transpose Pitch Down"};
inline const juce::String TransposePitchUp{"Transpose Pitch Up"};
inline const juce::String FirstStep{"First Step"};
inline const juce::String LastStep{"Last Step"};
inline const juce::String ToggleCopyColumns{"Toggle Copy Columns"};

// Per-track prefixes; the id is the prefix followed by the track number 1..8 (perTrackControlId).
inline const juce::String SelectTrackPrefix{"Select Track "};
inline const juce::String TrackSoloPrefix{"Track Solo "};
inline const juce::String TrackMutePrefix{"Track Mute "};
inline const juce::String LockTrackPrefix{"Lock Track "};
inline const juce::String EraseTrackPrefix{"Erase Track "};
inline const juce::String PanTrackPrefix{"Pan Track "};
inline const juce::String VolumeTrackPrefix{"Volume Track "};

inline const juce::String VolumeMaster{"Volume Master "}; // the trailing blank is part of the id
inline const juce::String ResetMixer{"Reset Mixer"};

inline const juce::String StartSample{"Start Sample"};
inline const juce::String EndSample{"End Sample"};
inline const juce::String FilterActive{"Filter Active"};
inline const juce::String FilterFrequency{"Filter Frequency"};
inline const juce::String FilterResonance{"Filter Resonance"};
inline const juce::String FilterTypeLP{"Filter Type LP"};
inline const juce::String FilterTypeBP{"Filter Type BP"};
inline const juce::String FilterTypeHP{"Filter Type HP"};

inline const juce::String CueHold{"Cue Hold"};
inline const juce::String SoloHold{"Solo Hold"};
inline const juce::String SnapshotGenerate{"Snapshot Generate"};
inline const juce::String SnapshotClearAll{"Snapshot Clear All"};
inline const juce::String SnapshotHold{"Snapshot Hold"};
inline const juce::String PerformanceQuantization{"Performance Quantization"};
inline const juce::String PerformanceRetrigger{"Performance Retrigger"};

inline const juce::String NextPreset{"Next Preset"};
inline const juce::String PreviousPreset{"Previous Preset"};
} // namespace ControlId

// "Select Track " + 3 -> "Select Track 3"; trackNumber is 1-based.
juce::String perTrackControlId(const juce::String& prefix, int trackNumber);

//==============================================================================
// MIDI learn: row index = learn target stored in the mappings; the manager dispatches on controlId.
struct KXMidiLearnTarget
{
    uint16_t controlId = 0;
    juce::String name; // component id of the control, also its display name
};

constexpr int NumMidiLearnTargets = 119;

namespace detail
{
std::array<KXMidiLearnTarget, NumMidiLearnTargets> makeMidiLearnTargets();
juce::String makeLegacyTag(const char* suffix);
} // namespace detail

inline const std::array<KXMidiLearnTarget, NumMidiLearnTargets> MidiLearnTargets =
    detail::makeMidiLearnTargets();

//==============================================================================
// File and content constants
inline const juce::String PackFileExtension{"qzpack"}; // without the dot
inline const juce::String PresetFileExtension{".kxp"}; // with the dot, appended to a preset name
inline const juce::String FactoryPackName{"Brevonix 4 - Factory Soundset"};
inline const juce::String FactoryPackAuthor{CompanyName};
inline const juce::String EmptyPresetName{"Empty"};

// Root element names of the older product's XML presets and pack manifests (compared case-sensitively).
inline const juce::String LegacyPresetTag = detail::makeLegacyTag("_Preset");
inline const juce::String LegacyPackTag = detail::makeLegacyTag("_Pack");

// The factory sound set lies under this fixed path; the host serving it is a setting of the deliverable.
inline const juce::String FactoryContentPath{"/Brevonix_4/Brevonix+4+-+Factory+Soundset.qzpack"};

// The download address for a host setting such as "content.example.com" (an explicit scheme is kept,
// HTTPS is assumed otherwise). An empty host gives an empty URL: no download is possible.
juce::URL factoryContentUrl(const juce::String& host);

//==============================================================================
// Folder and file names. Per-user files lie in the application-data folder (ApplicationDataFolder.h).
inline const juce::String ProductFolderName{"Brevonix 4"};
inline const juce::String CompanyFolderName{CompanyName};

inline const juce::String SettingsFileName{"settings.kxb"};
inline const juce::String StandaloneStateFileName{"state.kxb"};
inline const juce::String MidiMappingsFileName{"MidiMappings.kxb"};
inline const juce::String SampleLibraryIndexFileName{"slibrary.kxb"};
inline const juce::String FactoryPackFileName{FactoryPackName + "." + PackFileExtension}; // download target

// The preset library: "Presets" in the application-data folder, holding these folders and its index.
inline const juce::String PresetsFolderName{"Presets"};
inline const juce::String FactoryPresetsFolderName{"Factory"};
inline const juce::String UserPresetsFolderName{"User"};
inline const juce::String ImportedPresetsFolderName{"Imported"};
inline const juce::String ImageCacheFolderName{"ImageCache"};
inline const juce::String PresetLibraryIndexFileName{"library.kxb"};

// Sub-folders of the sample library.
inline const juce::String FactorySamplesFolderName{"Factory Samples"};
inline const juce::String ImportedSamplesFolderName{"Imported Samples"};
inline const juce::String ExportedLoopsFolderName{"Exported Loops"};

// Entries of a content pack archive; the prefixes are followed by the entry's number.
inline const juce::String PackManifestFileName{"packV4.kxb"};
inline const juce::String LegacyPackManifestFileName{"pack.kxb"};
inline const juce::String PackPresetEntryPrefix{"_presets/p"};
inline const juce::String PackSampleEntryPrefix{"_samples/s"};

// File names of exports, as juce::Time::formatted patterns.
inline const juce::String ExportedLoopFileNameFormat{"loop_%Y-%m-%d_%H-%M-%S.wav"};
inline const juce::String ExportedMidiFileNameFormat{"seq_%Y-%m-%d_%H-%M.mid"};
} // namespace kx

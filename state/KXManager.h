#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include "engine/KXEngineHost.h"
#include "engine/track/KXTrack.h"
#include "library/KXPresetManager.h"
#include "library/KXSampleManager.h"
#include "midi/KXMidiLearnManager.h"
#include "midi/KXMidiManager.h"
#include "midi/KXPerformanceManager.h"
#include "state/KXActionManager.h"
#include "state/KXControlsManager.h"
#include "state/KXMidiFileImport.h"
#include "state/KXPopupController.h"
#include "support/KXTypes.h"
#include "support/ListenerList.h"
#include "support/RecursiveMutex.h"
#include "support/SamplePlayer.h"
#include "support/ThreadPool.h"

class KXOfflineProcessor;
class KXPlayhead;
class KXProcessor;

namespace vek
{
class Writer;
class Reader;
} // namespace vek

// The editing panel shown beside the sequencer.
enum class KXEditorPanel : uint8_t
{
    None = 0,
    VolumeMixer = 1,
    SampleEditor = 2
};

// The instrument model: owns the eight tracks, every manager and the instrument-wide settings.
// Every panel of the editor reaches the instrument through it, the tracks through KXEngineHost.
class KXManager : public KXEngineHost
{
public:
    // Notifications run on the message thread; a queued one hands over the value the model holds
    // when it is delivered.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void generationSelectionChanged(KXGenerationSelection) {}
        virtual void sequencerModeChanged(KXSequencerMode) {}
        virtual void flamViewActiveChanged(bool) {}
        // 0 all tracks, n track n - 1.
        virtual void selectedTrackChanged(uint8_t) {}
        virtual void wasRandomized() {}
        virtual void currentEditorPanelChanged(KXEditorPanel) {}
        // The open editor switches between its large and small size.
        virtual void editorSizeToggled() {}
        virtual void masterVolumeChanged(float) {}
        virtual void diceModeChanged(KXDiceMode) {}
        virtual void aiActiveChanged(bool) {}
        virtual void lockMidiOutputNotesChanged(bool) {}
        virtual void globalComplexityChanged(uint8_t) {}
        virtual void tracksSwapped(uint8_t, uint8_t) {}
    };

    // The "stateVersion" this program writes; documents of a later version are refused.
    static constexpr uint8_t stateVersion = 2;
    static constexpr int32_t pluginVersion = 0x00040009;

    // The model of a processor. Without a processor (tests, tools) nothing takes the callback lock.
    KXManager(KXProcessor* processor, KXPlayhead* transport);
    explicit KXManager(KXPlayhead& transport) : KXManager(nullptr, &transport) {}
    ~KXManager() override;

    KXProcessor* getProcessor() const { return processor; }
    KXPlayhead& getTransport() { return *playhead; }
    juce::ThreadPool& getPool() override { return *pool; }
    juce::AudioFormatManager& getFormats() { return *formatManager; }
    std::shared_ptr<juce::AudioFormatManager> getAudioFormats() override { return formatManager; }
    juce::AudioThumbnailCache& getThumbnailCache() override { return thumbnailCache; }
    KXPopupController& getPopupController() { return *popupController; }
    KXActionManager& getActionManager() { return actionManager; }
    KXPerformanceManager& getPerformanceManager() { return performanceManager; }
    KXMidiManager& getMidiManager() { return midiManager; }
    KXMidiLearnManager& getMidiLearnManager() { return midiLearnManager; }
    KXControlsManager& getControlsManager() { return controlsManager; }
    KXPresetManager& getPresetManager() { return *presetManager; }
    KXSampleManager& getSampleManager() { return *sampleManager; }
    vek::SamplePlayer& getSamplePlayer() { return samplePlayer; }
    KXOfflineProcessor& getOfflineProcessor() { return *offlineProcessor; }

    // Track 0..7, or nullptr outside that range.
    KXTrack* getTrack(int index) const override;
    std::array<std::unique_ptr<KXTrack>, NumTracks>& getTracks() { return tracks; }

    // True in the plug-in deliverables: the tracks' MIDI also reaches the host.
    bool hostReceivesTrackMidi() const;
    // The processor's callback lock, the model lock; null without a processor.
    const juce::CriticalSection* getCallbackLock() const;

    // What the tracks ask of the instrument.
    void addPopupMessage(KXPopupType type, const juce::String& text) override;
    bool hasHostParameters() const override;
    void setValueNotifyingHost(KXExposedParameterId id, float value) override;
    void randomize(uint8_t scope, bool aiActive, bool notify, std::optional<KXDiceMode> mode,
                   std::optional<KXGenerationSelection> selection) override;
    KXPatternPicker& getPatternPicker() override;
    bool getLockMidiOutputNotes() const override { return lockMidiOutputNotes.load(); }
    uint8_t getGlobalComplexityPercentage() const override { return globalComplexityPercentage.load(); }
    uint8_t getSelectedTrack() const override { return selectedTrack.load(); }
    KXDiceMode getDiceMode() const override { return diceMode.load(); }
    uint8_t getTrackChannel(int track) const override;
    bool isHoldCue() const override;
    juce::File getLibraryFolder() const override;

    void addListener(Listener* listener) { listeners.add(listener); }
    void removeListener(Listener* listener) { listeners.remove(listener); }

    // Instrument-wide settings. Each compares, stores, tells the host when the setting is a host
    // parameter and notifies once; none opens an undo step.
    void setMasterVolume(float volume, bool fromHost);
    // Host automation's master volume: stored without the lock and without notifying (any thread);
    // true when it changed. announceMasterVolume then tells the listeners (message thread).
    bool storeMasterVolumeFromHost(float volume)
    {
        if (masterVolume.load(std::memory_order_relaxed) == volume)
            return false;
        masterVolume.store(volume, std::memory_order_relaxed);
        return true;
    }
    void announceMasterVolume();
    void setGlobalComplexityPercentage(uint8_t percent, bool notify, bool fromHost);
    void setCurrentEditorPanel(KXEditorPanel panel);
    // Asks the open editor, if any, to switch between its two sizes; from any thread.
    void toggleEditorSize();
    void setLockMidiOutputNotes(bool on);
    void setSelectedTrack(uint8_t track);
    // Remix works on patterns only and the A.I. switch belongs to Random: both are kept in line.
    void setDiceMode(KXDiceMode mode);
    void setGenerationSelection(KXGenerationSelection selection);
    void setAiActive(bool on);
    // Always notifies; closes the flam view and any editing panel.
    void setSequencerMode(KXSequencerMode mode);
    void setFlamViewActive(bool on);
    void setLockStepsModeActive(bool on);
    // Resets the generator and the pattern of the selected tracks.
    void resetDiceAndTracks();
    // Gives every track whose sample is not locked another audio file of its sample's folder, then
    // notifies wasRandomized.
    void randomizeSamples();
    // Exchanges the tracks of slots a and b (0..7): pattern, sound and generator move, each slot
    // keeps its colour and icon, the selection follows the moved track. The caller brackets it as
    // one undo step.
    void swapTracks(uint8_t a, uint8_t b);

    // ---- Loop export and MIDI-file import (KXLoopExport.cpp, KXMidiFileImport.cpp)

    // Renders the loop (track 0) or track 1..8 into a stereo 24-bit WAV file on the offline renderer's
    // thread and returns at once; an empty file means a new name in the sample library's "Exported
    // Loops" folder. onFinished runs on the message thread once the file is in place; a failed write
    // is reported through the popup queue. False when no render started (nothing to render, or a
    // render runs already).
    bool exportAudio(uint8_t track, const juce::File& file, std::function<void()> onFinished);
    // Writes the notes of the loop (track 0: every unmuted track) or of track 1..8 as a standard MIDI
    // file; an empty file means a new name in the temporary folder. The old file is replaced only by a
    // complete new one. False, with a popup, when the file could not be written.
    bool exportMidi(const juce::File& file, uint8_t track);
    // Replaces the patterns of the unlocked tracks by the drum hits of a standard MIDI file. A file that
    // cannot be read, has SMPTE timing or too few ticks per quarter note is refused with a popup and
    // changes nothing.
    bool importMidiFile(const juce::File& file);
    // The two halves of importMidiFile, for a caller that reads a large file off the message thread
    // (KXMidiFileImport::readFile with the import notes) and applies the result on it.
    std::array<uint8_t, NumTracks> getMidiImportNotes() const;
    bool applyMidiImport(const juce::File& file, const juce::String& problem, const KXMidiFileImport::Grid& grid);

    // Names for exports that nobody chose, made unique with a counter when the name of this second
    // (or minute) is taken: "loop_%Y-%m-%d_%H-%M-%S.wav" in "Exported Loops" and
    // "seq_%Y-%m-%d_%H-%M.mid" in the temporary folder.
    static juce::File nextExportedLoopFile(juce::Time when = juce::Time::getCurrentTime());
    static juce::File nextExportedSequenceFile(juce::Time when = juce::Time::getCurrentTime());
    // folder/stem + extension, or with "_2", "_3" ... after the stem when that file exists.
    static juce::File uniqueFile(const juce::File& folder, const juce::String& stem,
                                 const juce::String& extension);

    // The instrument-state document: the plug-in state chunk (preset false) or a preset.
    void saveState(vek::Writer& writer, bool preset) const;
    // Checks the whole document before anything is applied: a damaged one raises its document
    // error and changes nothing; a newer version is refused with a popup. The document is then
    // applied under the callback lock; mode chooses sounds, pattern or everything. The reader is
    // the root of a document.
    void loadState(const vek::Reader& reader, bool preset, LoadingMode mode);
    // The same on the bytes of a whole document.
    void loadState(const void* data, size_t numBytes, bool preset, LoadingMode mode);

private:
    struct ParsedState;
    ParsedState parseState(const vek::Reader& reader, bool preset, LoadingMode mode) const;
    void applyState(const ParsedState& state, bool preset, LoadingMode mode);
    void applyChunkEntries(const ParsedState& state);

    // Members in construction order; the tracks go first at teardown, the rest in reverse.
    // Never waits for good at teardown: a job stuck in the kernel is left behind.
    vek::ThreadPool::Handle pool{new vek::ThreadPool()};
    KXProcessor* processor;
    KXPlayhead* playhead;
    std::array<std::unique_ptr<KXTrack>, NumTracks> tracks;
    std::unique_ptr<KXPresetManager> presetManager;
    std::unique_ptr<KXSampleManager> sampleManager;
    // Previews play about 3 dB below the file's level.
    vek::SamplePlayer samplePlayer{0.708f};
    std::unique_ptr<KXPopupController> popupController;
    KXActionManager actionManager;
    KXPerformanceManager performanceManager;
    KXMidiManager midiManager;
    KXMidiLearnManager midiLearnManager;
    KXControlsManager controlsManager;
    std::shared_ptr<juce::AudioFormatManager> formatManager = std::make_shared<juce::AudioFormatManager>();
    std::unique_ptr<KXOfflineProcessor> offlineProcessor;

public:
    // Read directly by the model's users; written through the setters, except the editor size,
    // keepTails and customStepsModeActive, which their owners write directly.
    std::atomic<KXEditorPanel> currentEditorPanel{KXEditorPanel::None};
    std::atomic<uint8_t> selectedTrack{0};
    std::atomic<KXSequencerMode> sequencerMode{KXSequencerMode::Steps};
    std::atomic<bool> flamViewActive{false};
    std::atomic<float> masterVolume{0.9f};
    std::atomic<bool> lockStepsModeActive{false};
    std::atomic<int32_t> editorWidth{1024};
    std::atomic<int32_t> editorHeight{768};
    std::atomic<KXDiceMode> diceMode{KXDiceMode::Random};
    std::atomic<bool> aiActive{false};
    juce::Random random;
    std::atomic<bool> lockMidiOutputNotes{false};

private:
    vek::RecursiveMutex mutex;
    vek::ListenerList<Listener> listeners;

public:
    std::atomic<uint8_t> globalComplexityPercentage{40};
    std::atomic<bool> keepTails{false};

private:
    juce::AudioThumbnailCache thumbnailCache{8};

public:
    std::atomic<bool> customStepsModeActive{false};
    std::atomic<KXGenerationSelection> generationSelection{KXGenerationSelection::All};

    JUCE_DECLARE_NON_COPYABLE(KXManager)
};

#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class KXProcessor;
class KXManager;
class KXPlayhead;

// The standalone application's engine room: owns the audio device manager, the processor player, the
// processor and its editor, and keeps the device and MIDI settings between runs in "state.kxb". The
// instrument itself (pattern, sounds) is never stored here: every run starts with a fresh pattern.
class KXStandaloneHolder : public juce::AudioIODeviceCallback, private juce::Timer, private juce::AsyncUpdater
{
public:
    // stateFile defaults to "state.kxb" in the application-data folder.
    explicit KXStandaloneHolder(juce::File stateFile = {});
    ~KXStandaloneHolder() override;

    // Writes "state.kxb" and the MIDI mappings. A state file that could not be read at start is
    // kept as it is until a setting changes, and then kept aside before the new one is written.
    void saveState();

    KXProcessor& getProcessor();
    KXManager& getManager() { return *model; }
    juce::AudioProcessorEditor* getEditor() { return editor.get(); }
    juce::AudioDeviceManager& getDeviceManager() { return deviceManager; }
    juce::AudioProcessorPlayer& getPlayer() { return player; }
    const juce::File& getStateFile() const { return stateFile; }
    // True when "state.kxb" existed at start but could not be read (damaged, or from a newer version).
    bool stateFileWasUnreadable() const { return unreadableStateFile; }

    // The "state.kxb" document of the current settings.
    juce::MemoryBlock createStateDocument();
    // Applies a "state.kxb" document; a reader error ends it and keeps what was applied before.
    // Returns false when the document could not be read to its end or is of a newer version.
    bool applyStateDocument(juce::InputStream& stream);

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    static constexpr uint8_t standaloneFileVersion = 1;
    // How long after the start the holder looks whether an audio output is open, and says once
    // through the popup queue when none is: a device that opens meanwhile needs no word.
    static constexpr int audioOutputCheckDelayMs = 1500;
    static const juce::String noAudioOutputMessage;

private:
    void timerCallback() override;
    // After a device stopped: with no output open again the transport stops, as nothing runs it.
    void handleAsyncUpdate() override;
    // False, after saying through the popup queue that no output is open (unless that is showing).
    bool audioOutputOpenOrSaySo();
    void restoreState();
    void openDevices(const juce::String& preferredDevice);
    juce::String openDeviceName() const;

    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player{false};
    juce::File stateFile;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    KXManager* model = nullptr;
    KXPlayhead* transport = nullptr;
    bool unreadableStateFile = false;
    juce::MemoryBlock settingsAtStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KXStandaloneHolder)
};

#include "state/KXStandaloneHolder.h"

#include "state/KXManager.h"
#include "state/KXProcessor.h"
#include "support/ApplicationDataFolder.h"
#include "support/AtomicFileWriter.h"
#include "ui/shell/KXEditor.h"

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr int defaultBlockSize = 512;

juce::File defaultStateFile()
{
    const auto folder = vek::applicationDataFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile(kx::StandaloneStateFileName);
}

// Makes the processor believe it runs in the standalone wrapper while it is being built.
std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto p = std::make_unique<KXProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return p;
}
} // namespace

const juce::String KXStandaloneHolder::noAudioOutputMessage{
    "No audio output could be opened, so nothing can be heard. Connect or free an output, then choose "
    "it under Settings, Audio Device."};

KXStandaloneHolder::KXStandaloneHolder(juce::File file)
    : stateFile(file == juce::File() ? defaultStateFile() : std::move(file))
{
    processor = createStandaloneProcessor();
    auto& kxProcessor = getProcessor();
    model = &kxProcessor.getManager();
    transport = &kxProcessor.getTransport();

    processor->enableAllBuses();
    processor->setRateAndBufferSizeDetails(defaultSampleRate, defaultBlockSize);

    deviceManager.addAudioCallback(this);
    openDevices({});

    restoreState();
    // What an untouched run would write back: an unreadable file is only replaced when it changes.
    if (unreadableStateFile)
        settingsAtStart = createStateDocument();

    player.setProcessor(processor.get());

    editor.reset(processor->createEditorIfNeeded());
    // The settings page lists and switches this program's audio and MIDI input devices.
    if (auto* view = dynamic_cast<KXEditor*>(editor.get()))
    {
        view->settingsPanel->setAudioDevices(this, &deviceManager, &player);
        // Without an output nothing runs: PLAY stays PLAY and says why.
        view->headerPanel->transportComponent.mayStart = [this] { return audioOutputOpenOrSaySo(); };
    }

    startTimer(audioOutputCheckDelayMs);
}

KXStandaloneHolder::~KXStandaloneHolder()
{
    stopTimer();
    for (const auto& input : juce::MidiInput::getAvailableDevices())
    {
        deviceManager.setMidiInputDeviceEnabled(input.identifier, false);
        deviceManager.removeMidiInputDeviceCallback(input.identifier, &player);
    }

    if (editor != nullptr)
    {
        processor->editorBeingDeleted(editor.get());
        editor.reset();
    }
    deviceManager.removeAudioCallback(this);
    cancelPendingUpdate();
    player.setProcessor(nullptr);
    processor.reset();
}

void KXStandaloneHolder::timerCallback()
{
    stopTimer();
    // Without an output nothing plays: say so, once.
    audioOutputOpenOrSaySo();
}

bool KXStandaloneHolder::audioOutputOpenOrSaySo()
{
    if (deviceManager.getCurrentAudioDevice() != nullptr)
        return true;
    if (!model->getPopupController().isPending(KXPopupType::emptyError, noAudioOutputMessage))
        model->addPopupMessage(KXPopupType::emptyError, noAudioOutputMessage);
    return false;
}

void KXStandaloneHolder::handleAsyncUpdate()
{
    // Looked at once the change has settled, so a switch from one device to another keeps playing.
    if (deviceManager.getCurrentAudioDevice() == nullptr && transport->playing)
        transport->setPlaying(false, false, false);
}

KXProcessor& KXStandaloneHolder::getProcessor()
{
    return static_cast<KXProcessor&>(*processor);
}

void KXStandaloneHolder::openDevices(const juce::String& preferredDevice)
{
    // The error text is of no use to the user here: without a device the instrument still runs
    // its window, and the settings page lists what can be opened.
    const auto outputs = processor->getMainBusNumOutputChannels();
    deviceManager.initialise(0, outputs, nullptr, true, preferredDevice, nullptr);
}

juce::String KXStandaloneHolder::openDeviceName() const
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return device->getName();
    return {};
}

void KXStandaloneHolder::restoreState()
{
    if (stateFile == juce::File() || !stateFile.existsAsFile())
        return;

    std::unique_ptr<juce::FileInputStream> in(stateFile.createInputStream());
    if (in == nullptr || !in->openedOk())
    {
        unreadableStateFile = true;
        return;
    }
    if (!applyStateDocument(*in))
        unreadableStateFile = true;
}

void KXStandaloneHolder::saveState()
{
    if (stateFile != juce::File())
    {
        const auto document = createStateDocument();
        // A file this program could not read may hold a newer program's settings: it stays as it is
        // while nothing changed, and is kept aside once the settings do change.
        const bool keepUnreadable = unreadableStateFile && document == settingsAtStart;
        if (!keepUnreadable)
        {
            if (unreadableStateFile && stateFile.existsAsFile())
                stateFile.copyFileTo(stateFile.withFileExtension("kxb.unreadable"));
            stateFile.getParentDirectory().createDirectory();
            if (vek::AtomicFileWriter::write(stateFile, document))
                unreadableStateFile = false;
        }
    }

    model->getMidiLearnManager().writeStateToFile();
}

void KXStandaloneHolder::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                          float* const* outputs, int numOutputs,
                                                          int numSamples,
                                                          const juce::AudioIODeviceCallbackContext& context)
{
    player.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void KXStandaloneHolder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart(device);
    player.setMidiOutput(deviceManager.getDefaultMidiOutput());
}

void KXStandaloneHolder::audioDeviceStopped()
{
    player.setMidiOutput(nullptr);
    player.audioDeviceStopped();
    triggerAsyncUpdate();
}

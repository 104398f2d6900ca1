// The standalone application's own settings file "state.kxb": device and MIDI settings only.

#include "state/KXStandaloneHolder.h"

#include "state/KXManager.h"
#include "state/KXProcessor.h"
#include "support/documents/Documents.h"

namespace
{
using namespace vek::literals;

// The literal turns each text into a 32-bit key at compile time. Writer and reader share these
// constants, so changing a text changes the key looked for in files already saved.
constexpr uint32_t versionKey = "standaloneFileVersion"_key;
constexpr uint32_t lockMidiOutNotesKey = "lockMidiOutNotes"_key;
constexpr uint32_t fixedPitchListId = 0xDED90D35;
constexpr uint32_t audioDeviceKey = "audio-device"_key;
constexpr uint32_t midiInputListId = 0x0BD12A5E;
constexpr uint32_t midiManagerKey = "midiManager"_key;

// One entry of the fixed-pitch list: the Pitch lane's fixed-value flag, then its value (int32 LE).
constexpr size_t fixedPitchEntryBytes = 5;
} // namespace

// Values are read live from the model and the device manager. An empty block means that the writer
// failed, not that there was nothing to save.
juce::MemoryBlock KXStandaloneHolder::createStateDocument()
{
    juce::MemoryBlock bytes;
    {
        // The stream trims the block to what was written when it goes.
        juce::MemoryOutputStream out(bytes, false);
        vek::Writer writer(out);
        writer.writeByteProperty(versionKey, standaloneFileVersion);
        writer.writeBoolProperty(lockMidiOutNotesKey, model->lockMidiOutputNotes.load());
        // The payload holds no count and no track numbers: place alone says whose entry it is, so
        // track 1 starts at byte 5. It is written even with the lock off, although
        // applyStateDocument() then leaves it alone.
        writer.writeRawSequence(fixedPitchListId,
                                [this](juce::OutputStream& payload)
                                {
                                    for (int t = 0; t < NumTracks; ++t)
                                    {
                                        const auto& dice = model->getTrack(t)->getDice();
                                        payload.writeByte(dice.isFixedValueActive(KXSequencerMode::Pitch) ? 1 : 0);
                                        payload.writeInt(dice.getFixedValue(KXSequencerMode::Pitch));
                                    }
                                });
        writer.writeStringProperty(audioDeviceKey, openDeviceName());

        // Gathered before writing because each item must say whether another follows. Only devices
        // present now are asked about, so an input unplugged at this moment drops out of the list.
        juce::StringArray enabledInputs;
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            if (deviceManager.isMidiInputDeviceEnabled(input.identifier))
                enabledInputs.add(input.identifier);
        int next = 0;
        writer.writeStringSequence(midiInputListId,
                                   [&](std::tuple<juce::String>& item)
                                   {
                                       // The pair says whether item was filled and whether more
                                       // follow: two inputs give (true, true), then (true, false);
                                       // an empty list gives (false, false) at once.
                                       if (next >= enabledInputs.size())
                                           return std::make_pair(false, false);
                                       std::get<0>(item) = enabledInputs[next++];
                                       return std::make_pair(true, next < enabledInputs.size());
                                   });

        {
            auto midi = writer.object(midiManagerKey);
            model->getMidiManager().saveState(midi);
        }
        if (!writer.finish())
            return {};
    }
    return bytes;
}

// Settings take effect one by one as they are read, without a rollback, so the version is tested
// before any of them is touched.
bool KXStandaloneHolder::applyStateDocument(juce::InputStream& stream)
{
    try
    {
        juce::BufferedInputStream buffered(&stream, 1024, false);
        const vek::Reader reader(buffered);
        // Version 1, as written above, passes. Raising standaloneFileVersion to 2 without moving
        // this limit would make the holder refuse its own files.
        if (reader.requireByteProperty(versionKey) >= 2)
            return false;

        model->setLockMidiOutputNotes(reader.readBoolProperty(lockMidiOutNotesKey, false));

        // With the lock off, the tracks keep the fixed pitches they have.
        if (model->lockMidiOutputNotes.load())
        {
            reader.readSequencePayload(fixedPitchListId,
                                       [this](juce::InputStream& payload)
                                       {
                                           for (int t = 0; t < NumTracks; ++t)
                                           {
                                               // Tested for each entry because reading past the end
                                               // yields zeros, not an error. A payload of 7 bytes
                                               // sets track 0, then throws with 2 bytes left for
                                               // track 1.
                                               if (payload.getNumBytesRemaining() < (juce::int64)fixedPitchEntryBytes)
                                                   throw vek::SerializationFormatError();
                                               const bool active = payload.readByte() != 0;
                                               const auto value = payload.readInt();
                                               auto& dice = model->getTrack(t)->getDice();
                                               dice.setFixedValueActive(KXSequencerMode::Pitch, active, false, false, false);
                                               dice.setFixedValueStepper(KXSequencerMode::Pitch, value, true, false, true);
                                           }
                                       });
        }

        // The open device is also the default, so a document without this key compares equal below
        // and no device is reopened.
        const auto device = reader.readStringProperty(audioDeviceKey, openDeviceName());
        if (device != openDeviceName())
            openDevices(device);

        const auto available = juce::MidiInput::getAvailableDevices();
        // This only adds: an input that is already enabled but not listed stays enabled.
        reader.readStringSequence(midiInputListId,
                                  [&](size_t, std::tuple<juce::String> item)
                                  {
                                      const auto& id = std::get<0>(item);
                                      // An unplugged device stays listed but cannot be enabled.
                                      for (const auto& input : available)
                                          if (input.identifier == id)
                                          {
                                              // Enabling comes first: the device manager ignores a
                                              // callback for a named input that is not enabled.
                                              deviceManager.setMidiInputDeviceEnabled(id, true);
                                              deviceManager.addMidiInputDeviceCallback(id, &player);
                                          }
                                  });

        if (const auto midi = reader.findObject(midiManagerKey))
            model->getMidiManager().loadState(*midi);
        return true;
    }
    catch (const vek::SerializationError&)
    {
        return false;
    }
}

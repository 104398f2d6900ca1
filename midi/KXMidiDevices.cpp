#include "midi/KXMidiDevices.h"

#include "support/SpscQueue.h"

#if JUCE_LINUX || JUCE_BSD
#include <unistd.h>
#endif

namespace
{
// A framework output with a sending thread of its own. The audio thread only puts events into a
// preallocated queue (the framework's own timed sending allocates per event and takes a lock); the
// thread sends each one when its time has come.
class SystemMidiOutput final : public KXMidiOutput, private juce::Thread
{
public:
    explicit SystemMidiOutput(std::unique_ptr<juce::MidiOutput> device)
        : juce::Thread("MIDI output"), output(std::move(device))
    {
        startThread(juce::Thread::Priority::high);
    }

    ~SystemMidiOutput() override
    {
        stopThread(5000);
        // A note-off sent just before the device was replaced still goes out.
        for (Event now; immediate.pop(now);)
            output->sendMessageNow(juce::MidiMessage(now.bytes, (int)now.size));
    }

    void sendBlockOfMessages(const juce::MidiBuffer& events, double startMillis, double sampleRate) override
    {
        const double millisPerSample = sampleRate > 0.0 ? 1000.0 / sampleRate : 0.0;
        for (const auto meta : events)
        {
            // Track events are notes and controllers; anything longer is not for this queue.
            if (meta.numBytes < 1 || meta.numBytes > 3)
                continue;
            Event e;
            e.time = startMillis + meta.samplePosition * millisPerSample;
            e.size = (uint8_t)meta.numBytes;
            std::copy(meta.data, meta.data + meta.numBytes, e.bytes);
            queue.push(e); // a full queue drops the event rather than wait
        }
        notify();
    }

    // The device is written by the sending thread alone: a message to send at once joins a queue
    // of its own, which the thread empties first.
    void sendMessageNow(const juce::MidiMessage& message) override
    {
        if (message.getRawDataSize() > 3)
            return;
        Event e;
        e.size = (uint8_t)message.getRawDataSize();
        std::copy(message.getRawData(), message.getRawData() + e.size, e.bytes);
        immediate.push(e);
        notify();
    }

private:
    struct Event
    {
        double time = 0.0;
        uint8_t bytes[3]{};
        uint8_t size = 0;
    };

    void run() override
    {
        Event e;
        bool waiting = false;
        while (!threadShouldExit())
        {
            for (Event now; immediate.pop(now);)
                output->sendMessageNow(juce::MidiMessage(now.bytes, (int)now.size));

            if (!waiting && !queue.pop(e))
            {
                wait(100);
                continue;
            }
            const double delay = e.time - juce::Time::getMillisecondCounterHiRes();
            if (delay > 1.0)
            {
                waiting = true;
                wait(juce::jmin(100, (int)delay));
                continue;
            }
            waiting = false;
            output->sendMessageNow(juce::MidiMessage(e.bytes, (int)e.size));
        }
    }

    std::unique_ptr<juce::MidiOutput> output;
    vek::SpscQueue<Event, 2048> queue;   // from the audio thread
    vek::SpscQueue<Event, 64> immediate; // from the message thread
};

class SystemMidiDevices final : public KXMidiDevices
{
public:
    bool canListDevices() override
    {
#if JUCE_LINUX || JUCE_BSD
        // Every listing opens the ALSA sequencer, and ALSA prints a line to standard error each time
        // that fails; the device node tells quietly whether it can succeed.
        return ::access("/dev/snd/seq", R_OK | W_OK) == 0;
#else
        return true;
#endif
    }
    juce::Array<juce::MidiDeviceInfo> getInputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> getOutputs() override
    {
        return juce::MidiOutput::getAvailableDevices();
    }

    std::unique_ptr<KXMidiOutput> openOutput(const juce::MidiDeviceInfo& device) override
    {
        auto opened = juce::MidiOutput::openDevice(device.identifier);
        if (opened == nullptr)
            return nullptr;
        return std::make_unique<SystemMidiOutput>(std::move(opened));
    }
};
} // namespace

std::unique_ptr<KXMidiDevices> KXMidiDevices::createSystemDevices()
{
    return std::make_unique<SystemMidiDevices>();
}
